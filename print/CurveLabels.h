#pragma once
// CurveLabels: where a curve's own label goes ("25 nm" by the 25 nm curve),
// so that a reader cannot take it for the label of the curve beside it.
// Pure page geometry in mm; it draws nothing.
//
//     std::vector<CurveOnPage> curves;              // every curve drawn, labelled or not
//     curves.push_back({pagePoints, lastInside});   // lastInside: its last point in the window
//     ...
//     if (const std::optional<PageRect> box = curveLabelBox(curves, i, width, height, placer, plot))
//         draw(label, *box), placer.addObstacle(*box);
//
// The label tries spots beside its curve, first at the curve's last point
// in the window, then nudged back along the curve a millimetre at a time,
// each at a few distances from it; the nearer the end and the closer to
// the curve, the better. A spot is taken when the box is free in the
// placer (inside its area, off every obstacle and label placed before, and
// crossed by no line; where no spot keeps off the guide lines, crossed by
// no curve) and belongs to its own curve beyond doubt: every other curve
// lies at least one and a half times as far from the box as its own, and
// a millimetre farther. Where no spot is taken the label is left out:
// beside the wrong curve it would say something false, while the curves'
// legend still names the kind of curve.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "print/LabelPlacement.h"
#include "print/PrintSurface.h"

namespace hysgraf {

struct CurveOnPage {
    std::vector<PagePoint> points; // in the curve's order
    // The index of its last point inside the window; none when no point is.
    std::optional<std::size_t> lastInside;
};

// The parts of the polyline inside the area.
std::vector<PageSegment> segmentsInside(std::span<const PagePoint> points, const PageRect& area);
// The least distance between the box and the segment: 0 where they meet.
double distanceToBox(const PageSegment& segment, const PageRect& box);

// The box of curve `own`'s label, or none when it is left out; only the
// curves' parts inside visibleArea (the plot) count as near or far.
std::optional<PageRect> curveLabelBox(std::span<const CurveOnPage> curves, std::size_t own, double width,
    double height, const LabelPlacer& placer, const PageRect& visibleArea);

} // namespace hysgraf
