// hysgraf-pdf.so: the print figure's page as a PDF file, drawn with cairo.
//
// Text goes through cairo's own text API in DejaVu Sans, which cairo embeds
// as a subset with its Unicode map, so that PDF readers (and pdftotext)
// find every name. The font is read straight from Debian's file with
// FreeType: asking fontconfig for "DejaVu Sans" would first load its whole
// configuration and font cache, which costs more than the rest of a PDF
// run together; it is the way only when that file is missing. Nothing here
// throws: a failure is cairo's sticky status, reported by finish().
//
// Batches. Each cairo operation on a PDF surface is recorded, analysed and
// replayed, so a thousand small strokes and texts cost far more than their
// bytes. Opaque marks of one colour look the same in whatever order they
// are painted, so strokes and texts of the colour in use are gathered, by
// stroke style and by font size, and painted together when a mark of
// another colour, a fill, a clip or the end of the page comes (or when a
// batch grows large, which keeps memory flat). Turned text is never held.
//
// The grid. cairo keeps a path in 1/256 pt and prints each coordinate
// with up to three decimals, so a mark's numbers are mostly seven digits
// long. Paths, fills and clips on a PDF page are put on a grid of 1/8 pt
// (0.044 mm, about a pixel at 600 dpi): a point goes to the nearest grid
// point, 0.022 mm away at most, and a box's edges outward to the grid, so
// that the page stays covered and a clip loses nothing. Their coordinates
// then print in three decimals at most and mostly fewer, and the content
// stream comes out smaller and deflates faster (500 samples: 168 to 153 kB,
// 47 to 38 kB deflated). A point and its copies (a bar's end and its cap)
// land on the same grid point, so what meets still meets. Text keeps its
// own positions, and a raster page has no grid.
//
// Images. The program hands a PNG's bytes; cairo reads them back into an
// image surface that is painted over its area with the nearest pixel, as
// the SVG asks of its viewers, so that a PDF viewer does not blur a colour
// map's cells. A raster page (openRaster) is the same drawing on a white
// image surface, written as PNG by finish(); there an image is sampled
// bilinearly, since the page's pixels seldom fall on the image's.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <zlib.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "print/PdfModule.h"

namespace hysgraf {

// Strokes of one style waiting to be painted: segments, polylines (as
// runs of points) and circles.
struct StrokeBatch {
    StrokeStyle style;
    std::vector<PageSegment> segments;
    std::vector<PagePoint> polylinePoints;
    std::vector<std::size_t> polylineEnds;
    std::vector<PagePoint> circleCentres;
    std::vector<double> circleRadii;
};

struct TextBatch {
    double size = 0;
    std::vector<cairo_glyph_t> glyphs;
};

struct PdfPage {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PdfWrite write = nullptr;
    void* closure = nullptr;
    bool writeFailed = false;

    bool holding = false; // whether any batch holds marks, all in `colour`
    PrintColour colour;
    std::vector<StrokeBatch> strokes;
    std::vector<TextBatch> texts;
    std::size_t heldItems = 0;
    bool outOfMemory = false; // a batch could not grow; the file is not written
    bool badImage = false;    // an image's bytes were no PNG cairo could read
    bool raster = false;      // an image surface, written as PNG by finish()
    // The grid's step in mm (0: none), see above.
    double gridStep = 0;
    // A raster's resolution, which writePngBytes puts in a pHYs chunk after
    // the header, so that a word processor sizes the picture as the page.
    std::uint32_t pixelsPerMetre = 0;
    std::size_t pngBytesWritten = 0;
};

namespace {

constexpr double pointsPerMillimetre = 72.0 / 25.4;
constexpr double gridPoints = 1.0 / 8;

// A length or coordinate on the page's grid. cairo's own rounding of the
// result to 1/256 pt then gives the grid point exactly.
double onGrid(const PdfPage* page, double millimetres)
{
    if (page->gridStep == 0)
        return millimetres;
    return std::rint(millimetres / page->gridStep) * page->gridStep;
}

PagePoint onGrid(const PdfPage* page, PagePoint point)
{
    return {onGrid(page, point.x), onGrid(page, point.y)};
}

// A box on the grid by its corners, outward: boxes that share an edge
// still do, and one that covers the page or a clip's area still covers it.
void gridRectangle(const PdfPage* page, cairo_t* cr, const PageRect& area)
{
    if (page->gridStep == 0) {
        cairo_rectangle(cr, area.left, area.top, area.width, area.height);
        return;
    }
    const double step = page->gridStep;
    const double left = std::floor(area.left / step) * step;
    const double top = std::floor(area.top / step) * step;
    const double right = std::ceil((area.left + area.width) / step) * step;
    const double bottom = std::ceil((area.top + area.height) / step) * step;
    cairo_rectangle(cr, left, top, right - left, bottom - top);
}
constexpr const char* fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr cairo_user_data_key_t faceKey{};

struct FontFile {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

void closeFontFile(void* data)
{
    auto* font = static_cast<FontFile*>(data);
    if (font->face)
        FT_Done_Face(font->face);
    if (font->library)
        FT_Done_FreeType(font->library);
    delete font;
}

// DejaVu Sans from its file, or nullptr when it cannot be read. The face
// closes the file when cairo lets go of it.
cairo_font_face_t* openFontFile()
{
    auto* font = new (std::nothrow) FontFile;
    if (!font)
        return nullptr;
    if (FT_Init_FreeType(&font->library) != 0 || FT_New_Face(font->library, fontFile, 0, &font->face) != 0) {
        closeFontFile(font);
        return nullptr;
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(font->face, 0);
    if (cairo_font_face_set_user_data(face, &faceKey, font, closeFontFile) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        closeFontFile(font);
        return nullptr;
    }
    return face;
}

cairo_status_t writeBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* page = static_cast<PdfPage*>(closure);
    if (page->writeFailed || !page->write(page->closure, data, length)) {
        page->writeFailed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

// The PNG signature and the IHDR chunk, which the pHYs chunk follows.
constexpr std::size_t pngHeaderBytes = 8 + 4 + 4 + 13 + 4;

void putBigEndian(unsigned char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// cairo's PNG writer, with the raster's resolution added after the header.
cairo_status_t writePngBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* page = static_cast<PdfPage*>(closure);
    const std::size_t before = page->pngBytesWritten;
    page->pngBytesWritten += length;
    if (before >= pngHeaderBytes || page->pngBytesWritten < pngHeaderBytes)
        return writeBytes(closure, data, length);
    const unsigned int headerPart = static_cast<unsigned int>(pngHeaderBytes - before);
    if (writeBytes(closure, data, headerPart) != CAIRO_STATUS_SUCCESS)
        return CAIRO_STATUS_WRITE_ERROR;
    unsigned char chunk[4 + 4 + 9 + 4];
    putBigEndian(chunk, 9);
    std::memcpy(chunk + 4, "pHYs", 4);
    putBigEndian(chunk + 8, page->pixelsPerMetre);
    putBigEndian(chunk + 12, page->pixelsPerMetre);
    chunk[16] = 1; // the unit is the metre
    putBigEndian(chunk + 17, static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), chunk + 4, 4 + 9)));
    if (writeBytes(closure, chunk, sizeof chunk) != CAIRO_STATUS_SUCCESS)
        return CAIRO_STATUS_WRITE_ERROR;
    return writeBytes(closure, data + headerPart, length - headerPart);
}

void setColour(cairo_t* cr, const PrintColour& colour)
{
    cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

void setStroke(cairo_t* cr, const StrokeStyle& style)
{
    setColour(cr, style.colour);
    cairo_set_line_width(cr, style.width);
    static const double dashed[] = {1.5, 1};
    static const double dotted[] = {0.3, 0.6};
    switch (style.dash) {
    case LineDash::Solid: cairo_set_dash(cr, nullptr, 0, 0); break;
    case LineDash::Dashed: cairo_set_dash(cr, dashed, 2, 0); break;
    case LineDash::Dotted: cairo_set_dash(cr, dotted, 2, 0); break;
    }
}

void freePage(PdfPage* page)
{
    if (page->cr)
        cairo_destroy(page->cr);
    if (page->surface)
        cairo_surface_destroy(page->surface);
    delete page;
}

// The context of a new page, its surface made: millimetres, the font, butt caps.
PdfPage* startPage(PdfPage* page, double unitsPerMillimetre)
{
    page->cr = cairo_create(page->surface);
    cairo_scale(page->cr, unitsPerMillimetre, unitsPerMillimetre);
    if (cairo_font_face_t* face = openFontFile()) {
        cairo_set_font_face(page->cr, face);
        cairo_font_face_destroy(face); // the context holds it now
    } else {
        cairo_select_font_face(page->cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    }
    cairo_set_line_cap(page->cr, CAIRO_LINE_CAP_BUTT);
    return page;
}

PdfPage* open(double width, double height, PdfWrite write, void* closure)
{
    auto* page = new (std::nothrow) PdfPage;
    if (!page)
        return nullptr;
    page->write = write;
    page->closure = closure;
    page->gridStep = gridPoints / pointsPerMillimetre;
    page->surface = cairo_pdf_surface_create_for_stream(
        writeBytes, page, width * pointsPerMillimetre, height * pointsPerMillimetre);
    return startPage(page, pointsPerMillimetre);
}

// cairo's image surfaces end at 32767 pixels a side; a page beyond that,
// or one of no pixels, is refused as a page that could not be made.
PdfPage* openRaster(double width, double height, double dotsPerInch, PdfWrite write, void* closure)
{
    const double pixelsPerMillimetre = dotsPerInch / 25.4;
    const double columns = std::ceil(width * pixelsPerMillimetre);
    const double rows = std::ceil(height * pixelsPerMillimetre);
    if (!(columns >= 1 && rows >= 1 && columns <= 32767 && rows <= 32767))
        return nullptr;
    auto* page = new (std::nothrow) PdfPage;
    if (!page)
        return nullptr;
    page->write = write;
    page->closure = closure;
    page->raster = true;
    page->pixelsPerMetre = static_cast<std::uint32_t>(std::lround(dotsPerInch / 0.0254));
    page->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(columns), static_cast<int>(rows));
    if (cairo_surface_status(page->surface) != CAIRO_STATUS_SUCCESS) {
        freePage(page);
        return nullptr;
    }
    startPage(page, pixelsPerMillimetre);
    cairo_set_source_rgb(page->cr, 1, 1, 1);
    cairo_paint(page->cr);
    return page;
}

constexpr std::size_t batchLimit = 16384;

bool sameColour(const PrintColour& a, const PrintColour& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool sameStroke(const StrokeStyle& a, const StrokeStyle& b)
{
    return a.width == b.width && a.dash == b.dash && sameColour(a.colour, b.colour);
}

void paintStrokes(const PdfPage* page, cairo_t* cr, const StrokeBatch& batch)
{
    for (const PageSegment& segment : batch.segments) {
        const PagePoint from = onGrid(page, segment.from);
        const PagePoint to = onGrid(page, segment.to);
        cairo_move_to(cr, from.x, from.y);
        cairo_line_to(cr, to.x, to.y);
    }
    std::size_t first = 0;
    for (const std::size_t end : batch.polylineEnds) {
        const PagePoint start = onGrid(page, batch.polylinePoints[first]);
        cairo_move_to(cr, start.x, start.y);
        for (std::size_t i = first + 1; i < end; ++i) {
            const PagePoint point = onGrid(page, batch.polylinePoints[i]);
            cairo_line_to(cr, point.x, point.y);
        }
        first = end;
    }
    for (std::size_t i = 0; i < batch.circleCentres.size(); ++i) {
        const PagePoint centre = onGrid(page, batch.circleCentres[i]);
        cairo_new_sub_path(cr);
        cairo_arc(cr, centre.x, centre.y, onGrid(page, batch.circleRadii[i]), 0, 2 * M_PI);
    }
    setStroke(cr, batch.style);
    cairo_set_line_join(cr, batch.polylineEnds.empty() ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// Paints what the batches hold and empties them.
void paintHeld(PdfPage* page)
{
    if (!page->holding)
        return;
    cairo_t* cr = page->cr;
    for (const StrokeBatch& batch : page->strokes)
        paintStrokes(page, cr, batch);
    for (const TextBatch& batch : page->texts) {
        cairo_set_font_size(cr, batch.size);
        setColour(cr, page->colour);
        cairo_show_glyphs(cr, batch.glyphs.data(), static_cast<int>(batch.glyphs.size()));
    }
    page->strokes.clear();
    page->texts.clear();
    page->heldItems = 0;
    page->holding = false;
}

// Makes room for a mark of this colour: what is held in another colour is
// painted first.
void holdColour(PdfPage* page, const PrintColour& colour)
{
    if (page->holding && (!sameColour(page->colour, colour) || page->heldItems >= batchLimit))
        paintHeld(page);
    page->holding = true;
    page->colour = colour;
    ++page->heldItems;
}

StrokeBatch& strokeBatch(PdfPage* page, const StrokeStyle& style)
{
    holdColour(page, style.colour);
    for (StrokeBatch& batch : page->strokes) {
        if (sameStroke(batch.style, style))
            return batch;
    }
    page->strokes.push_back({});
    page->strokes.back().style = style;
    return page->strokes.back();
}

void fillRectangle(PdfPage* page, const PageRect* area, const PrintColour* colour)
{
    paintHeld(page);
    setColour(page->cr, *colour);
    gridRectangle(page, page->cr, *area);
    cairo_fill(page->cr);
}

void fillPolygon(PdfPage* page, const PagePoint* points, std::size_t count, const PrintColour* colour)
{
    paintHeld(page);
    setColour(page->cr, *colour);
    for (std::size_t i = 0; i < count; ++i) {
        const PagePoint point = onGrid(page, points[i]);
        cairo_line_to(page->cr, point.x, point.y); // the first a move: no current point yet
    }
    cairo_close_path(page->cr);
    cairo_fill(page->cr);
}

void strokeSegments(PdfPage* page, const PageSegment* segments, std::size_t count, const StrokeStyle* style)
{
    StrokeBatch& batch = strokeBatch(page, *style);
    batch.segments.insert(batch.segments.end(), segments, segments + count);
}

void strokePolyline(PdfPage* page, const PagePoint* points, std::size_t count, const StrokeStyle* style)
{
    if (count < 2)
        return;
    StrokeBatch& batch = strokeBatch(page, *style);
    batch.polylinePoints.insert(batch.polylinePoints.end(), points, points + count);
    batch.polylineEnds.push_back(batch.polylinePoints.size());
}

void strokeCircle(PdfPage* page, const PagePoint* centre, double radius, const StrokeStyle* style)
{
    StrokeBatch& batch = strokeBatch(page, *style);
    batch.circleCentres.push_back(*centre);
    batch.circleRadii.push_back(radius);
}

void drawText(PdfPage* page, const PagePoint* at, const char* utf8, std::size_t length, const TextStyle* style)
{
    cairo_t* cr = page->cr;
    cairo_set_font_size(cr, style->size);
    if (style->turn != TextTurn::None) {
        paintHeld(page);
        cairo_save(cr);
        setColour(cr, style->colour);
        cairo_translate(cr, at->x, at->y);
        cairo_rotate(cr, -M_PI / 2);
        at = nullptr;
    }
    const PagePoint origin = at ? *at : PagePoint{};
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    if (cairo_scaled_font_text_to_glyphs(font, origin.x, origin.y, utf8, static_cast<int>(length), &glyphs, &count,
            nullptr, nullptr, nullptr)
        != CAIRO_STATUS_SUCCESS) {
        if (!at)
            cairo_restore(cr);
        return;
    }
    if (style->anchor != TextAnchor::Start && count > 0) {
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(font, glyphs, count, &extents);
        const double shift = style->anchor == TextAnchor::Middle ? -extents.x_advance / 2 : -extents.x_advance;
        for (int i = 0; i < count; ++i)
            glyphs[i].x += shift;
    }
    if (!at) {
        cairo_show_glyphs(cr, glyphs, count);
        cairo_restore(cr);
    } else {
        holdColour(page, style->colour);
        auto batch = page->texts.begin();
        while (batch != page->texts.end() && batch->size != style->size)
            ++batch;
        if (batch == page->texts.end()) {
            page->texts.push_back({style->size, {}});
            batch = page->texts.end() - 1;
        }
        batch->glyphs.insert(batch->glyphs.end(), glyphs, glyphs + count);
    }
    cairo_glyph_free(glyphs);
}

struct PngBytes {
    const unsigned char* data;
    std::size_t left;
};

cairo_status_t readPngBytes(void* closure, unsigned char* data, unsigned int length)
{
    auto* bytes = static_cast<PngBytes*>(closure);
    if (length > bytes->left)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, bytes->data, length);
    bytes->data += length;
    bytes->left -= length;
    return CAIRO_STATUS_SUCCESS;
}

void drawImage(PdfPage* page, const PageRect* area, const unsigned char* png, std::size_t size)
{
    paintHeld(page);
    PngBytes bytes{png, size};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(readPngBytes, &bytes);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        page->badImage = true;
        cairo_surface_destroy(image);
        return;
    }
    const int columns = cairo_image_surface_get_width(image);
    const int rows = cairo_image_surface_get_height(image);
    if (columns > 0 && rows > 0 && area->width > 0 && area->height > 0) {
        cairo_t* cr = page->cr;
        cairo_save(cr);
        cairo_rectangle(cr, area->left, area->top, area->width, area->height);
        cairo_clip(cr);
        cairo_translate(cr, area->left, area->top);
        cairo_scale(cr, area->width / columns, area->height / rows);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), page->raster ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_surface_destroy(image);
}

void beginClip(PdfPage* page, const PageRect* area)
{
    paintHeld(page);
    cairo_save(page->cr);
    gridRectangle(page, page->cr, *area);
    cairo_clip(page->cr);
}

void endClip(PdfPage* page)
{
    paintHeld(page);
    cairo_restore(page->cr);
}

int finish(PdfPage* page, char* problem, std::size_t problemSize)
{
    paintHeld(page);
    cairo_show_page(page->cr);
    cairo_status_t status = cairo_status(page->cr);
    cairo_destroy(page->cr);
    page->cr = nullptr;
    if (page->raster) {
        // Nothing is written for a page that already failed.
        cairo_surface_flush(page->surface);
        if (status == CAIRO_STATUS_SUCCESS && !page->outOfMemory && !page->badImage)
            status = cairo_surface_write_to_png_stream(page->surface, writePngBytes, page);
    }
    cairo_surface_finish(page->surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(page->surface);
    const bool writeFailed = page->writeFailed;
    const bool outOfMemory = page->outOfMemory;
    const bool badImage = page->badImage;
    freePage(page);
    if (writeFailed)
        return static_cast<int>(PdfStatus::WriteFailed);
    if (outOfMemory) {
        if (problem && problemSize > 0)
            std::snprintf(problem, problemSize, "memória insuficiente");
        return static_cast<int>(PdfStatus::Failed);
    }
    if (badImage) {
        if (problem && problemSize > 0)
            std::snprintf(problem, problemSize, "uma imagem da figura não pôde ser lida");
        return static_cast<int>(PdfStatus::Failed);
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        if (problem && problemSize > 0)
            std::snprintf(problem, problemSize, "cairo: %s", cairo_status_to_string(status));
        return static_cast<int>(PdfStatus::Failed);
    }
    return static_cast<int>(PdfStatus::Written);
}

// Destroying an unfinished surface completes the file; with writeFailed set
// first, none of it reaches the program.
void discard(PdfPage* page)
{
    page->writeFailed = true;
    freePage(page);
}

// The table's entries: nothing thrown inside (a batch that cannot grow)
// leaves the module; it fails the page instead.
template <auto Operation>
struct Guarded;
template <typename... Arguments, void (*Operation)(PdfPage*, Arguments...)>
struct Guarded<Operation> {
    static void call(PdfPage* page, Arguments... arguments) noexcept
    {
        try {
            Operation(page, arguments...);
        } catch (...) {
            page->outOfMemory = true;
        }
    }
};

constexpr PdfModuleTable table{
    open,
    Guarded<fillRectangle>::call,
    Guarded<strokeSegments>::call,
    Guarded<strokePolyline>::call,
    Guarded<strokeCircle>::call,
    Guarded<drawText>::call,
    Guarded<beginClip>::call,
    Guarded<endClip>::call,
    finish,
    discard,
    Guarded<drawImage>::call,
    openRaster,
    Guarded<fillPolygon>::call,
};

} // namespace
} // namespace hysgraf

// The entry point of every module (driver/ModuleLoader.h): 0 and the table
// filled only for exactly this version and table size.
extern "C" __attribute__((visibility("default"))) int hysgrafModuleEntry(
    std::uint32_t version, void* table, std::size_t tableSize)
{
    if (version != hysgraf::pdfModuleVersion || tableSize != sizeof(hysgraf::PdfModuleTable) || table == nullptr)
        return 1;
    *static_cast<hysgraf::PdfModuleTable*>(table) = hysgraf::table;
    return 0;
}
