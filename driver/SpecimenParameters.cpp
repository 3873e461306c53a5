/*
 * Builds a tab-separated table in memory, one row per specimen under two heading lines, and hands
 * it to the output in a single write. The headings and the rows are laid out separately, so a
 * column added to one must be added to the other.
 */
#include "driver/SpecimenParameters.h"

#include <algorithm>
#include <charconv>

namespace hysgraf {
namespace {

void appendNumber(std::string& line, double value)
{
    // The shortest text that reads back to the same double fits in 32 characters; to_chars adds no
    // terminator, so result.ptr marks the end.
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    line += '\t';
    line.append(digits, result.ptr);
}

} // namespace

std::string specimenParametersText(std::span<const ReducedSpecimen> specimens, MomentColumn moment)
{
    const std::string suffix(momentSuffix(moment));
    // Points named by their temperature give it in meas_temp and their
    // specimen's own name, so that the table reads back to the same points.
    const bool temperatures = std::any_of(specimens.begin(), specimens.end(),
        [](const ReducedSpecimen& specimen) { return specimen.namedTemperature.has_value(); });
    std::string text = "tab\tspecimens\n";
    text += temperatures ? "specimen\tmeas_temp" : "specimen";
    text += "\thyst_ms_" + suffix + "\thyst_mr_" + suffix
        + "\thyst_bc\trem_bcr\thyst_xhf\thyst_mr_ms\thyst_bcr_bc\tmethod_codes\n";
    for (const ReducedSpecimen& specimen : specimens) {
        const LoopReduction& r = specimen.reduction;
        if (specimen.namedTemperature) {
            text += specimen.tableSpecimen;
            appendNumber(text, *specimen.namedTemperature);
        } else {
            text += specimen.specimen;
            // An empty meas_temp cell keeps the numbers under their headings when only some
            // specimens have a temperature.
            if (temperatures)
                text += '\t';
        }
        // In the order of the headings: ms 2 and mrs 1 give 0.5 under hyst_mr_ms.
        for (double value : {r.ms, r.mrs, r.hc, r.hcr, r.chiHf, r.mrs / r.ms, r.hcr / r.hc})
            appendNumber(text, value);
        text += "\tLP-HYS:LP-BCR-BF\n";
    }
    return text;
}

void writeSpecimenParameters(OutputFile& output, std::span<const ReducedSpecimen> specimens, MomentColumn moment)
{
    output.write(specimenParametersText(specimens, moment));
}

} // namespace hysgraf
