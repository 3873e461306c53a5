#pragma once
// The sample table as CSV, for spreadsheets and scripts:
//
//     sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms
//     Basalt 12,2.2266011,0.09809911,0.21379311,0.009847302
//
// One line per sample in table order, LF line ends. A name holding a comma,
// a quotation mark, CR or LF is quoted (quotation marks doubled). Each value
// is the shortest decimal that reads back to the stored single-precision
// value.

#include <string>

#include "input/SampleTable.h"
#include "output/OutputFile.h"

namespace hysgraf {

void writeSampleCsv(OutputFile& output, const SampleSet& table);

// The same CSV as text, for use in process.
std::string sampleCsvText(const SampleSet& table);

// One field as it appears in the file.
std::string csvField(std::string_view name);

} // namespace hysgraf
