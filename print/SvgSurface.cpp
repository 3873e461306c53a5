// SVG 1.1 written element by element.
#include "print/SvgSurface.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace hysgraf {
namespace {

// Bytes gathered before the sink is written to, so that the many short pieces of an element do not
// each cost a write.
constexpr std::size_t bufferSize = 64 * 1024;

} // namespace

SvgSurface::SvgSurface(ByteSink& sink, PageSize page)
    : sink_(sink)
{
    // The extra 4096 bytes take the piece that crosses the limit, which is added before the flush,
    // without the buffer growing for short pieces.
    buffer_.reserve(bufferSize + 4096);
    // Width and height are given in mm and the viewBox repeats the same numbers, so one user unit
    // is one millimetre and later coordinates, stroke widths and font sizes need no conversion.
    put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"");
    putNumber(page.width);
    put("mm\" height=\"");
    putNumber(page.height);
    put("mm\" viewBox=\"0 0 ");
    putNumber(page.width);
    put(" ");
    putNumber(page.height);
    put("\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" xml:space=\"preserve\">\n");
}

void SvgSurface::put(std::string_view text)
{
    buffer_ += text;
    if (buffer_.size() >= bufferSize)
        flush();
}

void SvgSurface::flush()
{
    if (!buffer_.empty())
        sink_.write(buffer_);
    buffer_.clear();
}

// Millimetres to a hundredth, the shortest form: "12.5", "3", "-0.07".
// Formed from the whole number of hundredths (rounded half to even), which
// is exact and several times faster than formatting the double.
void SvgSurface::putNumber(double value)
{
    // The figure keeps every position within 10 m of the page.
    const double hundredths = std::nearbyint(std::clamp(value, -1e9, 1e9) * 100);
    // The clamp bounds this at 1e11, well within long long. A value such as -0.004 rounds to zero
    // here and is written "0", without a sign.
    auto whole = static_cast<long long>(hundredths);
    char text[32];
    char* end = text;
    if (whole < 0) {
        *end++ = '-';
        whole = -whole;
    }
    end = std::to_chars(end, text + sizeof text, whole / 100).ptr;
    // 12.5 arrives as 1250 hundredths: 12 is written, the fraction 50 gives ".5" and its trailing
    // zero is dropped. A fraction of 7 gives ".07", as the tens digit is written even when zero.
    const int fraction = static_cast<int>(whole % 100);
    if (fraction != 0) {
        *end++ = '.';
        *end++ = static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0)
            *end++ = static_cast<char>('0' + fraction % 10);
    }
    put(std::string_view(text, static_cast<std::size_t>(end - text)));
}

void SvgSurface::putPoints(std::span<const PagePoint> points)
{
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            put(" ");
        putNumber(points[i].x);
        put(",");
        putNumber(points[i].y);
    }
}

// Two hex digits a channel, high four bits first: {0, 102, 204} becomes #0066cc.
void SvgSurface::putColour(PrintColour colour)
{
    constexpr char digits[] = "0123456789abcdef";
    const char text[] = {'#', digits[colour.red >> 4], digits[colour.red & 15], digits[colour.green >> 4],
        digits[colour.green & 15], digits[colour.blue >> 4], digits[colour.blue & 15]};
    put(std::string_view(text, sizeof text));
}

// Adds attributes to an element the caller has left open. SVG fills shapes with black by default,
// so without fill="none" a curve would be drawn as a black area.
void SvgSurface::putStroke(const StrokeStyle& style)
{
    put(" fill=\"none\" stroke=\"");
    putColour(style.colour);
    put("\" stroke-width=\"");
    putNumber(style.width);
    put("\"");
    switch (style.dash) {
    case LineDash::Solid: break;
    case LineDash::Dashed: put(" stroke-dasharray=\"1.5 1\""); break;
    case LineDash::Dotted: put(" stroke-dasharray=\"0.3 0.6\""); break;
    }
}

// `plain` is where the text not yet written begins; it goes out in one piece when a special
// character comes or the text ends. "a<b" is written as "a", "&lt;", "b".
void SvgSurface::putEscaped(std::string_view text)
{
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view entity;
        switch (text[i]) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        // Continues the for loop, past the writes below, so an ordinary character just lengthens
        // the pending run.
        default: continue;
        }
        put(text.substr(plain, i - plain));
        put(entity);
        plain = i + 1;
    }
    put(text.substr(plain));
}

// "<rect x=.. y=.. width=.. height=..", the element left open for its
// other attributes.
void SvgSurface::putRectangle(const PageRect& area) { putPlacedElement("rect", area); }

// The closing "/>" is left to the caller, which may add attributes first.
void SvgSurface::putPlacedElement(std::string_view element, const PageRect& area)
{
    put("<");
    put(element);
    put(" x=\"");
    putNumber(area.left);
    put("\" y=\"");
    putNumber(area.top);
    put("\" width=\"");
    putNumber(area.width);
    put("\" height=\"");
    putNumber(area.height);
    put("\"");
}

void SvgSurface::fillRectangle(const PageRect& area, PrintColour colour)
{
    putRectangle(area);
    put(" fill=\"");
    putColour(colour);
    put("\"/>\n");
}

// All segments share one path element, each starting with its own M, so the style is written once.
// Horizontal and vertical ones use H and V, which need a single coordinate.
void SvgSurface::strokeSegments(std::span<const PageSegment> segments, const StrokeStyle& style)
{
    if (segments.empty())
        return;
    put("<path d=\"");
    for (const PageSegment& segment : segments) {
        put("M");
        putNumber(segment.from.x);
        put(" ");
        putNumber(segment.from.y);
        if (segment.from.y == segment.to.y) {
            put("H");
            putNumber(segment.to.x);
        } else if (segment.from.x == segment.to.x) {
            put("V");
            putNumber(segment.to.y);
        } else {
            put("L");
            putNumber(segment.to.x);
            put(" ");
            putNumber(segment.to.y);
        }
    }
    put("\"");
    putStroke(style);
    put("/>\n");
}

void SvgSurface::strokePolyline(std::span<const PagePoint> points, const StrokeStyle& style)
{
    if (points.size() < 2)
        return;
    put("<polyline points=\"");
    putPoints(points);
    put("\"");
    putStroke(style);
    put(" stroke-linejoin=\"round\"/>\n");
}

void SvgSurface::fillPolygon(std::span<const PagePoint> points, PrintColour colour)
{
    if (points.size() < 3)
        return;
    put("<polygon points=\"");
    putPoints(points);
    put("\" fill=\"");
    putColour(colour);
    put("\"/>\n");
}

void SvgSurface::strokeCircle(PagePoint centre, double radius, const StrokeStyle& style)
{
    put("<circle cx=\"");
    putNumber(centre.x);
    put("\" cy=\"");
    putNumber(centre.y);
    put("\" r=\"");
    putNumber(radius);
    put("\"");
    putStroke(style);
    put("/>\n");
}

void SvgSurface::drawText(PagePoint at, std::string_view utf8, const TextStyle& style)
{
    put("<text x=\"");
    putNumber(at.x);
    put("\" y=\"");
    putNumber(at.y);
    put("\" font-size=\"");
    putNumber(style.size);
    put("\"");
    // Black is SVG's default fill for text, so it is left out.
    if (style.colour.red != 0 || style.colour.green != 0 || style.colour.blue != 0) {
        put(" fill=\"");
        putColour(style.colour);
        put("\"");
    }
    switch (style.anchor) {
    case TextAnchor::Start: break;
    case TextAnchor::Middle: put(" text-anchor=\"middle\""); break;
    case TextAnchor::End: put(" text-anchor=\"end\""); break;
    }
    // Turned about the text's own point, so the anchor still refers to `at`; the text then reads
    // upwards.
    if (style.turn == TextTurn::QuarterLeft) {
        put(" transform=\"rotate(-90 ");
        putNumber(at.x);
        put(" ");
        putNumber(at.y);
        put(")\"");
    }
    put(">");
    putEscaped(utf8);
    put("</text>\n");
}

// The PNG is embedded as base64, three bytes to four characters. Missing bytes at the end count as
// zero bits and their characters become '=': a last lone byte 0x4D gives "TQ==".
void SvgSurface::drawImage(const PageRect& area, std::span<const unsigned char> png)
{
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The xlink namespace is declared on the image itself because the root element does not
    // declare it.
    putPlacedElement("image", area);
    put(" preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
        " xlink:href=\"data:image/png;base64,");
    char quad[4];
    for (std::size_t i = 0; i < png.size(); i += 3) {
        const std::size_t left = png.size() - i;
        const unsigned value = static_cast<unsigned>(png[i]) << 16 | (left > 1 ? static_cast<unsigned>(png[i + 1]) << 8 : 0)
            | (left > 2 ? static_cast<unsigned>(png[i + 2]) : 0);
        quad[0] = alphabet[value >> 18 & 63];
        quad[1] = alphabet[value >> 12 & 63];
        quad[2] = left > 1 ? alphabet[value >> 6 & 63] : '=';
        quad[3] = left > 2 ? alphabet[value & 63] : '=';
        put(std::string_view(quad, 4));
    }
    put("\"/>\n");
}

// The counter gives every clip path its own id, as ids must be unique within an SVG document. The
// group opened here stays open, so each call needs a matching endClip() or the XML is not well
// formed.
void SvgSurface::beginClip(const PageRect& area)
{
    ++clips_;
    const std::string id = "clip" + std::to_string(clips_);
    put("<clipPath id=\"");
    put(id);
    put("\">");
    putRectangle(area);
    put("/></clipPath>\n<g clip-path=\"url(#");
    put(id);
    put(")\">\n");
}

void SvgSurface::endClip() { put("</g>\n"); }

// Must be the last call: it closes the root element and hands the sink what is still in the
// buffer, which is the entire page if the limit was not reached.
void SvgSurface::finish()
{
    put("</svg>\n");
    flush();
}

} // namespace hysgraf
