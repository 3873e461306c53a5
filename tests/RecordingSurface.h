#pragma once
// What a print figure asked of its surface, kept for the tests to look at.
//
//     test::RecordingSurface surface;
//     drawPrintFigure(diagram, surface);
//     const auto* name = surface.find("Basalto", 2.3);   // the text, at that size
//
// Texts with their place and style, filled rectangles, straight segments
// (guides, bars, the frame, ticks), polylines (curves, the legend's
// samples), the rings' centres, how deep the clips stand and whether the
// figure finished.

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "print/PrintSurface.h"

namespace hysgraf::test {

class RecordingSurface : public PrintSurface {
public:
    struct Text {
        PagePoint at;
        std::string text;
        TextStyle style;
    };
    std::vector<Text> texts;
    std::vector<PageRect> fills;
    std::vector<PageSegment> segments;
    std::vector<std::vector<PagePoint>> polylines;
    std::vector<PagePoint> circles;
    int clipDepth = 0;
    bool finished = false;

    void fillRectangle(const PageRect& area, PrintColour) override { fills.push_back(area); }
    void strokeSegments(std::span<const PageSegment> drawn, const StrokeStyle&) override
    {
        segments.insert(segments.end(), drawn.begin(), drawn.end());
    }
    void strokePolyline(std::span<const PagePoint> points, const StrokeStyle&) override
    {
        polylines.emplace_back(points.begin(), points.end());
    }
    void strokeCircle(PagePoint centre, double, const StrokeStyle&) override { circles.push_back(centre); }
    void drawText(PagePoint at, std::string_view utf8, const TextStyle& style) override
    {
        texts.push_back({at, std::string(utf8), style});
    }
    void beginClip(const PageRect&) override { ++clipDepth; }
    void endClip() override { --clipDepth; }
    void finish() override { finished = true; }

    // The first text drawn as `text` (at `size`, where one is given).
    const Text* find(std::string_view text) const
    {
        for (const Text& t : texts)
            if (t.text == text)
                return &t;
        return nullptr;
    }
    const Text* find(std::string_view text, double size) const
    {
        for (const Text& t : texts)
            if (t.text == text && t.style.size == size)
                return &t;
        return nullptr;
    }
    // The texts drawn at `size`.
    std::size_t count(double size) const
    {
        return static_cast<std::size_t>(
            std::count_if(texts.begin(), texts.end(), [&](const Text& t) { return t.style.size == size; }));
    }
    // The polylines as their segments.
    std::vector<PageSegment> polylineSegments() const
    {
        std::vector<PageSegment> result;
        for (const std::vector<PagePoint>& line : polylines)
            for (std::size_t i = 1; i < line.size(); ++i)
                result.push_back({line[i - 1], line[i]});
        return result;
    }
};

} // namespace hysgraf::test
