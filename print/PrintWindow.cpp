// The print figure's window: the ranges asked for, and elsewhere the
// screen's window padded where a mark would touch the frame.
#include <algorithm>
#include <cmath>

#include "figure/AxisPadding.h"
#include "print/PrintFigure.h"

namespace hysgraf {
namespace {

// A mark whose outer edge comes nearer the frame than this, mm, or crosses
// it, lies on the frame.
constexpr double frameClearance = 0.6;
// The ring (or the open ring of a loop of poor quality) with its stroke,
// and the end caps' half length with theirs, as PrintFigure.cpp draws
// them: the reach of a mark beyond its centre and its bars' ends, mm.
constexpr double ringReach = 0.7 + 0.125;
constexpr double openRingReach = 1.8 + 0.125;
constexpr double capReach = 0.5 + 0.09;

// Marks of either form (SampleMark, DataMark): the same bounds and centre.
template <typename Diagram, typename MarkAt>
TouchedEdges edgesTouched(const Diagram& diagram, const PageRect& plot, std::size_t count, MarkAt markAt)
{
    TouchedEdges touched;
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

} // namespace

DayDiagram describePrintDiagram(const DayDiagram& screen, const SampleSet& samples, std::string_view dataFileName,
    const PrintLayout& layout)
{
    const PlotExtents& w = screen.window;
    const TouchedEdges touched = edgesTouched(screen, plotAreaOf(layout.page), screen.sampleCount(),
        [&](std::size_t index) { return screen.sample(index); });
    const bool logarithmic = screen.options.axes == AxisScale::Logarithmic;
    const auto padded = [&](float low, float high, bool lowTouched, bool highTouched) {
        const PaddedAxis axis = paddedAxis(low, high, lowTouched, highTouched, screen.options.axes);
        // World units back to ratios.
        return logarithmic ? AxisRange{std::pow(10.0, axis.low), std::pow(10.0, axis.high)} : AxisRange{axis.low, axis.high};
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

Figure describePrintFigure(const Figure& figure, const SampleSet& samples, std::string_view dataFileName,
    const DiagramOptions& options, const PrintLayout& layout)
{
    // The figure's window is the extent of its marks: padded here once, by
    // the rule of every surface (figure/AxisPadding.h).
    const PlotExtents& w = figure.window;
    const TouchedEdges touched = edgesTouched(figure, plotAreaOf(layout.page), figure.markCount(),
        [&](std::size_t index) { return figure.mark(index); });
    // Only the x axis of these kinds is ever logarithmic.
    const auto padded = [&](float low, float high, bool lowTouched, bool highTouched, AxisScale scale) {
        const PaddedAxis axis = paddedAxis(low, high, lowTouched, highTouched, scale);
        return scale == AxisScale::Logarithmic ? AxisRange{std::pow(10.0, axis.low), std::pow(10.0, axis.high)}
                                               : AxisRange{axis.low, axis.high};
    };
    const AxisRange x = layout.xRange ? *layout.xRange : padded(w.xMin, w.xMax, touched.left, touched.right, figure.x.scale);
    const AxisRange y = layout.yRange ? *layout.yRange : padded(w.yMin, w.yMax, touched.bottom, touched.top, AxisScale::Linear);
    if (!layout.xRange && !layout.yRange && !touched.any())
        return describeFigure(figure.kind, samples, dataFileName, options);
    DiagramOptions padding = options;
    padding.ratioWindow = PlotExtents{static_cast<float>(x.low), static_cast<float>(x.high), static_cast<float>(y.low),
        static_cast<float>(y.high)};
    return describeFigure(figure.kind, samples, dataFileName, padding);
}

} // namespace hysgraf
