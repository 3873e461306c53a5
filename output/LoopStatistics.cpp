/*
 * Builds a CSV table of processed loops: one header line, then a line for each row in the order
 * given. Nothing but position ties a value to its column, so the header and the appends in
 * loopStatisticsText must be changed together. Each append helper writes the comma before its
 * cell, which is why the specimen, written without one, has to come first. Whether the columns per
 * mass and per volume appear is settled once, before the header, so that all lines have the same
 * number of cells.
 */
#include "output/LoopStatistics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/ShortestNumber.h"
#include "curves/LoopProcessing.h"
#include "output/SampleCsv.h"

namespace hysgraf {
namespace {

// The comma is written even when the value is not: infinity or NaN leaves an empty cell, and the
// columns after it stay in place.
void appendNumber(std::string& line, double value)
{
    line += ',';
    if (std::isfinite(value))
        appendShortest(line, value);
}

// Text goes in unquoted, so it must hold no comma, quotation mark or line end; specimen names go
// through csvField instead.
void appendText(std::string& line, std::string_view text)
{
    line += ',';
    line += text;
}

std::string_view bcrSourceName(BcrSource source)
{
    // Without a default, a compiler can warn when an enumerator is added and not named here; the
    // return after the switch covers values outside the enumeration.
    switch (source) {
    case BcrSource::None: return "";
    case BcrSource::RemanenceCurve: return "remanence";
    case BcrSource::MrhCurve: return "mrh";
    }
    return "";
}

// The quality_reason cell: empty for a loop that passes.
std::string_view qualityFaultName(QualityFault fault)
{
    switch (fault) {
    case QualityFault::None: return "";
    case QualityFault::LinearLoop: return "linear-loop";
    case QualityFault::OpenAtHighField: return "open-at-high-field";
    case QualityFault::OpenAtSlopeField: return "open-at-slope-field";
    }
    return "";
}

std::string_view slopeReasonName(SlopeReason reason)
{
    switch (reason) {
    case SlopeReason::Asked: return "asked";
    case SlopeReason::LinearLoop: return "linear-loop";
    case SlopeReason::OpenAtHighField: return "open-at-high-field";
    case SlopeReason::LinearFits: return "linear-fits";
    case SlopeReason::SaturationFits: return "saturation-fits";
    }
    return "";
}

// "@" stands for the moment unit.
constexpr std::string_view header = "specimen,condition,"
    "ms_@,d_ms_@,mrs_@,d_mrs_@,bc_T,d_bc_T,bcr_T,d_bcr_T,bcr_source,brh_T,d_brh_T,bih_T,"
    "xhf_@_per_T,d_xhf_@_per_T,alpha,beta,sigma_hys,q,qf,qrh,qih,mce_@,noise_rms_@,point_noise_@,"
    "snr_dB,har_dB,snr70_dB,snr80_dB,snr90_dB,har70_dB,har80_dB,har90_dB,"
    "linearity_f,linearity_p,lack_of_fit_f,lack_of_fit_p,linear_vs_saturation_f,linear_vs_saturation_p,"
    "bsat_T,saturation_percent,field_offset_T,moment_offset_@,bmax_T,"
    "drift,drift_ratio,temperature_ratio,slope,slope_reason,slope_field_T,quality,quality_reason\n";

// Ms, Mrs and chi_HF with their uncertainties divided by a mass or a
// volume; empty cells without one.
void appendPerSize(std::string& line, const ProcessedLoop& p, const std::optional<double>& size)
{
    // An ms of 4e-6 with a mass of 0.002 gives 0.002. The order is that of the two headers below.
    for (double value : {p.ms, p.dMs, p.mrs, p.dMrs, p.chiHf, p.dChiHf})
        appendNumber(line, size ? value / *size : notApplicable);
}

// Begins with a comma because it is joined to the main header after that has lost its line end.
constexpr std::string_view perMassHeader
    = ",ms_Am2_per_kg,d_ms_Am2_per_kg,mrs_Am2_per_kg,d_mrs_Am2_per_kg,xhf_Am2_per_kg_per_T,d_xhf_Am2_per_kg_per_T";
constexpr std::string_view perVolumeHeader
    = ",ms_A_per_m,d_ms_A_per_m,mrs_A_per_m,d_mrs_A_per_m,xhf_A_per_m_per_T,d_xhf_A_per_m_per_T";

} // namespace

std::string loopStatisticsText(std::span<const StatisticsRow> rows, std::string_view momentUnit)
{
    // A table already per mass or per volume is not divided again.
    const auto anyHas = [&](std::optional<double> StatisticsRow::*size) {
        // One row with a size is enough to add the columns for the whole table; the member pointer
        // lets the same test serve mass and volume.
        return momentUnit == "Am2"
            && std::any_of(rows.begin(), rows.end(), [&](const StatisticsRow& row) { return (row.*size).has_value(); });
    };
    const bool perMass = anyHas(&StatisticsRow::mass);
    const bool perVolume = anyHas(&StatisticsRow::volume);
    std::string text;
    // The closing line end is left off so that further columns can follow, and is put back after
    // them. With the unit Am2, "xhf_@_per_T" becomes "xhf_Am2_per_T".
    for (char c : header.substr(0, header.size() - 1)) {
        if (c == '@')
            text += momentUnit;
        else
            text += c;
    }
    if (perMass)
        text += perMassHeader;
    if (perVolume)
        text += perVolumeHeader;
    text += '\n';
    for (const StatisticsRow& row : rows) {
        // The pointer is not tested, so every row must carry a loop that lives until the text is
        // built.
        const ProcessedLoop& p = *row.loop;
        text += csvField(row.specimen);
        appendNumber(text, row.temperature ? *row.temperature : notApplicable);
        for (double value : {p.ms, p.dMs, p.mrs, p.dMrs, p.bc, p.dBc, p.bcr, p.dBcr})
            appendNumber(text, value);
        appendText(text, bcrSourceName(p.bcrSource));
        for (double value : {p.brh, p.dBrh, p.bih, p.chiHf, p.dChiHf, p.alpha, p.beta, p.sigmaHys, p.q, p.qf, p.qrh,
                 p.qih, p.mce, p.noiseRms, p.pointNoise, p.atSlopeField.snrDb, p.atSlopeField.harDb})
            appendNumber(text, value);
        // The header has three SNR columns and then three HAR columns, for 70, 80 and 90, so
        // closure must hold three tests in that order.
        for (const ClosureTest& test : p.closure)
            appendNumber(text, test.snrDb);
        for (const ClosureTest& test : p.closure)
            appendNumber(text, test.harDb);
        for (double value : {p.wholeLoopLinearity.f, p.wholeLoopLinearity.p, p.atSlopeField.lackOfFit.f,
                 p.atSlopeField.lackOfFit.p, p.atSlopeField.linearVersusSaturation.f,
                 p.atSlopeField.linearVersusSaturation.p, p.bsat, p.saturationPercent, p.fieldOffset, p.momentOffset,
                 p.bMax})
            appendNumber(text, value);
        appendText(text, driftName(p.drift));
        appendNumber(text, p.driftRatio);
        appendNumber(text, p.temperatureRatio);
        appendText(text, slopeName(p.slope));
        appendText(text, slopeReasonName(p.slopeReason));
        // With no slope applied there is no field to report, so the cell is left empty whatever
        // slopeField holds.
        appendNumber(text, p.slope == SlopeApplied::None ? notApplicable : p.slopeField);
        appendText(text, p.passesQuality() ? "g" : "b");
        appendText(text, qualityFaultName(p.qualityFault));
        // The flags used for the header are used again here: a row without a mass still gets its
        // six cells, all empty.
        if (perMass)
            appendPerSize(text, p, row.mass);
        if (perVolume)
            appendPerSize(text, p, row.volume);
        text += '\n';
    }
    return text;
}

// The whole text is built before anything is written. Committing the file is left to the caller.
void writeLoopStatistics(OutputFile& output, std::span<const StatisticsRow> rows, std::string_view momentUnit)
{
    output.write(loopStatisticsText(rows, momentUnit));
}

} // namespace hysgraf
