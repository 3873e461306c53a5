#include "output/SpecimenParameters.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/ShortestNumber.h"

namespace hysgraf {
namespace {

void appendNumber(std::string& line, double value)
{
    line += '\t';
    appendShortest(line, value);
}

// A processed value: empty where it does not apply.
void appendValue(std::string& line, double value)
{
    if (std::isfinite(value))
        appendNumber(line, value);
    else
        line += '\t';
}

// A MagIC text cell holds no tab or line end.
std::string cellText(std::string_view text)
{
    std::string cell(text);
    std::replace_if(cell.begin(), cell.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return cell;
}

// Ms and Mrs per mass (Am2/kg) and per volume (A/m), each pair of cells
// empty where the specimen's header does not give its mass or volume.
void appendPerSize(std::string& line, const ReducedSpecimen& specimen, bool perMass, bool perVolume)
{
    const auto append = [&](const std::optional<double>& size) {
        for (double value : {specimen.reduction.ms, specimen.reduction.mrs})
            appendValue(line, size ? value / *size : std::nan(""));
    };
    if (perMass)
        append(specimen.mass);
    if (perVolume)
        append(specimen.volume);
}

} // namespace

std::string specimenParametersText(
    std::span<const ReducedSpecimen> specimens, MomentColumn moment, const ProcessedLookup& processed)
{
    const std::string suffix(momentSuffix(moment));
    // Points named by their temperature give it in meas_temp and their
    // specimen's own name, so that the table reads back to the same points.
    const bool temperatures = std::any_of(specimens.begin(), specimens.end(),
        [](const ReducedSpecimen& specimen) { return specimen.namedTemperature.has_value(); });
    // Moments per mass and per volume where an instrument's header gives
    // the specimen's mass or volume; a table already in those units has
    // them in its own columns.
    const auto anyHas = [&](std::optional<double> ReducedSpecimen::*size) {
        return moment == MomentColumn::Moment && std::any_of(specimens.begin(), specimens.end(),
            [&](const ReducedSpecimen& specimen) { return (specimen.*size).has_value(); });
    };
    const bool perMass = anyHas(&ReducedSpecimen::mass);
    const bool perVolume = anyHas(&ReducedSpecimen::volume);
    std::string text = "tab\tspecimens\n";
    text += temperatures ? "specimen\tmeas_temp" : "specimen";
    text += "\thyst_ms_" + suffix + "\thyst_mr_" + suffix;
    if (perMass)
        text += "\thyst_ms_mass\thyst_mr_mass";
    if (perVolume)
        text += "\thyst_ms_volume\thyst_mr_volume";
    text += processed ? "\thyst_bc\trem_bcr\thyst_bcr\thyst_bc_offset\thyst_xhf\thyst_mr_ms\thyst_bcr_bc\tmethod_codes"
                        "\tresult_quality\tdescription\tsoftware_packages\tcitations\n"
                      : "\thyst_bc\trem_bcr\thyst_xhf\thyst_mr_ms\thyst_bcr_bc\tmethod_codes\n";
    for (const ReducedSpecimen& specimen : specimens) {
        const LoopReduction& r = specimen.reduction;
        if (specimen.namedTemperature) {
            text += specimen.tableSpecimen;
            appendNumber(text, *specimen.namedTemperature);
        } else {
            text += specimen.specimen;
            if (temperatures)
                text += '\t';
        }
        if (processed) {
            const ProcessedParameters* p = processed(specimen.key);
            for (double value : {r.ms, r.mrs})
                appendNumber(text, value);
            appendPerSize(text, specimen, perMass, perVolume);
            appendNumber(text, r.hc);
            if (p == nullptr) {
                text += "\t\t\t\t\t\t\t\t\t\t\t\n";
                continue;
            }
            for (double value : {p->remBcr, p->hystBcr, p->bcOffset, p->xhf})
                appendValue(text, value);
            appendNumber(text, r.mrs / r.ms);
            appendNumber(text, r.hcr / r.hc);
            text += '\t' + cellText(p->methodCodes) + '\t' + p->quality + '\t' + cellText(p->description)
                + "\thysgraf " HYSGRAF_VERSION "\t10.1029/2018GC007620:10.1029/2009GC002932\n";
            continue;
        }
        for (double value : {r.ms, r.mrs})
            appendNumber(text, value);
        appendPerSize(text, specimen, perMass, perVolume);
        for (double value : {r.hc, r.hcr, r.chiHf, r.mrs / r.ms, r.hcr / r.hc})
            appendNumber(text, value);
        text += "\tLP-HYS:LP-BCR-BF\n";
    }
    return text;
}

void writeSpecimenParameters(OutputFile& output, std::span<const ReducedSpecimen> specimens, MomentColumn moment,
    const ProcessedLookup& processed)
{
    output.write(specimenParametersText(specimens, moment, processed));
}

} // namespace hysgraf
