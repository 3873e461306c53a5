#include "print/CurveLabels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hysgraf {
namespace {

// How far apart the spots along the curve are, and the distances from it
// a box tries, nearest first.
constexpr double stepAlong = 1.0;
constexpr double offsets[] = {0.8, 1.5, 2.5};
// A millimetre along the curve weighs as much as this much farther off it.
constexpr double offsetWeight = 3.0;
// The least lead of the own curve over every other: each other curve one
// and a half times as far from the box, and a millimetre farther.
constexpr double nearerBy = 1.0;
constexpr double nearerTimes = 1.5;
// Far enough along any curve of a page.
constexpr std::size_t mostSpots = 400;

double distanceToPoint(PagePoint point, const PageSegment& segment)
{
    const double dx = segment.to.x - segment.from.x;
    const double dy = segment.to.y - segment.from.y;
    const double squared = dx * dx + dy * dy;
    double t = 0;
    if (squared > 0)
        t = std::clamp(((point.x - segment.from.x) * dx + (point.y - segment.from.y) * dy) / squared, 0.0, 1.0);
    return std::hypot(point.x - (segment.from.x + t * dx), point.y - (segment.from.y + t * dy));
}

double distanceOfPointToBox(PagePoint point, const PageRect& box)
{
    const double dx = std::max({box.left - point.x, 0.0, point.x - (box.left + box.width)});
    const double dy = std::max({box.top - point.y, 0.0, point.y - (box.top + box.height)});
    return std::hypot(dx, dy);
}

double distanceToCurve(std::span<const PageSegment> segments, const PageRect& box)
{
    double nearest = std::numeric_limits<double>::infinity();
    for (const PageSegment& segment : segments)
        nearest = std::min(nearest, distanceToBox(segment, box));
    return nearest;
}

// The spots along the curve from its last point in the window back to its
// first, stepAlong apart, with how far along each lies.
struct Spot {
    PagePoint at;
    double along = 0;
};

std::vector<Spot> spotsAlong(const CurveOnPage& curve, const PageRect& area)
{
    std::vector<Spot> spots;
    if (!curve.lastInside)
        return spots;
    const auto inside = [&](PagePoint p) {
        return p.x >= area.left && p.x <= area.left + area.width && p.y >= area.top && p.y <= area.top + area.height;
    };
    double along = 0;
    double next = 0; // how far along the next spot lies
    for (std::size_t i = *curve.lastInside + 1; i-- > 0 && spots.size() < mostSpots;) {
        const PagePoint to = curve.points[i];
        const PagePoint from = i + 1 <= *curve.lastInside ? curve.points[i + 1] : to;
        const double length = std::hypot(to.x - from.x, to.y - from.y);
        if (!std::isfinite(length))
            break;
        while (next <= along + length && spots.size() < mostSpots) {
            const double t = length > 0 ? (next - along) / length : 0;
            const PagePoint at{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)};
            if (inside(at))
                spots.push_back({at, next});
            next += stepAlong;
        }
        along += length;
    }
    return spots;
}

struct Candidate {
    PageRect box;
    double cost = 0;
};

} // namespace

std::vector<PageSegment> segmentsInside(std::span<const PagePoint> points, const PageRect& area)
{
    std::vector<PageSegment> inside;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (const std::optional<PageSegment> piece = clipSegment(points[i - 1], points[i], area))
            inside.push_back(*piece);
    return inside;
}

double distanceToBox(const PageSegment& segment, const PageRect& box)
{
    if (segmentMeetsBox(segment.from, segment.to, box))
        return 0;
    double nearest = std::min(distanceOfPointToBox(segment.from, box), distanceOfPointToBox(segment.to, box));
    const PagePoint corners[] = {{box.left, box.top}, {box.left + box.width, box.top}, {box.left, box.top + box.height},
        {box.left + box.width, box.top + box.height}};
    for (const PagePoint& corner : corners)
        nearest = std::min(nearest, distanceToPoint(corner, segment));
    return nearest;
}

std::optional<PageRect> curveLabelBox(std::span<const CurveOnPage> curves, std::size_t own, double width,
    double height, const LabelPlacer& placer, const PageRect& visibleArea)
{
    const std::vector<Spot> spots = spotsAlong(curves[own], visibleArea);
    if (spots.empty())
        return std::nullopt;
    std::vector<std::vector<PageSegment>> seen;
    seen.reserve(curves.size());
    for (const CurveOnPage& curve : curves)
        seen.push_back(segmentsInside(curve.points, visibleArea));

    // Right of and above the point first, where a label reads as the
    // curve's end; then left of and below it (every curve of a Day diagram
    // comes down from the upper left, so that side is clear of it); then
    // the other corners and sides.
    std::vector<Candidate> candidates;
    candidates.reserve(spots.size() * std::size(offsets) * 8);
    for (const Spot& spot : spots) {
        for (const double g : offsets) {
            const PagePoint a = spot.at;
            const PageRect boxes[] = {
                {a.x + g, a.y - g - height, width, height},
                {a.x - g - width, a.y + g, width, height},
                {a.x + g, a.y + g, width, height},
                {a.x - g - width, a.y - g - height, width, height},
                {a.x - width / 2, a.y - g - height, width, height},
                {a.x - width / 2, a.y + g, width, height},
                {a.x + g, a.y - height / 2, width, height},
                {a.x - g - width, a.y - height / 2, width, height},
            };
            const double cost = spot.along + offsetWeight * (g - offsets[0]);
            for (const PageRect& box : boxes)
                candidates.push_back({box, cost});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });

    const auto ownsBeyondDoubt = [&](const PageRect& box) {
        const double ownDistance = distanceToCurve(seen[own], box);
        for (std::size_t other = 0; other < seen.size(); ++other) {
            if (other == own)
                continue;
            const double otherDistance = distanceToCurve(seen[other], box);
            if (otherDistance < nearerTimes * ownDistance || otherDistance < ownDistance + nearerBy)
                return false;
        }
        return true;
    };
    for (const LinesKept lines : {LinesKept::All, LinesKept::Curves})
        for (const Candidate& candidate : candidates)
            if (placer.isFree(candidate.box, lines) && ownsBeyondDoubt(candidate.box))
                return candidate.box;
    return std::nullopt;
}

} // namespace hysgraf
