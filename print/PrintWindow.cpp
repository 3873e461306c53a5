// The print figure's window: the ranges asked for, and elsewhere the
// screen's window padded where a mark would touch the frame.
#include <algorithm>
#include <cmath>

#include "print/PrintFigure.h"

namespace hysgraf {
namespace {

// A mark whose outer edge comes nearer the frame than this, mm, or crosses
// it, lies on the frame.
constexpr double frameClearance = 0.6;
// The share of the range added beyond an edge that a mark touches.
constexpr double padShare = 0.04;
// The ring (or the open ring of a loop of poor quality) with its stroke,
// and the end caps' half length with theirs, as PrintFigure.cpp draws
// them: the reach of a mark beyond its centre and its bars' ends, mm.
constexpr double ringReach = 0.7 + 0.125;
constexpr double openRingReach = 1.8 + 0.125;
constexpr double capReach = 0.5 + 0.09;

struct EdgesTouched {
    bool left = false;
    bool right = false;
    bool bottom = false;
    bool top = false;
};

// Marks of either form (SampleMark, DataMark): the same bounds and centre.
template <typename Diagram, typename MarkAt>
EdgesTouched edgesTouched(const Diagram& diagram, const PageRect& plot, std::size_t count, MarkAt markAt)
{
    EdgesTouched touched;
    const PlotExtents& w = diagram.window;
    for (std::size_t index = 0; index < count; ++index) {
        const auto mark = markAt(index);
        if (!(mark.xMid >= w.xMin && mark.xMid <= w.xMax && mark.yMid >= w.yMin && mark.yMid <= w.yMax))
            continue;
        const PagePoint centre = pagePosition(diagram, plot, mark.xMid, mark.yMid);
        const double ring = mark.openRing ? openRingReach : ringReach;
        // A bar's end stands in the window or on its edge, never far off it.
        const double left = std::min(centre.x - ring, pagePosition(diagram, plot, std::max(mark.xLow, w.xMin), mark.yMid).x);
        const double right = std::max(centre.x + ring, pagePosition(diagram, plot, std::min(mark.xHigh, w.xMax), mark.yMid).x);
        const double top = std::min(centre.y - ring, pagePosition(diagram, plot, mark.xMid, std::min(mark.yHigh, w.yMax)).y);
        const double bottom = std::max(centre.y + ring, pagePosition(diagram, plot, mark.xMid, std::max(mark.yLow, w.yMin)).y);
        const bool xBars = mark.xLow != mark.xHigh;
        const bool yBars = mark.yLow != mark.yHigh;
        // The caps stand across the bars: a vertical bar's caps widen it.
        const double across = yBars ? capReach : 0;
        const double upDown = xBars ? capReach : 0;
        touched.left = touched.left || std::min(left, centre.x - across) < plot.left + frameClearance;
        touched.right = touched.right || std::max(right, centre.x + across) > plot.left + plot.width - frameClearance;
        touched.top = touched.top || std::min(top, centre.y - upDown) < plot.top + frameClearance;
        touched.bottom = touched.bottom || std::max(bottom, centre.y + upDown) > plot.top + plot.height - frameClearance;
    }
    return touched;
}

// On a linear axis a padded edge goes out to the next multiple of a round
// unit, the power of ten below the padding.
float roundedOut(double value, double padding, double direction)
{
    const double unit = std::pow(10.0, std::floor(std::log10(padding)));
    return static_cast<float>(direction > 0 ? std::ceil(value / unit - 1e-9) * unit : std::floor(value / unit + 1e-9) * unit);
}

} // namespace

DayDiagram describePrintDiagram(const DayDiagram& screen, const SampleSet& samples, std::string_view dataFileName,
    const PrintLayout& layout)
{
    const PlotExtents& w = screen.window;
    const EdgesTouched touched = edgesTouched(screen, plotAreaOf(layout.page), screen.sampleCount(),
        [&](std::size_t index) { return screen.sample(index); });
    const bool logarithmic = screen.options.axes == AxisScale::Logarithmic;
    const auto padded = [&](float low, float high, bool lowTouched, bool highTouched) {
        const double padding = padShare * (double(high) - low);
        double newLow = low;
        double newHigh = high;
        if (lowTouched)
            newLow = logarithmic ? low - padding : roundedOut(low - padding, padding, -1);
        if (highTouched)
            newHigh = logarithmic ? high + padding : roundedOut(high + padding, padding, 1);
        // World units back to ratios.
        return logarithmic ? AxisRange{std::pow(10.0, newLow), std::pow(10.0, newHigh)} : AxisRange{newLow, newHigh};
    };
    const AxisRange x = layout.xRange ? *layout.xRange : padded(w.xMin, w.xMax, touched.left, touched.right);
    const AxisRange y = layout.yRange ? *layout.yRange : padded(w.yMin, w.yMax, touched.bottom, touched.top);
    const bool untouched = !layout.xRange && !layout.yRange && !touched.left && !touched.right && !touched.bottom && !touched.top;
    if (untouched)
        return screen;
    DiagramOptions options = screen.options;
    options.ratioWindow = PlotExtents{static_cast<float>(x.low), static_cast<float>(x.high), static_cast<float>(y.low),
        static_cast<float>(y.high)};
    DayDiagram diagram = describeDayDiagram(samples, dataFileName, options);
    diagram.openRings = screen.openRings;
    return diagram;
}

Figure describePrintFigure(const Figure& screen, const SampleSet& samples, std::string_view dataFileName,
    const DiagramOptions& screenOptions, const PrintLayout& layout)
{
    const PlotExtents& w = screen.window;
    const EdgesTouched touched = edgesTouched(screen, plotAreaOf(layout.page), screen.markCount(),
        [&](std::size_t index) { return screen.mark(index); });
    // Only the x axis of these kinds is ever logarithmic.
    const bool logarithmic = screen.x.scale == AxisScale::Logarithmic;
    const auto padded = [&](float low, float high, bool lowTouched, bool highTouched, bool logAxis) {
        const double padding = padShare * (double(high) - low);
        double newLow = low;
        double newHigh = high;
        if (lowTouched)
            newLow = logAxis ? low - padding : roundedOut(low - padding, padding, -1);
        if (highTouched)
            newHigh = logAxis ? high + padding : roundedOut(high + padding, padding, 1);
        return logAxis ? AxisRange{std::pow(10.0, newLow), std::pow(10.0, newHigh)} : AxisRange{newLow, newHigh};
    };
    const AxisRange x = layout.xRange ? *layout.xRange : padded(w.xMin, w.xMax, touched.left, touched.right, logarithmic);
    const AxisRange y = layout.yRange ? *layout.yRange : padded(w.yMin, w.yMax, touched.bottom, touched.top, false);
    const bool untouched = !layout.xRange && !layout.yRange && !touched.left && !touched.right && !touched.bottom && !touched.top;
    DiagramOptions options = screenOptions;
    if (!untouched)
        options.ratioWindow = PlotExtents{static_cast<float>(x.low), static_cast<float>(x.high), static_cast<float>(y.low),
            static_cast<float>(y.high)};
    return describeFigure(screen.kind, samples, dataFileName, options);
}

} // namespace hysgraf
