#include "driver/PrintOutput.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "common/FatalError.h"
#include "driver/ModuleLoader.h"
#include "curves/LoopProcessing.h"
#include "print/LoopFigure.h"
#include "print/ProcessedLoopFigure.h"
#include "output/OutputFile.h"
#include "print/PdfModule.h"
#include "print/PdfSurface.h"
#include "print/PrintFigure.h"
#include "print/SvgSurface.h"

namespace hysgraf {
namespace {

constexpr Location moduleSite{0x1300, 0x0001};

// The surfaces write into the output file.
class OutputSink final : public ByteSink {
public:
    explicit OutputSink(OutputFile& file)
        : file_(file)
    {
    }
    void write(std::string_view bytes) override { file_.write(bytes); }

private:
    OutputFile& file_;
};

PdfModuleTable loadPdfModule()
{
    PdfModuleTable table{};
    const std::string problem = loadModule(pdfModuleName, pdfModuleVersion, &table, sizeof table);
    if (!problem.empty()) {
        std::fprintf(stderr, "hysgraf: não foi possível carregar o módulo PDF (%s)\n", problem.c_str());
        std::fflush(stderr);
        throw FatalError(ErrorCode::DeviceUnavailable, moduleSite);
    }
    return table;
}

} // namespace

void writePrintFigure(const DayDiagram& diagram, OutputKind kind, OutputFile& file)
{
    OutputSink sink(file);
    if (kind == OutputKind::Pdf) {
        const PdfModuleTable module = loadPdfModule();
        PdfSurface surface(module, sink, printPageSize);
        drawPrintFigure(diagram, surface);
        return;
    }
    SvgSurface surface(sink, printPageSize);
    drawPrintFigure(diagram, surface);
}

void writeLoopFigure(const SpecimenCurves& curves, OutputKind kind, OutputFile& file)
{
    OutputSink sink(file);
    if (kind == OutputKind::Pdf) {
        const PdfModuleTable module = loadPdfModule();
        PdfSurface surface(module, sink, loopFigurePage);
        drawLoopFigure(curves, surface);
        return;
    }
    SvgSurface surface(sink, loopFigurePage);
    drawLoopFigure(curves, surface);
}

void writeProcessedLoopFigure(const SpecimenCurves& curves, const LoopOptions& options, OutputKind kind,
    OutputFile& file)
{
    LoopOptions keep = options;
    keep.curves = CurveOutput::Keep;
    const ProcessedLoop processed = processLoop(curves.loop, curves.backfield, keep);
    if (processed.problem != LoopProblem::None || processed.fields.empty()) {
        writeLoopFigure(curves, kind, file);
        return;
    }
    // The units of MagIC's moment columns.
    const std::string_view unit = curves.moment == MomentColumn::Mass ? "Am²/kg"
        : curves.moment == MomentColumn::Volume                       ? "A/m"
                                                                      : "Am²";
    OutputSink sink(file);
    const ProcessedLoopFigure figure {curves.specimen, unit, processed, curves.loop, curves.backfield};
    if (kind == OutputKind::Pdf) {
        const PdfModuleTable module = loadPdfModule();
        PdfSurface surface(module, sink, processedLoopFigurePage);
        drawProcessedLoopFigure(figure, surface);
        return;
    }
    SvgSurface surface(sink, processedLoopFigurePage);
    drawProcessedLoopFigure(figure, surface);
}

} // namespace hysgraf
