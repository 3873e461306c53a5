/*
 * Turns processed loops into a CSV table, one header line and one line for each loop, and into the
 * parameter set with method codes and a written description. The table's cells are appended in
 * sequence with no link to the column names, so the header and the appends in loopStatisticsText()
 * must change together. A value that is not finite becomes an empty cell, which keeps the later
 * columns in place. writeLoopStatistics() just passes the finished text to the output.
 */
#include "driver/LoopStatistics.h"

#include <charconv>
#include <cmath>

#include "curves/LoopProcessing.h"

namespace hysgraf {
namespace {

void appendNumber(std::string& line, double value)
{
    // The comma comes before the value, so it is written even for an empty cell; the first cell of
    // a row must be added without this function.
    line += ',';
    if (!std::isfinite(value))
        return;
    char digits[32];
    // to_chars gives the shortest digits that read back as the same double, with a point in any
    // locale. That takes at most 24 characters, so the result needs no error check.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    line.append(digits, result.ptr);
}

// Adds the text without quoting, so it must hold no comma, quote or line end; free text goes
// through csvCell() instead.
void appendText(std::string& line, std::string_view text)
{
    line += ',';
    line += text;
}

// A name as a CSV cell: quoted where it holds a comma, a quote or a line
// end.
std::string csvCell(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string cell = "\"";
    for (char c : text) {
        // A quote inside a quoted cell is doubled: a"b becomes "a""b".
        if (c == '"')
            cell += '"';
        cell += c;
    }
    return cell + '"';
}

std::string_view bcrSourceName(BcrSource source)
{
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

} // namespace

std::string loopStatisticsText(std::span<const StatisticsRow> rows, std::string_view momentUnit)
{
    std::string text;
    // The unit replaces each "@" as it stands, so ms_@ with the unit Am2 becomes ms_Am2. It is not
    // quoted, and a comma in it would shift the columns.
    for (char c : header) {
        if (c == '@')
            text += momentUnit;
        else
            text += c;
    }
    for (const StatisticsRow& row : rows) {
        // row.loop is read without a test, so each row must point to a loop that outlives this
        // call.
        const ProcessedLoop& p = *row.loop;
        text += csvCell(row.specimen);
        appendNumber(text, row.temperature ? *row.temperature : notApplicable);
        for (double value : {p.ms, p.dMs, p.mrs, p.dMrs, p.bc, p.dBc, p.bcr, p.dBcr})
            appendNumber(text, value);
        appendText(text, bcrSourceName(p.bcrSource));
        for (double value : {p.brh, p.dBrh, p.bih, p.chiHf, p.dChiHf, p.alpha, p.beta, p.sigmaHys, p.q, p.qf, p.qrh,
                 p.qih, p.mce, p.noiseRms, p.pointNoise, p.atSlopeField.snrDb, p.atSlopeField.harDb})
            appendNumber(text, value);
        // The header has the three SNR columns first and then the three HAR columns, hence two
        // passes over the same tests. p.closure must hold exactly three, in the order 70, 80, 90
        // %.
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
        // With no slope correction the field is withheld, whatever slopeField holds, so that the
        // row does not suggest one was applied.
        appendNumber(text, p.slope == SlopeApplied::None ? notApplicable : p.slopeField);
        appendText(text, p.passesQuality() ? "g" : "b");
        appendText(text, qualityFaultName(p.qualityFault));
        text += '\n';
    }
    return text;
}

void writeLoopStatistics(OutputFile& output, std::span<const StatisticsRow> rows, std::string_view momentUnit)
{
    output.write(loopStatisticsText(rows, momentUnit));
}

// Keeps the two coercivities of remanence apart: remBcr is filled just when Bcr came from a
// measured remanence curve, while hystBcr takes brh in either case. The same test decides whether
// the backfield method code is added.
ProcessedParameters processedParameters(const ProcessedLoop& p)
{
    // mu0 in T m / A: (A m2 / T) mu0 = m3.
    constexpr double mu0 = 1.25663706212e-6;
    ProcessedParameters result;
    const bool fromRemanence = p.bcrSource == BcrSource::RemanenceCurve;
    result.remBcr = fromRemanence ? p.bcr : notApplicable;
    result.hystBcr = p.brh;
    result.bcOffset = p.fieldOffset;
    // A slope of 2e-6 A m2/T becomes about 2.51e-12 m3. A slope that is not finite is replaced by
    // notApplicable rather than multiplied.
    result.xhf = std::isfinite(p.chiHf) ? p.chiHf * mu0 : notApplicable;
    result.methodCodes = fromRemanence ? "LP-HYS:LP-BCR-BF" : "LP-HYS";
    result.quality = p.passesQuality() ? 'g' : 'b';
    // A reference into the result, so each append below lands in the returned description.
    std::string& text = result.description;
    text = "centred; drift correction " + std::string(driftName(p.drift)) + "; high-field correction "
        + std::string(slopeName(p.slope));
    if (p.slope != SlopeApplied::None) {
        char digits[32];
        const auto written = std::to_chars(digits, digits + sizeof digits, p.slopeField);
        text += " above " + std::string(digits, written.ptr) + " T";
    }
    text += fromRemanence ? "; Bcr from the remanence curve" : "; Bcr from the Mrh curve";
    // The reason comes last and spells out the limits in words. These are fixed texts: if the
    // thresholds of the loop processing change, they must be changed here too.
    switch (p.qualityFault) {
    case QualityFault::None: break;
    case QualityFault::OpenAtHighField:
        text += "; quality b: open at 70, 80 and 90 % of the peak field (SNR >= 8 dB and HAR >= -48 dB)";
        break;
    case QualityFault::OpenAtSlopeField:
        text += "; quality b: open at the field of the high-field correction (SNR >= 8 dB and HAR >= -48 dB)";
        break;
    case QualityFault::LinearLoop:
        text += "; quality b: the whole loop is linear (lack-of-fit F test, p >= 0.05)";
        break;
    }
    return result;
}

} // namespace hysgraf
