// hysgraf-pdf.so: the print figure's page as a PDF file, drawn with cairo.
//
// Text goes through cairo's own text API in "DejaVu Sans", which cairo
// embeds as a subset with its Unicode map, so that PDF readers (and
// pdftotext) find every name. Nothing here throws: a failure is cairo's
// sticky status, reported by finish().
#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "print/PdfModule.h"

namespace hysgraf {

struct PdfPage {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PdfWrite write = nullptr;
    void* closure = nullptr;
    bool writeFailed = false;
};

namespace {

constexpr double pointsPerMillimetre = 72.0 / 25.4;

cairo_status_t writeBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* page = static_cast<PdfPage*>(closure);
    if (page->writeFailed || !page->write(page->closure, data, length)) {
        page->writeFailed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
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

PdfPage* open(double width, double height, PdfWrite write, void* closure)
{
    auto* page = new (std::nothrow) PdfPage;
    if (!page)
        return nullptr;
    page->write = write;
    page->closure = closure;
    page->surface = cairo_pdf_surface_create_for_stream(
        writeBytes, page, width * pointsPerMillimetre, height * pointsPerMillimetre);
    page->cr = cairo_create(page->surface);
    cairo_scale(page->cr, pointsPerMillimetre, pointsPerMillimetre);
    cairo_select_font_face(page->cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_line_cap(page->cr, CAIRO_LINE_CAP_BUTT);
    return page;
}

void fillRectangle(PdfPage* page, const PageRect* area, const PrintColour* colour)
{
    setColour(page->cr, *colour);
    cairo_rectangle(page->cr, area->left, area->top, area->width, area->height);
    cairo_fill(page->cr);
}

void strokeSegments(PdfPage* page, const PageSegment* segments, std::size_t count, const StrokeStyle* style)
{
    cairo_t* cr = page->cr;
    for (std::size_t i = 0; i < count; ++i) {
        cairo_move_to(cr, segments[i].from.x, segments[i].from.y);
        cairo_line_to(cr, segments[i].to.x, segments[i].to.y);
    }
    setStroke(cr, *style);
    cairo_stroke(cr);
}

void strokePolyline(PdfPage* page, const PagePoint* points, std::size_t count, const StrokeStyle* style)
{
    if (count < 2)
        return;
    cairo_t* cr = page->cr;
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t i = 1; i < count; ++i)
        cairo_line_to(cr, points[i].x, points[i].y);
    setStroke(cr, *style);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
}

void strokeCircle(PdfPage* page, const PagePoint* centre, double radius, const StrokeStyle* style)
{
    cairo_t* cr = page->cr;
    cairo_new_sub_path(cr);
    cairo_arc(cr, centre->x, centre->y, radius, 0, 2 * M_PI);
    setStroke(cr, *style);
    cairo_stroke(cr);
}

void drawText(PdfPage* page, const PagePoint* at, const char* utf8, std::size_t length, const TextStyle* style)
{
    cairo_t* cr = page->cr;
    // cairo takes NUL-terminated text; the program's texts hold no NUL.
    char small[256];
    char* text = length < sizeof small ? small : new (std::nothrow) char[length + 1];
    if (!text)
        return;
    std::memcpy(text, utf8, length);
    text[length] = '\0';

    cairo_save(cr);
    cairo_set_font_size(cr, style->size);
    setColour(cr, style->colour);
    cairo_translate(cr, at->x, at->y);
    if (style->turn == TextTurn::QuarterLeft)
        cairo_rotate(cr, -M_PI / 2);
    double shift = 0;
    if (style->anchor != TextAnchor::Start) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text, &extents);
        shift = style->anchor == TextAnchor::Middle ? -extents.x_advance / 2 : -extents.x_advance;
    }
    cairo_move_to(cr, shift, 0);
    cairo_show_text(cr, text);
    cairo_restore(cr);
    if (text != small)
        delete[] text;
}

void beginClip(PdfPage* page, const PageRect* area)
{
    cairo_save(page->cr);
    cairo_rectangle(page->cr, area->left, area->top, area->width, area->height);
    cairo_clip(page->cr);
}

void endClip(PdfPage* page) { cairo_restore(page->cr); }

int finish(PdfPage* page, char* problem, std::size_t problemSize)
{
    cairo_show_page(page->cr);
    cairo_status_t status = cairo_status(page->cr);
    cairo_destroy(page->cr);
    page->cr = nullptr;
    cairo_surface_finish(page->surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(page->surface);
    const bool writeFailed = page->writeFailed;
    freePage(page);
    if (writeFailed)
        return static_cast<int>(PdfStatus::WriteFailed);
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

constexpr PdfModuleTable table{
    pdfModuleVersion,
    sizeof(PdfModuleTable),
    open,
    fillRectangle,
    strokeSegments,
    strokePolyline,
    strokeCircle,
    drawText,
    beginClip,
    endClip,
    finish,
    discard,
};

} // namespace
} // namespace hysgraf

extern "C" __attribute__((visibility("default"))) const hysgraf::PdfModuleTable* hysgrafPdfModule(
    std::uint32_t version, std::size_t tableSize)
{
    if (version != hysgraf::pdfModuleVersion || tableSize != sizeof(hysgraf::PdfModuleTable))
        return nullptr;
    return &hysgraf::table;
}
