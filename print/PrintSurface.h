#pragma once
// PrintSurface: what the print figure asks of a vector output (SVG, PDF).
//
// A page in millimetres, origin at the top left, y growing downward. The
// figure calls these in drawing order, each over what came before; a
// surface writes them as they come and keeps nothing of them, so a figure
// of a million samples costs a surface no more memory than one of ten.
//
//     surface.fillRectangle({20, 10, 130, 90}, lightGrey);
//     surface.strokeSegments(segments, {0.2, black, LineDash::Solid});
//     surface.strokeCircle({46.2, 60.3}, 0.7, {0.25, black, LineDash::Solid});
//     surface.drawText({46.2, 58.9}, "Basalto 1", {2.3, black, TextAnchor::Start, TextTurn::None});
//     surface.finish();                    // the file is complete
//
// Text is UTF-8 without control characters (printableName), set in DejaVu
// Sans (or a sans-serif stand-in); `at` is the start of the baseline for
// TextAnchor::Start, its middle or its end for the others. A surface that
// fails raises FatalError, at the latest from finish().

#include <cstdint>
#include <span>
#include <string_view>

namespace hysgraf {

// The size of a surface's page, fixed when the surface is made.
struct PageSize {
    double width = 0; // mm
    double height = 0;
};
// The Day diagram's print figure (print/PrintFigure.h).
inline constexpr PageSize printPageSize{160, 120};

struct PrintColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

struct PagePoint {
    double x = 0;
    double y = 0;
};

struct PageSegment {
    PagePoint from;
    PagePoint to;
};

struct PageRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

enum class LineDash { Solid, Dashed, Dotted };

struct StrokeStyle {
    double width = 0.2; // mm
    PrintColour colour;
    LineDash dash = LineDash::Solid;
};

enum class TextAnchor { Start, Middle, End };
enum class TextTurn { None, QuarterLeft }; // QuarterLeft: reads upward

struct TextStyle {
    double size = 3; // mm, the em
    PrintColour colour;
    TextAnchor anchor = TextAnchor::Start;
    TextTurn turn = TextTurn::None;
};

class PrintSurface {
public:
    virtual ~PrintSurface() = default;

    virtual void fillRectangle(const PageRect& area, PrintColour colour) = 0;
    // Separate straight segments, stroked alike.
    virtual void strokeSegments(std::span<const PageSegment> segments, const StrokeStyle& style) = 0;
    // One connected line through the points.
    virtual void strokePolyline(std::span<const PagePoint> points, const StrokeStyle& style) = 0;
    virtual void strokeCircle(PagePoint centre, double radius, const StrokeStyle& style) = 0;
    virtual void drawText(PagePoint at, std::string_view utf8, const TextStyle& style) = 0;
    // A closed polygon filled in one colour (a group's marker). A surface
    // without fills strokes its outline instead.
    virtual void fillPolygon(std::span<const PagePoint> points, PrintColour colour)
    {
        if (points.size() < 2)
            return;
        strokePolyline(points, {0.1, colour, LineDash::Solid});
        const PagePoint closing[] = {points.back(), points.front()};
        strokePolyline(closing, {0.1, colour, LineDash::Solid});
    }
    // A PNG image (its bytes) stretched over the area. A surface that
    // holds no images leaves the area as it is.
    virtual void drawImage(const PageRect& area, std::span<const unsigned char> png)
    {
        static_cast<void>(area);
        static_cast<void>(png);
    }
    // What is drawn between these two shows only inside the area.
    virtual void beginClip(const PageRect& area) = 0;
    virtual void endClip() = 0;
    // Completes the page and the file.
    virtual void finish() = 0;
};

// The four sides of `area`, clockwise from its top left corner, as one
// call of strokeSegments.
inline void strokeRectangle(PrintSurface& surface, const PageRect& area, const StrokeStyle& style)
{
    const double right = area.left + area.width;
    const double bottom = area.top + area.height;
    const PageSegment sides[] = {
        {{area.left, area.top}, {right, area.top}},
        {{right, area.top}, {right, bottom}},
        {{right, bottom}, {area.left, bottom}},
        {{area.left, bottom}, {area.left, area.top}},
    };
    surface.strokeSegments(sides, style);
}

// Where a surface's bytes go: a file, a pipe, a string in a test. write()
// raises FatalError when the bytes cannot be written.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

} // namespace hysgraf
