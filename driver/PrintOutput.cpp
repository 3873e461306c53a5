/*
 * Joins a surface, which draws a figure as SVG or PDF, to a sink that passes its bytes to the
 * output file. Nothing here commits the file: that is left to the caller once the function
 * returns.
 */
#include "driver/PrintOutput.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "common/FatalError.h"
#include "driver/ModuleLoader.h"
#include "loops/LoopFigure.h"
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
    // Not owned: the file must outlive the sink.
    OutputFile& file_;
};

PdfModuleTable loadPdfModule()
{
    PdfModuleTable table{};
    // An empty string means the table was filled; any other text is the cause of the failure.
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
    // The temporary figure lives until the other overload returns.
    writePrintFigure(figureOfDayDiagram(diagram), kind, file);
}

void writePrintFigure(const Figure& diagram, OutputKind kind, OutputFile& file)
{
    OutputSink sink(file);
    if (kind == OutputKind::Pdf) {
        // Loaded before the surface exists, so a failed load throws before anything is drawn;
        // declared first, the table also outlives the surface.
        const PdfModuleTable module = loadPdfModule();
        PdfSurface surface(module, sink, printPageSize);
        drawPrintFigure(diagram, surface);
        return;
    }
    // Every kind except Pdf ends up here.
    SvgSurface surface(sink, printPageSize);
    drawPrintFigure(diagram, surface);
}

void writeLoopFigure(const SpecimenCurves& curves, OutputFile& file)
{
    OutputSink sink(file);
    SvgSurface surface(sink, loopFigurePage);
    drawLoopFigure(curves, surface);
}

} // namespace hysgraf
