#include "driver/ForcRun.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/Translation.h"
#include "driver/FileSink.h"
#include "output/OutputFile.h"
#include "print/ForcFigure.h"
#include "driver/FigureWriters.h"
#include "driver/WindowLayout.h"
#include "print/TextWidths.h"

namespace hysgraf {
namespace {

std::optional<double> plainNumber(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string shownValue(std::string_view text)
{
    std::string shown = "\"";
    for (char c : text.substr(0, 40))
        shown += (static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
    return shown + "\"";
}

// The printf text of a number with the language's decimal mark ("12,5" in
// Portuguese); printf itself writes a point, as LC_NUMERIC stays "C".
std::string withDecimalMark(const char* text)
{
    std::string result(text);
    if (const std::size_t point = result.find('.'); point != std::string::npos)
        result.replace(point, 1, translatedInContext("marca decimal", ","));
    return result;
}

std::string decimal(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return withDecimalMark(text);
}

std::string scientific(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3E", value);
    return withDecimalMark(text);
}

// The widest half width of the smoothing window, in field steps.
std::size_t smoothingReach(const ForcSmoothing& smoothing)
{
    const double reach = smoothing.kind == SmoothingKind::Variforc
        ? std::max(smoothing.variforc.sc1, smoothing.variforc.sb1)
        : static_cast<double>(smoothing.factor);
    return static_cast<std::size_t>(std::ceil(reach));
}

const char* problemText(ForcCurveProblem problem)
{
    switch (problem) {
    case ForcCurveProblem::NotFinite: return translated("um valor não é um número finito");
    case ForcCurveProblem::OutOfRange: return translated("um valor está fora do alcance");
    case ForcCurveProblem::FieldsNotRising: return translated("os campos não sobem ao longo da curva");
    case ForcCurveProblem::ReversalAboveCurve: return translated("o campo de reversão está acima da curva");
    case ForcCurveProblem::RepeatedReversal: return translated("o campo de reversão repete o de uma curva anterior");
    case ForcCurveProblem::TooFewPoints: return translated("menos de 3 pontos");
    }
    return translated("motivo desconhecido");
}

std::string smoothingText(const ForcSmoothing& smoothing)
{
    if (smoothing.kind == SmoothingKind::Variforc) {
        const VariforcFactors& v = smoothing.variforc;
        return "VARIFORC " + decimal(v.sc0, 1) + "; " + decimal(v.sc1, 1) + "; " + decimal(v.sb0, 1) + "; "
            + decimal(v.sb1, 1) + "; " + decimal(v.lambda, 2);
    }
    return "SF " + std::to_string(smoothing.factor);
}

} // namespace

double forcWindowResolution(int usableWidth, int usableHeight)
{
    return pageDotsPerInch(usableWidth, usableHeight, forcFigurePage.width, forcFigurePage.height, minimumDotsPerInch,
        static_cast<int>(forcWindowDotsPerInch));
}

ForcPlanChoice planForc(const ForcCommandLine& options)
{
    ForcPlanChoice choice;
    ForcPlan plan;
    if (options.smoothingFactor && options.variforc) {
        choice.problem = translated("--sf e --variforc não vão juntas");
        return choice;
    }
    if (options.smoothingFactor) {
        const std::optional<double> factor = plainNumber(*options.smoothingFactor);
        if (!factor || *factor < 1 || *factor > 50 || *factor != std::floor(*factor)) {
            // Translators: {} is the value given, in quotes.
            choice.problem = fillIn(translated("fator de suavização inválido em --sf: {} (um número inteiro de 1 a 50)"),
                {shownValue(*options.smoothingFactor)});
            return choice;
        }
        plan.smoothing.factor = static_cast<int>(*factor);
    }
    if (options.variforc) {
        std::vector<double> values;
        std::string_view rest = *options.variforc;
        bool good = true;
        for (;;) {
            const std::size_t comma = rest.find(',');
            const std::optional<double> value = plainNumber(rest.substr(0, comma));
            if (!value) {
                good = false;
                break;
            }
            values.push_back(*value);
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        const auto factorOk = [](double f) { return f >= 1 && f <= 50; };
        if (!good || values.size() != 5 || !factorOk(values[0]) || !factorOk(values[1]) || !factorOk(values[2])
            || !factorOk(values[3]) || values[0] > values[1] || values[2] > values[3] || values[4] < 0 || values[4] > 1) {
            choice.problem = fillIn(translated("fatores inválidos em --variforc: {} (Sc0,Sc1,Sb0,Sb1,LAMBDA: fatores "
                                               "de 1 a 50, Sc0 <= Sc1, Sb0 <= Sb1, LAMBDA de 0 a 1)"),
                {shownValue(*options.variforc)});
            return choice;
        }
        plan.smoothing.kind = SmoothingKind::Variforc;
        plan.smoothing.variforc = {values[0], values[1], values[2], values[3], values[4]};
    }
    if (options.drift) {
        if (*options.drift == "none")
            plan.preparation.drift = DriftCorrection::None;
        else if (*options.drift == "linear")
            plan.preparation.drift = DriftCorrection::Linear;
        else if (*options.drift == "cubic")
            plan.preparation.drift = DriftCorrection::PiecewiseCubic;
        else {
            choice.problem = fillIn(translated("correção desconhecida em --forc-drift: {} (none, linear ou cubic)"),
                {shownValue(*options.drift)});
            return choice;
        }
    }
    if (options.firstPoint) {
        if (*options.firstPoint == "keep")
            plan.preparation.firstPoint = FirstPoint::Keep;
        else if (*options.firstPoint == "replace")
            plan.preparation.firstPoint = FirstPoint::Replace;
        else if (*options.firstPoint == "drop")
            plan.preparation.firstPoint = FirstPoint::Drop;
        else {
            choice.problem = fillIn(translated("tratamento desconhecido em --first-point: {} (keep, replace ou drop)"),
                {shownValue(*options.firstPoint)});
            return choice;
        }
    }
    if (options.subtractLowerBranch)
        plan.preparation.lowerBranch = LowerBranch::Subtract;
    if (options.extend) {
        // The ridge spreads over twice the widest window's half width on
        // either side of Bb = Ba; every node of it gets its whole window
        // when the extension reaches three times that half width.
        plan.preparation.extension.columns = 3 * smoothingReach(plan.smoothing) + 1;
    }
    if (options.gridFile && options.gridFile->empty()) {
        choice.problem = translated("o nome do arquivo de --forc-grid está vazio");
        return choice;
    }
    plan.gridFile = options.gridFile;
    choice.plan = std::move(plan);
    return choice;
}

std::vector<ForcCurve> forcCurves(const ForcFile& file)
{
    std::vector<ForcCurve> curves;
    curves.reserve(file.curves.size());
    for (const MeasuredForc& measured : file.curves)
        curves.push_back({measured.reversalField, measured.points, measured.calibration});
    return curves;
}

std::string forcReport(const ForcFile& file, const ForcGrid& grid, const ForcSummary& summary,
    const ForcSmoothing& smoothing)
{
    std::string report;
    for (const ForcLeftOut& out : grid.leftOut)
        // Translators: the curve's number, its reversal field in mT, the reason.
        report += "FORC: "
            + fillIn(translated("curva {} (Ba = {} mT) deixada de fora: {}"),
                {std::to_string(out.curve + 1), decimal(out.reversalField * 1e3, 2), problemText(out.problem)})
            + '\n';
    if (grid.calibrationsMissing > 0)
        report += "FORC: "
            + fillIn(translatedPlural("{} curva sem ponto de calibração (a deriva foi interpolada entre as vizinhas)",
                         "{} curvas sem ponto de calibração (a deriva foi interpolada entre as vizinhas)",
                         grid.calibrationsMissing),
                {std::to_string(grid.calibrationsMissing)})
            + '\n';
    report += "FORC";
    if (file.kind == ForcKind::Irm)
        report += " (IRM)";
    // Translators: the number of curves used, then the smoothing ("SF 3"); the
    // Portuguese writes the plural for every count, as it always has.
    report += ": "
        + fillIn(translatedPlural("{} curvas, {}", "{} curvas, {}", grid.curvesUsed),
            {std::to_string(grid.curvesUsed), smoothingText(smoothing)})
        + "; ";
    if (summary.peakFound)
        // Translators: the peak's Bc and Bu in mT, then its value.
        report += fillIn(translated("pico em Bc = {} mT, Bu = {} mT ({} Am2/T2)"),
            {decimal(summary.peakBc * 1e3, 2), decimal(summary.peakBu * 1e3, 2), scientific(summary.peakRho)});
    else
        report += translated("sem pico positivo");
    report += "; ";
    if (summary.halfWidthFound)
        report += fillIn(translated("meia largura da crista {} mT"), {decimal(summary.ridgeHalfWidth * 1e3, 2)});
    else
        report += translated("meia largura da crista não encontrada");
    // Translators: {} is the sum of the distribution.
    report += "; " + fillIn(translated("soma {} Am2"), {scientific(summary.sum)}) + '\n';
    return report;
}

ForcOutcome runForc(ByteSource& source, const ForcPlan& plan, const std::optional<ColumnUnits>& units,
    std::optional<FileIdentity> input)
{
    // The grid file is looked at before anything is read: one that cannot
    // be written is refused while nothing has changed.
    std::optional<OutputFile> gridFile;
    if (plan.gridFile)
        gridFile.emplace(*plan.gridFile, input, OutputContent::Text);
    std::optional<OutputFile> figureFile;
    if (plan.figureFile)
        figureFile.emplace(*plan.figureFile, input,
            plan.figureKind == OutputKind::Svg ? OutputContent::Text : OutputContent::Binary);
    ForcFile file = plan.format == ForcFormat::Magic ? readMagicForcs(source) : readMicroMagForc(source, units);
    // The threads of the preparation, the distribution and the grid file:
    // one for every few thousand grid nodes, a grid being about twice the
    // points, as many as there are cores at most. They start while the
    // preparation runs and join its steps as they come.
    std::size_t points = 0;
    for (const MeasuredForc& measured : file.curves)
        points += measured.points.size();
    std::optional<WorkerPool> threads(std::in_place,
        static_cast<unsigned>(std::clamp<std::size_t>(2 * points / 4096, 1, availableCores())));
    WorkerPool& pool = *threads;
    const ForcGrid grid = [&] {
        // The points move into the curves: the report needs only the
        // file's kind after this.
        std::vector<ForcCurve> curves;
        curves.reserve(file.curves.size());
        for (MeasuredForc& measured : file.curves)
            curves.push_back({measured.reversalField, std::move(measured.points), measured.calibration});
        return prepareForcGrid(curves, plan.preparation, pool);
    }();
    // The preparation took the threads as they came; the fits share the
    // nodes among all of them.
    pool.awaitStarted();
    // Both outputs are written before either is committed: a run that fails
    // on one leaves both files named as they were. The grid file is written
    // while the fits go on.
    const ForcDistribution distribution = gridFile
        ? computeForcDistributionWithGrid(grid, plan.smoothing,
              [&](std::string_view piece) { gridFile->write(piece); }, pool)
        : computeForcDistribution(grid, plan.smoothing, pool);
    // The threads are done: they end before the rest, which frees memory
    // more cheaply with no other thread of the process left.
    threads.reset();
    // With the extension the reversible ridge lies along Bc = 0, as wide as
    // the extension: the peak is sought, and the figure scaled, beyond it.
    const double ridgeReach = plan.preparation.extension.columns > 0
        ? static_cast<double>(smoothingReach(plan.smoothing) + 1) * grid.bbStep
        : 0.0;
    const ForcSummary summary = summarizeForc(distribution, ridgeReach);
    const std::string name = printableName(plan.shownName);
    const std::string smoothing = smoothingText(plan.smoothing);
    const ForcFigure figure{distribution, summary, name, smoothing, ridgeReach};
    if (figureFile)
        writeForcFigure(figure, plan.figureKind, plan.dotsPerInch, *figureFile);
    ForcOutcome outcome;
    if (plan.screen == ForcScreen::Window)
        outcome.picture = forcFigurePicture(figure, plan.windowDotsPerInch);
    if (gridFile)
        gridFile->commit();
    if (figureFile)
        figureFile->commit();
    outcome.report = forcReport(file, grid, summary, plan.smoothing);
    return outcome;
}

} // namespace hysgraf
