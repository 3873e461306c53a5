/*
 * Turns prepared figures into the bytes of an output file, or into pixels for the window. Apart
 * from the screen's picture, which is encoded directly, and the window's, which is built in
 * memory, each figure passes a drawing callback to writePage, which picks the surface for the
 * output kind and runs the callback on it. SVG is drawn by the program itself, while PDF and PNG
 * pages need the function table that loadPdfModule fills. The OutputFile belongs to the caller and
 * is not committed here.
 */
#include "driver/FigureWriters.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/ScreenPicture.h"
#include "common/FatalError.h"
#include "driver/FileSink.h"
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
// The FORC figure's raster, decoded for the window.
constexpr PngSites pictureSites{{0x1300, 0x0002}, {0x1300, 0x0003}};

// The bytes of a page kept in memory.
class MemorySink final : public ByteSink {
public:
    // Appends, so a page may arrive in any number of pieces.
    void write(std::string_view bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

PdfModuleTable loadPdfModule()
{
    PdfModuleTable table{};
    // An empty string means success; any other text is the cause of the failure.
    const std::string problem = loadModule(pdfModuleName, pdfModuleVersion, &table, sizeof table);
    if (!problem.empty()) {
        // The cause is printed before the throw, since the error is built from only a code and a
        // location.
        std::fprintf(stderr, "hysgraf: não foi possível carregar o módulo PDF (%s)\n", problem.c_str());
        std::fflush(stderr);
        throw FatalError(ErrorCode::DeviceUnavailable, moduleSite);
    }
    return table;
}

// A page of `kind` through `draw`: SVG, PDF, or the PDF's page drawn into
// pixels at dotsPerInch by the same module, so that the PNG shows what the
// PDF shows. Returns what `draw` returns.
template <typename Draw>
auto writePage(OutputKind kind, PageSize page, double dotsPerInch, OutputFile& file, const Draw& draw)
{
    // Declared ahead of the surfaces so that it is destroyed after them.
    FileSink sink(file);
    // The SVG branch returns before loadPdfModule is reached, so an SVG run works without the
    // module.
    if (kind == OutputKind::Svg) {
        SvgSurface surface(sink, page);
        return draw(surface);
    }
    const PdfModuleTable module = loadPdfModule();
    // Optional because the two kinds construct the surface differently, yet it has to outlive the
    // branch that builds it.
    std::optional<PdfSurface> surface;
    // Any kind other than Svg and Pdf takes the raster branch: a new OutputKind would come out as
    // pixels unless it gets a case here.
    if (kind == OutputKind::Pdf)
        surface.emplace(module, sink, page);
    else
        surface.emplace(module, sink, page, RasterPage{dotsPerInch});
    return draw(*surface);
}

// Every plot kind on the print's page: the layout's ranges (in the kind's
// axis units), else its own padded where a mark would touch the frame.
PrintOutcome writePrintFigure(const FigureSources& sources, OutputKind kind, double dotsPerInch, OutputFile& file)
{
    const PrintLayout& layout = sources.layout;
    return writePage(kind, PageSize{layout.page.width, layout.page.height}, dotsPerInch, file,
        [&](PrintSurface& surface) {
            // Day is described from the diagram; the other kinds come from sources.figure and
            // borrow only the diagram's options.
            if (sources.figure.kind == PlotKind::Day)
                return drawPrintFigure(
                    describePrintDiagram(sources.diagram, sources.samples, sources.dataFileName, layout), surface,
                    layout);
            return drawPrintFigure(describePrintFigure(sources.figure, sources.samples, sources.dataFileName,
                                       sources.diagram.options, layout),
                surface, layout);
        });
}

} // namespace

PrintOutcome writeScreenPicture(const FigureSources& sources, OutputFile& file)
{
    // No print layout is involved, so the outcome returned is the default one.
    file.write(encodeScreenPicture(sources.screen));
    return {};
}

PrintOutcome writePngFigure(const FigureSources& sources, OutputFile& file)
{
    if (!sources.dotsPerInch)
        return writeScreenPicture(sources, file);
    // --dpi: the print figure's page drawn into pixels by the PDF module.
    return writePrintFigure(sources, OutputKind::Png, *sources.dotsPerInch, file);
}

PrintOutcome writeSvgFigure(const FigureSources& sources, OutputFile& file)
{
    // The 0 is not used: writePage reads dotsPerInch only for raster pages.
    return writePrintFigure(sources, OutputKind::Svg, 0, file);
}

PrintOutcome writePdfFigure(const FigureSources& sources, OutputFile& file)
{
    return writePrintFigure(sources, OutputKind::Pdf, 0, file);
}

void writeForcFigure(const ForcFigure& figure, OutputKind kind, double dotsPerInch, OutputFile& file)
{
    writePage(kind, forcFigurePage, dotsPerInch, file, [&](PrintSurface& surface) {
        drawForcFigure(figure, surface);
        // Called inside the callback, while writePage's surface and sink are still alive.
        surface.finish();
    });
}

RgbPicture forcFigurePicture(const ForcFigure& figure, double dotsPerInch)
{
    MemorySink sink;
    const PdfModuleTable module = loadPdfModule();
    {
        // The inner scope destroys the surface before the bytes are decoded, while the sink and
        // the module table, declared outside, outlive it.
        PdfSurface surface(module, sink, forcFigurePage, RasterPage{dotsPerInch});
        drawForcFigure(figure, surface);
        surface.finish();
    }
    return decodePngRgb(sink.bytes(), pictureSites);
}

void writeLoopFigure(const SpecimenCurves& curves, OutputKind kind, double dotsPerInch, OutputFile& file)
{
    writePage(kind, loopFigurePage, dotsPerInch, file, [&](PrintSurface& surface) { drawLoopFigure(curves, surface); });
}

void writeProcessedLoopFigure(const SpecimenCurves& curves, const LoopOptions& options, OutputKind kind,
    double dotsPerInch, OutputFile& file)
{
    // A copy, because the caller's options are const and may ask for other curve output; the
    // figure needs the curves kept.
    LoopOptions keep = options;
    keep.curves = CurveOutput::Keep;
    const ProcessedLoop processed = processLoop(curves.loop, curves.backfield, keep);
    // Decided before anything is written here, so the simpler figure starts on the file as the
    // caller passed it.
    if (processed.problem != LoopProblem::None || processed.fields.empty()) {
        writeLoopFigure(curves, kind, dotsPerInch, file);
        return;
    }
    // The units of MagIC's moment columns.
    const std::string_view unit = curves.moment == MomentColumn::Mass ? "Am²/kg"
        : curves.moment == MomentColumn::Volume                       ? "A/m"
                                                                      : "Am²";
    // Moment columns other than Mass and Volume are labelled Am².
    const ProcessedLoopFigure figure {curves.specimen, unit, processed, curves.loop, curves.backfield};
    writePage(kind, processedLoopFigurePage, dotsPerInch, file,
        [&](PrintSurface& surface) { drawProcessedLoopFigure(figure, surface); });
}

} // namespace hysgraf
