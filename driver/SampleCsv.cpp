/*
 * Writes a sample table as CSV, a header and then one line per sample, quoting only the names that
 * need it.
 */
#include "driver/SampleCsv.h"

#include <charconv>

namespace hysgraf {

std::string csvField(std::string_view name)
{
    if (name.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(name);
    std::string quoted = "\"";
    for (char c : name) {
        // A quote inside the name is doubled: a"b comes out as "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

void writeSampleCsv(OutputFile& output, const SampleSet& table)
{
    std::string line = "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\n";
    output.write(line);
    for (std::size_t i = 0; i < table.sampleCount(); ++i) {
        const SampleEntry sample = table.entry(i);
        line = csvField(sample.sampleName);
        for (float value : {sample.x, sample.dx, sample.y, sample.dy}) {
            char digits[32];
            // Shortest digits that read back as the same float, whatever the locale; no terminator
            // is written, so result.ptr marks their end.
            const auto result = std::to_chars(digits, digits + sizeof digits, value);
            line += ',';
            line.append(digits, result.ptr);
        }
        line += '\n';
        output.write(line);
    }
}

} // namespace hysgraf
