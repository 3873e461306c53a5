#pragma once
// SvgSurface: the print figure as an SVG 1.1 file.
//
//     SvgSurface svg(sink, printPageSize);   // writes the XML declaration and <svg>
//     drawPrintFigure(diagram, svg);         // elements as they come; </svg> at finish()
//
// The page is width x height millimetres with one user unit to the
// millimetre. Every text is a <text> element (names stay searchable and
// editable), in "DejaVu Sans" with the usual sans-serif stand-ins, with
// xml:space="preserve" so that blanks inside names stay. Output is
// streamed to the sink through a buffer of a few kilobytes: memory does
// not grow with the number of elements.

#include <string>

#include "print/PrintSurface.h"

namespace hysgraf {

class SvgSurface final : public PrintSurface {
public:
    SvgSurface(ByteSink& sink, PageSize page);

    void fillRectangle(const PageRect& area, PrintColour colour) override;
    void strokeSegments(std::span<const PageSegment> segments, const StrokeStyle& style) override;
    void strokePolyline(std::span<const PagePoint> points, const StrokeStyle& style) override;
    void strokeCircle(PagePoint centre, double radius, const StrokeStyle& style) override;
    void drawText(PagePoint at, std::string_view utf8, const TextStyle& style) override;
    void fillPolygon(std::span<const PagePoint> points, PrintColour colour) override;
    // An <image> whose href is the PNG as a base64 data URI.
    void drawImage(const PageRect& area, std::span<const unsigned char> png) override;
    void beginClip(const PageRect& area) override;
    void endClip() override;
    void finish() override;

private:
    void put(std::string_view text);
    void putNumber(double value);
    // "x,y x,y ...": the points of a polyline or a polygon.
    void putPoints(std::span<const PagePoint> points);
    void putColour(PrintColour colour);
    void putStroke(const StrokeStyle& style);
    void putEscaped(std::string_view text);
    void putRectangle(const PageRect& area);
    // "<NAME x=.. y=.. width=.. height=..", the element left open.
    void putPlacedElement(std::string_view element, const PageRect& area);
    void flush();

    ByteSink& sink_;
    std::string buffer_;
    int clips_ = 0;
};

} // namespace hysgraf
