/*
 * Builds the CSV one sample line at a time; the streamed and the in-memory form share the header
 * and sampleLine, so both produce the same text.
 */
#include "output/SampleCsv.h"

#include "common/ShortestNumber.h"

namespace hysgraf {

std::string csvField(std::string_view name)
{
    // A name with none of these characters, an empty one included, goes out bare; 5" core becomes
    // "5"" core".
    if (name.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(name);
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

namespace {

constexpr std::string_view header = "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\n";

std::string sampleLine(const SampleEntry& sample)
{
    std::string line = csvField(sample.sampleName);
    // The order must match the columns in header: x, dx, y, dy fill hcr_hc to d_mrs_ms.
    for (float value : {sample.x, sample.dx, sample.y, sample.dy}) {
        line += ',';
        appendShortest(line, value);
    }
    line += '\n';
    return line;
}

} // namespace

void writeSampleCsv(OutputFile& output, const SampleSet& table)
{
    output.write(header);
    for (std::size_t i = 0; i < table.sampleCount(); ++i)
        output.write(sampleLine(table.entry(i)));
}

std::string sampleCsvText(const SampleSet& table)
{
    std::string text(header);
    for (std::size_t i = 0; i < table.sampleCount(); ++i)
        text += sampleLine(table.entry(i));
    return text;
}

} // namespace hysgraf
