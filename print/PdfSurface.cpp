// The program's side of the PDF module.
#include "print/PdfSurface.h"

#include <string_view>

#include "common/FatalError.h"

namespace hysgraf {
namespace {

constexpr Location pageOpenSite{0x6100, 0x0001};
constexpr Location pageFinishSite{0x6100, 0x0002};

} // namespace

// The module receives this object's address as the closure of its callback, so the surface must
// stay at one address while its page is open; the deleted copy operations see to that.
PdfSurface::PdfSurface(const PdfModuleTable& module, ByteSink& sink, PageSize page)
    : module_(module)
    , sink_(sink)
    , page_(module.open(page.width, page.height, &PdfSurface::writeBytes, this))
{
    // A constructor that throws does not run the destructor, so discard() is not called for a page
    // that was never opened.
    if (!page_)
        throw FatalError(ErrorCode::OutOfMemory, pageOpenSite);
}

PdfSurface::PdfSurface(const PdfModuleTable& module, ByteSink& sink, PageSize page, RasterPage raster)
    : module_(module)
    , sink_(sink)
    , page_(module.openRaster(page.width, page.height, raster.dotsPerInch, &PdfSurface::writeBytes, this))
{
    if (!page_)
        throw FatalError(ErrorCode::OutOfMemory, pageOpenSite);
}

PdfSurface::~PdfSurface()
{
    // Null once finish() has taken the page: each page is either finished or discarded, not both.
    if (page_)
        module_.discard(page_);
}

bool PdfSurface::writeBytes(void* closure, const unsigned char* data, std::size_t size)
{
    auto* surface = static_cast<PdfSurface*>(closure);
    // Catches every type, not just FatalError, since an exception must not unwind through the
    // module's frames. The false tells the module that the write failed.
    try {
        surface->sink_.write(std::string_view(reinterpret_cast<const char*>(data), size));
        return true;
    } catch (...) {
        surface->sinkFailure_ = std::current_exception();
        return false;
    }
}

void PdfSurface::fillRectangle(const PageRect& area, PrintColour colour) { module_.fillRectangle(page_, &area, &colour); }

void PdfSurface::strokeSegments(std::span<const PageSegment> segments, const StrokeStyle& style)
{
    // An empty span may have a null data(), so the module is not called for it.
    if (!segments.empty())
        module_.strokeSegments(page_, segments.data(), segments.size(), &style);
}

void PdfSurface::strokePolyline(std::span<const PagePoint> points, const StrokeStyle& style)
{
    // One point makes no line: two points are the least that give a segment.
    if (points.size() >= 2)
        module_.strokePolyline(page_, points.data(), points.size(), &style);
}

void PdfSurface::strokeCircle(PagePoint centre, double radius, const StrokeStyle& style)
{
    module_.strokeCircle(page_, &centre, radius, &style);
}

void PdfSurface::drawText(PagePoint at, std::string_view utf8, const TextStyle& style)
{
    // The length goes along because a string_view need not end in a null character.
    if (!utf8.empty())
        module_.drawText(page_, &at, utf8.data(), utf8.size(), &style);
}

void PdfSurface::fillPolygon(std::span<const PagePoint> points, PrintColour colour)
{
    // Fewer than three corners enclose no area.
    if (points.size() >= 3)
        module_.fillPolygon(page_, points.data(), points.size(), &colour);
}

void PdfSurface::drawImage(const PageRect& area, std::span<const unsigned char> png)
{
    module_.drawImage(page_, &area, png.data(), png.size());
}

void PdfSurface::beginClip(const PageRect& area) { module_.beginClip(page_, &area); }
void PdfSurface::endClip() { module_.endClip(page_); }

void PdfSurface::finish()
{
    char problem[256] = "";
    PdfPage* page = page_;
    // Cleared before the call, so that the destructor does not discard a finished page when one of
    // the throws below leaves this function.
    page_ = nullptr;
    const auto status = static_cast<PdfStatus>(module_.finish(page, problem, sizeof problem));
    // Looked at before the status: a failed sink can make the module report a failure too, and the
    // sink's own exception, rethrown with its type, names the cause.
    if (sinkFailure_)
        std::rethrow_exception(sinkFailure_);
    // The module's words, when it has any, follow the message in the one
    // report the driver writes.
    if (status != PdfStatus::Written) {
        if (problem[0] == '\0')
            throw FatalError(ErrorCode::DeviceIoError, pageFinishSite);
        throw FatalError(ErrorCode::DeviceIoError, pageFinishSite, "(PDF: " + reportDetail(problem, 120) + ")");
    }
}

} // namespace hysgraf
