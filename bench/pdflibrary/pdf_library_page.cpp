// The print figure's PDF page drawn through two libraries, to compare them
// as whole processes: cairo through the program's own module
// (hysgraf-pdf.so, loaded with dlopen as the program loads it) and libharu
// (libhpdf, linked), each through the same PrintSurface calls of
// drawPrintFigure. Not a test; see bench/README.md.
//
//     pdf_library_page cairo|haru N OUTPUT.pdf
//
// N samples spread like the generated benchmark files (the generator of
// diagram_bench.cpp). libharu embeds DejaVu Sans from its file with the
// glyphs used, as cairo does, and writes the text in UTF-8 through it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <hpdf.h>

#include "common/FatalError.h"
#include "input/SampleTable.h"
#include "plot/DayDiagram.h"
#include "print/PdfModule.h"
#include "print/PdfSurface.h"
#include "print/PrintFigure.h"
#include "print/PrintSurface.h"

namespace hysgraf {
namespace {

// Fills a table with count samples from a generator that restarts from one fixed seed, so both
// libraries are given the same figure for the same N.
SampleSet makeTable(std::size_t count)
{
    SampleTable table;
    std::uint32_t state = 1972;
    const auto next = [&state] {
        // Unsigned arithmetic wraps modulo 2^32. Dropping the low 8 bits leaves 24, which a float
        // holds exactly, so the result stays in [0, 1). The first call gives state 1380227, then
        // 5391 / 16777216, about 0.0003.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const float kind = next();
        // One draw of kind picks the group for both ratios, so they stay paired: about 15 % of
        // samples get X 1.1 to 1.5 with Y 0.5 to 0.6, 15 % get X 4 to 6 with Y 0.01 to 0.05, and
        // the rest fall between.
        const float ratioX = kind < 0.15f ? 1.1f + 0.4f * next() : kind < 0.3f ? 4.0f + 2.0f * next() : 1.5f + 2.5f * next();
        const float ratioY = kind < 0.15f ? 0.5f + 0.1f * next() : kind < 0.3f ? 0.01f + 0.04f * next() : 0.05f + 0.45f * next();
        const float hc = 10.0f + 30.0f * next();
        const float ms = 0.01f + 0.2f * next();
        // Built backwards from the wanted ratios, so that hcr / hc gives ratioX and mrs / ms gives
        // ratioY.
        const float hcr = ratioX * hc;
        const float mrs = ratioY * ms;
        table.nameSample("Amostra " + std::to_string(i));
        table.addParRecord(hcr, hcr * (0.01f + 0.04f * next()), hc, hc * (0.01f + 0.04f * next()), mrs,
            mrs * (0.01f + 0.04f * next()), ms, ms * (0.01f + 0.04f * next()));
    }
    return std::move(table).finish();
}

// A PDF point is 1/72 inch and an inch is 25.4 mm, so 210 mm becomes about 595.3 points.
constexpr double pointsPerMillimetre = 72.0 / 25.4;

// libharu's page in the figure's millimetres, y downward.
class HaruSurface final : public PrintSurface {
public:
    HaruSurface(PageSize size, const char* path)
        : path_(path)
    {
        document_ = HPDF_New(nullptr, nullptr);
        HPDF_SetCompressionMode(document_, HPDF_COMP_ALL);
        // Has to come before HPDF_GetFont, which can find the "UTF-8" encoding only once it is
        // registered.
        HPDF_UseUTFEncodings(document_);
        const char* name = HPDF_LoadTTFontFromFile(document_, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", HPDF_TRUE);
        font_ = HPDF_GetFont(document_, name, "UTF-8");
        page_ = HPDF_AddPage(document_);
        // Every later y() subtracts from this height, so it must be set before anything is drawn.
        height_ = size.height * pointsPerMillimetre;
        HPDF_Page_SetWidth(page_, static_cast<HPDF_REAL>(size.width * pointsPerMillimetre));
        HPDF_Page_SetHeight(page_, static_cast<HPDF_REAL>(height_));
        HPDF_Page_SetLineCap(page_, HPDF_BUTT_END);
    }
    // The font and page belong to the document and go with it.
    ~HaruSurface() override { HPDF_Free(document_); }

    void fillRectangle(const PageRect& area, PrintColour colour) override
    {
        HPDF_Page_SetRGBFill(page_, colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f);
        // PDF places a rectangle by its lower left corner, hence top + height: on a 297 mm page,
        // top 10 and height 20 put that corner 267 mm above the bottom edge.
        HPDF_Page_Rectangle(page_, x(area.left), y(area.top + area.height), length(area.width), length(area.height));
        HPDF_Page_Fill(page_);
    }
    void strokeSegments(std::span<const PageSegment> segments, const StrokeStyle& style) override
    {
        setStroke(style);
        // All segments join one path, painted by a single stroke after the loop.
        for (const PageSegment& segment : segments) {
            HPDF_Page_MoveTo(page_, x(segment.from.x), y(segment.from.y));
            HPDF_Page_LineTo(page_, x(segment.to.x), y(segment.to.y));
        }
        HPDF_Page_Stroke(page_);
    }
    // Needs at least one point, since the first is read without a test.
    void strokePolyline(std::span<const PagePoint> points, const StrokeStyle& style) override
    {
        setStroke(style);
        HPDF_Page_MoveTo(page_, x(points[0].x), y(points[0].y));
        for (std::size_t i = 1; i < points.size(); ++i)
            HPDF_Page_LineTo(page_, x(points[i].x), y(points[i].y));
        HPDF_Page_Stroke(page_);
    }
    void strokeCircle(PagePoint centre, double radius, const StrokeStyle& style) override
    {
        setStroke(style);
        HPDF_Page_Circle(page_, x(centre.x), y(centre.y), length(radius));
        HPDF_Page_Stroke(page_);
    }
    void drawText(PagePoint at, std::string_view utf8, const TextStyle& style) override
    {
        // The library wants a terminated string, which a string_view does not promise.
        const std::string text(utf8);
        const HPDF_REAL size = length(style.size);
        HPDF_Page_SetRGBFill(page_, style.colour.red / 255.0f, style.colour.green / 255.0f, style.colour.blue / 255.0f);
        HPDF_Page_BeginText(page_);
        // Must precede HPDF_Page_TextWidth, which measures with the page's current font and size.
        HPDF_Page_SetFontAndSize(page_, font_, size);
        double shift = 0;
        if (style.anchor != TextAnchor::Start) {
            const double width = HPDF_Page_TextWidth(page_, text.c_str());
            // The width is already in points, so the shift is added after the millimetre
            // conversion. A 40-point text moves back 20 points for Middle and 40 for End.
            shift = style.anchor == TextAnchor::Middle ? -width / 2 : -width;
        }
        // The second matrix turns the text a quarter turn anticlockwise so that it reads up the
        // page; the anchor shift then acts along y instead of x.
        if (style.turn == TextTurn::None)
            HPDF_Page_SetTextMatrix(page_, 1, 0, 0, 1, static_cast<HPDF_REAL>(x(at.x) + shift), y(at.y));
        else
            HPDF_Page_SetTextMatrix(page_, 0, 1, -1, 0, x(at.x), static_cast<HPDF_REAL>(y(at.y) + shift));
        HPDF_Page_ShowText(page_, text.c_str());
        HPDF_Page_EndText(page_);
    }
    void beginClip(const PageRect& area) override
    {
        // A clip can only be narrowed, never widened, so the state is saved here for endClip() to
        // restore. Each beginClip needs its endClip.
        HPDF_Page_GSave(page_);
        HPDF_Page_Rectangle(page_, x(area.left), y(area.top + area.height), length(area.width), length(area.height));
        HPDF_Page_Clip(page_);
        // Ends the rectangle's path without painting it; the clip takes effect from here.
        HPDF_Page_EndPath(page_);
    }
    void endClip() override { HPDF_Page_GRestore(page_); }
    void finish() override
    {
        // Nothing reaches the disk before this call; destroying the surface without it leaves no
        // PDF.
        if (HPDF_SaveToFile(document_, path_) != HPDF_OK)
            throw FatalError(ErrorCode::DeviceIoError, Location{0x6100, 0x00F0});
    }

private:
    HPDF_REAL x(double millimetres) const { return static_cast<HPDF_REAL>(millimetres * pointsPerMillimetre); }
    // Flips the axis: on a 297 mm page (841.89 points), 10 mm from the top becomes 813.54.
    HPDF_REAL y(double millimetres) const { return static_cast<HPDF_REAL>(height_ - millimetres * pointsPerMillimetre); }
    HPDF_REAL length(double millimetres) const { return static_cast<HPDF_REAL>(millimetres * pointsPerMillimetre); }
    void setStroke(const StrokeStyle& style)
    {
        HPDF_Page_SetRGBStroke(page_, style.colour.red / 255.0f, style.colour.green / 255.0f, style.colour.blue / 255.0f);
        HPDF_Page_SetLineWidth(page_, length(style.width));
        static const HPDF_UINT16 dashed[] = {4, 3}; // points: libharu takes whole numbers
        static const HPDF_UINT16 dotted[] = {1, 2};
        switch (style.dash) {
        // The dash pattern persists on the page, so a solid line has to clear the one left by an
        // earlier stroke.
        case LineDash::Solid: HPDF_Page_SetDash(page_, nullptr, 0, 0); break;
        case LineDash::Dashed: HPDF_Page_SetDash(page_, dashed, 2, 0); break;
        case LineDash::Dotted: HPDF_Page_SetDash(page_, dotted, 2, 0); break;
        }
    }

    // Not copied: the caller's string must outlive the surface.
    const char* path_;
    HPDF_Doc document_ = nullptr;
    HPDF_Font font_ = nullptr;
    HPDF_Page page_ = nullptr;
    double height_ = 0;
};

// Owns the output file and closes it on destruction. A failed open is kept as null and surfaces as
// a FatalError at the first write.
class FileSink final : public ByteSink {
public:
    explicit FileSink(const char* path)
        : file_(std::fopen(path, "wb"))
    {
    }
    ~FileSink() override
    {
        if (file_)
            std::fclose(file_);
    }
    void write(std::string_view bytes) override
    {
        if (!file_ || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
            throw FatalError(ErrorCode::DeviceIoError, Location{0x6100, 0x00F1});
    }

private:
    std::FILE* file_;
};

int run(std::string_view library, std::size_t count, const char* output)
{
    const SampleSet samples = makeTable(count);
    const DayDiagram diagram = describeDayDiagram(samples, "AMOSTRAS.VSM");
    // The samples and diagram are built before this branch, so both libraries carry the same
    // preparation cost in a whole-process timing.
    if (library == "haru") {
        HaruSurface surface(printPageSize, output);
        drawPrintFigure(diagram, surface);
        return 0;
    }
    // RTLD_NOW resolves every symbol here, so a missing dependency fails at this call and not
    // midway through drawing.
    void* module = ::dlopen(HYSGRAF_PDF_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 1;
    }
    const auto entry = reinterpret_cast<int (*)(std::uint32_t, void*, std::size_t)>(::dlsym(module, "hysgrafModuleEntry"));
    PdfModuleTable table{};
    if (!entry || entry(pdfModuleVersion, &table, sizeof table) != 0)
        return 1;
    // Declared before the surface, so it is destroyed after it and the file is still open while
    // the surface is torn down.
    FileSink sink(output);
    PdfSurface surface(table, sink, printPageSize);
    drawPrintFigure(diagram, surface);
    return 0;
}

} // namespace
} // namespace hysgraf

int main(int argc, char** argv)
{
    // run() takes any name other than haru as cairo, so wrong names must be stopped here.
    if (argc != 4 || (std::string_view(argv[1]) != "cairo" && std::string_view(argv[1]) != "haru")) {
        std::fprintf(stderr, "usage: pdf_library_page cairo|haru N OUTPUT.pdf\n");
        return 2;
    }
    try {
        // Text that is not a number makes strtoul return 0, which asks for an empty table.
        return hysgraf::run(argv[1], std::strtoul(argv[2], nullptr, 10), argv[3]);
    } catch (const hysgraf::FatalError&) {
        std::fprintf(stderr, "pdf_library_page: the PDF could not be written\n");
        return 1;
    }
}
