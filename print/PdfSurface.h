#pragma once
// PdfSurface: the print figure as a PDF file, drawn by the PDF module.
//
//     const PdfModuleTable& pdf = ...;       // the loaded module's table (driver)
//     PdfSurface surface(pdf, sink, printPageSize);
//     drawPrintFigure(diagram, surface);     // finish() completes the file
//
// Every operation goes across to the module as plain values. The bytes come
// back through a callback that hands them to the sink; a FatalError the sink
// raises is kept there (it never passes through cairo) and raised again by
// finish(), which also raises "Device I/O error" (0x6100) for a failure of
// the module's own, with the module's words as its detail ("(PDF: cairo:
// ...)"). A surface that goes without finish() discards the page and writes
// nothing more.
//
// The same surface draws the page as a PNG raster instead:
//
//     PdfSurface surface(pdf, sink, forcFigurePage, RasterPage{150});  // dots per inch

#include <exception>

#include "print/PdfModule.h"
#include "print/PrintSurface.h"

namespace hysgraf {

struct RasterPage {
    double dotsPerInch = 150;
};

class PdfSurface final : public PrintSurface {
public:
    PdfSurface(const PdfModuleTable& module, ByteSink& sink, PageSize page);
    PdfSurface(const PdfModuleTable& module, ByteSink& sink, PageSize page, RasterPage raster);
    PdfSurface(const PdfSurface&) = delete;
    PdfSurface& operator=(const PdfSurface&) = delete;
    ~PdfSurface() override;

    void fillRectangle(const PageRect& area, PrintColour colour) override;
    void strokeSegments(std::span<const PageSegment> segments, const StrokeStyle& style) override;
    void strokePolyline(std::span<const PagePoint> points, const StrokeStyle& style) override;
    void strokeCircle(PagePoint centre, double radius, const StrokeStyle& style) override;
    void drawText(PagePoint at, std::string_view utf8, const TextStyle& style) override;
    void drawImage(const PageRect& area, std::span<const unsigned char> png) override;
    void fillPolygon(std::span<const PagePoint> points, PrintColour colour) override;
    void beginClip(const PageRect& area) override;
    void endClip() override;
    void finish() override;

private:
    static bool writeBytes(void* closure, const unsigned char* data, std::size_t size);

    const PdfModuleTable module_;
    ByteSink& sink_;
    PdfPage* page_ = nullptr;
    std::exception_ptr sinkFailure_;
};

} // namespace hysgraf
