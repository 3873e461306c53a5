#include "driver/ForcRun.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "driver/FileSink.h"
#include "output/OutputFile.h"
#include "print/ForcFigure.h"
#include "driver/FigureWriters.h"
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

// "12,5" with the decimal comma of the reports.
std::string decimal(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    std::string result(text);
    for (char& c : result)
        if (c == '.')
            c = ',';
    return result;
}

std::string scientific(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3E", value);
    std::string result(text);
    for (char& c : result)
        if (c == '.')
            c = ',';
    return result;
}

// The widest half width of the smoothing window, in field steps.
std::size_t smoothingReach(const ForcSmoothing& smoothing)
{
    const double reach = smoothing.kind == SmoothingKind::Variforc
        ? std::max(smoothing.variforc.sc1, smoothing.variforc.sb1)
        : static_cast<double>(smoothing.factor);
    return static_cast<std::size_t>(std::ceil(reach));
}

std::string problemText(ForcCurveProblem problem)
{
    switch (problem) {
    case ForcCurveProblem::NotFinite: return "um valor não é um número finito";
    case ForcCurveProblem::OutOfRange: return "um valor está fora do alcance";
    case ForcCurveProblem::FieldsNotRising: return "os campos não sobem ao longo da curva";
    case ForcCurveProblem::ReversalAboveCurve: return "o campo de reversão está acima da curva";
    case ForcCurveProblem::RepeatedReversal: return "o campo de reversão repete o de uma curva anterior";
    case ForcCurveProblem::TooFewPoints: return "menos de 3 pontos";
    }
    return "motivo desconhecido";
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

ForcPlanChoice planForc(const ForcCommandLine& options)
{
    ForcPlanChoice choice;
    ForcPlan plan;
    if (options.smoothingFactor && options.variforc) {
        choice.problem = "--sf e --variforc não vão juntas";
        return choice;
    }
    if (options.smoothingFactor) {
        const std::optional<double> factor = plainNumber(*options.smoothingFactor);
        if (!factor || *factor < 1 || *factor > 50 || *factor != std::floor(*factor)) {
            choice.problem = "fator de suavização inválido em --sf: " + shownValue(*options.smoothingFactor)
                + " (um número inteiro de 1 a 50)";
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
            choice.problem = "fatores inválidos em --variforc: " + shownValue(*options.variforc)
                + " (Sc0,Sc1,Sb0,Sb1,LAMBDA: fatores de 1 a 50, Sc0 <= Sc1, Sb0 <= Sb1, LAMBDA de 0 a 1)";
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
            choice.problem = "correção desconhecida em --forc-drift: " + shownValue(*options.drift)
                + " (none, linear ou cubic)";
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
            choice.problem = "tratamento desconhecido em --first-point: " + shownValue(*options.firstPoint)
                + " (keep, replace ou drop)";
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
        choice.problem = "o nome do arquivo de --forc-grid está vazio";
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
        report += "FORC: curva " + std::to_string(out.curve + 1) + " (Ba = " + decimal(out.reversalField * 1e3, 2)
            + " mT) deixada de fora: " + problemText(out.problem) + "\n";
    if (grid.calibrationsMissing > 0)
        report += "FORC: " + std::to_string(grid.calibrationsMissing)
            + (grid.calibrationsMissing == 1 ? " curva sem ponto de calibração" : " curvas sem ponto de calibração")
            + " (a deriva foi interpolada entre as vizinhas)\n";
    report += "FORC";
    if (file.kind == ForcKind::Irm)
        report += " (IRM)";
    report += ": " + std::to_string(grid.curvesUsed) + " curvas, " + smoothingText(smoothing) + "; ";
    if (summary.peakFound)
        report += "pico em Bc = " + decimal(summary.peakBc * 1e3, 2) + " mT, Bu = " + decimal(summary.peakBu * 1e3, 2)
            + " mT (" + scientific(summary.peakRho) + " Am2/T2); ";
    else
        report += "sem pico positivo; ";
    if (summary.halfWidthFound)
        report += "meia largura da crista " + decimal(summary.ridgeHalfWidth * 1e3, 2) + " mT; ";
    else
        report += "meia largura da crista não encontrada; ";
    report += "soma " + scientific(summary.sum) + " Am2\n";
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
    WorkerPool pool(static_cast<unsigned>(std::clamp<std::size_t>(2 * points / 4096, 1, availableCores())));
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
    const ForcDistribution distribution = computeForcDistribution(grid, plan.smoothing, pool);
    // With the extension the reversible ridge lies along Bc = 0, as wide as
    // the extension: the peak is sought, and the figure scaled, beyond it.
    const double ridgeReach = plan.preparation.extension.columns > 0
        ? static_cast<double>(smoothingReach(plan.smoothing) + 1) * grid.bbStep
        : 0.0;
    const ForcSummary summary = summarizeForc(distribution, ridgeReach);
    // Both outputs are written before either is committed: a run that fails
    // on one leaves both files named as they were.
    if (gridFile)
        writeForcGrid(distribution, [&](std::string_view piece) { gridFile->write(piece); }, pool);
    const std::string name = printableName(plan.shownName);
    const std::string smoothing = smoothingText(plan.smoothing);
    const ForcFigure figure{distribution, summary, name, smoothing, ridgeReach};
    if (figureFile)
        writeForcFigure(figure, plan.figureKind, plan.dotsPerInch, *figureFile);
    ForcOutcome outcome;
    if (plan.screen == ForcScreen::Window)
        outcome.picture = forcFigurePicture(figure, forcWindowDotsPerInch);
    if (gridFile)
        gridFile->commit();
    if (figureFile)
        figureFile->commit();
    outcome.report = forcReport(file, grid, summary, plan.smoothing);
    return outcome;
}

} // namespace hysgraf
