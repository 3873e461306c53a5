#include "print/LabelPlacement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <utility>

namespace hysgraf {
namespace {

constexpr double cellSize = 4.0; // mm
// Rings of farther positions: distances from the mark's edge, mm, and how
// many positions each ring tries.
constexpr double farDistances[] = {2.5, 4.5, 7.0, 10.0};
constexpr int farPositions = 16;

// Liang and Barsky's clipping of a segment to a rectangle: the part from
// `enter` to `leave` (fractions of the segment) lies within it, if
// `enter` <= `leave`; `side` is the least distance inside a side that the
// segment runs parallel to (below 0: it runs outside that side; 0: along
// it).
struct ClipRange {
    double enter = 0;
    double leave = 1;
    double side = std::numeric_limits<double>::infinity();
};

ClipRange clipRange(PagePoint from, PagePoint to, const PageRect& area)
{
    ClipRange range;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {from.x - area.left, area.left + area.width - from.x, from.y - area.top,
        area.top + area.height - from.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            range.side = std::min(range.side, q[i]);
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            range.enter = std::max(range.enter, t);
        else
            range.leave = std::min(range.leave, t);
    }
    return range;
}

} // namespace

bool segmentMeetsBox(PagePoint from, PagePoint to, const PageRect& box)
{
    const ClipRange range = clipRange(from, to, box);
    return range.side > 0 && range.enter < range.leave;
}

std::optional<PageSegment> clipSegment(PagePoint from, PagePoint to, const PageRect& area)
{
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y))
        return std::nullopt;
    const ClipRange range = clipRange(from, to, area);
    if (range.side < 0 || !(range.enter <= range.leave))
        return std::nullopt;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    return PageSegment{{from.x + dx * range.enter, from.y + dy * range.enter},
        {from.x + dx * range.leave, from.y + dy * range.leave}};
}

bool boxesOverlap(const PageRect& a, const PageRect& b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;
}

LabelPlacer::LabelPlacer(const PageRect& area)
    : area_(area)
{
    columns_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(std::max(area.width, 0.0) / cellSize)));
    rows_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(std::max(area.height, 0.0) / cellSize)));
    cells_.resize(columns_ * rows_);
    lineCells_.resize(columns_ * rows_);
}

std::size_t LabelPlacer::columnOf(double x) const
{
    const double column = std::floor((x - area_.left) / cellSize);
    return static_cast<std::size_t>(std::clamp(column, 0.0, double(columns_ - 1)));
}

std::size_t LabelPlacer::rowOf(double y) const
{
    const double row = std::floor((y - area_.top) / cellSize);
    return static_cast<std::size_t>(std::clamp(row, 0.0, double(rows_ - 1)));
}

void LabelPlacer::insert(const PageRect& box)
{
    const std::size_t index = boxes_.size();
    boxes_.push_back(box);
    seen_.push_back(0);
    for (std::size_t row = rowOf(box.top); row <= rowOf(box.top + box.height); ++row)
        for (std::size_t column = columnOf(box.left); column <= columnOf(box.left + box.width); ++column)
            cells_[cellIndex(column, row)].push_back(index);
}

namespace {

// Beyond the area an obstacle meets no box that could be placed.
bool isKept(const PageRect& box, const PageRect& area)
{
    return box.width >= 0 && box.height >= 0 && boxesOverlap(box, area);
}

} // namespace

void LabelPlacer::addObstacle(const PageRect& box)
{
    if (!isKept(box, area_))
        return;
    insert(box);
}

template <typename Box> void LabelPlacer::forEachMarkBox(const MarkObstacle& mark, Box box) const
{
    const MarkSizes& s = markSizes_;
    const double reach = mark.openRing ? s.openRingReach : s.ringReach;
    const auto keep = [&](const PageRect& candidate) {
        if (isKept(candidate, area_))
            box(candidate);
    };
    keep({mark.centre.x - reach, mark.centre.y - reach, 2 * reach, 2 * reach});
    if (mark.xBars)
        for (const double x : mark.xEnds)
            keep({x - s.barWidth / 2, mark.centre.y - s.capReach, s.barWidth, 2 * s.capReach});
    if (mark.yBars)
        for (const double y : mark.yEnds)
            keep({mark.centre.x - s.capReach, y - s.barWidth / 2, 2 * s.capReach, s.barWidth});
}

template <typename Cell> void LabelPlacer::forEachMarkCell(const MarkObstacle& mark, Cell cell) const
{
    // Five boxes of a few cells each at most, most of them in one.
    std::size_t found[64];
    std::size_t foundCount = 0;
    forEachMarkBox(mark, [&](const PageRect& box) {
        for (std::size_t row = rowOf(box.top); row <= rowOf(box.top + box.height); ++row) {
            for (std::size_t column = columnOf(box.left); column <= columnOf(box.left + box.width); ++column) {
                const std::size_t index = cellIndex(column, row);
                if (std::find(found, found + foundCount, index) != found + foundCount)
                    continue;
                if (foundCount < std::size(found))
                    found[foundCount++] = index;
                cell(index);
            }
        }
    });
}

void LabelPlacer::setMarks(std::vector<MarkObstacle> marks, const MarkSizes& sizes)
{
    marks_ = std::move(marks);
    markSizes_ = sizes;
    markSeen_.assign(marks_.size(), 0);
    // Counted first, then filled: each cell's list exactly as long as it
    // needs to be, all of them in one array.
    const std::size_t cells = columns_ * rows_;
    markCellStart_.assign(cells + 1, 0);
    for (const MarkObstacle& mark : marks_)
        forEachMarkCell(mark, [&](std::size_t cell) { ++markCellStart_[cell + 1]; });
    for (std::size_t cell = 0; cell < cells; ++cell)
        markCellStart_[cell + 1] += markCellStart_[cell];
    markCellItems_.resize(markCellStart_[cells]);
    std::vector<std::uint32_t> next(markCellStart_.begin(), markCellStart_.end() - 1);
    for (std::size_t index = 0; index < marks_.size(); ++index)
        forEachMarkCell(marks_[index],
            [&](std::size_t cell) { markCellItems_[next[cell]++] = static_cast<std::uint32_t>(index); });
}

void LabelPlacer::addLine(PagePoint from, PagePoint to, LineKind kind)
{
    // Only the part within the area, so that a line far off the page costs
    // no cells.
    const std::optional<PageSegment> piece = clipSegment(from, to, area_);
    if (!piece)
        return;
    const PagePoint a = piece->from;
    const PagePoint b = piece->to;
    const std::size_t index = lines_.size();
    lines_.push_back({{a, b}, kind});
    lineSeen_.push_back(0);
    // Row by row, the columns of the piece within the row's band: a long
    // slanting line is in the cells it passes through, not in its bounds.
    const double top = std::min(a.y, b.y);
    const double bottom = std::max(a.y, b.y);
    for (std::size_t row = rowOf(top); row <= rowOf(bottom); ++row) {
        double low = std::min(a.x, b.x);
        double high = std::max(a.x, b.x);
        if (a.y != b.y) {
            const double bandTop = std::max(top, area_.top + cellSize * double(row));
            const double bandBottom = std::min(bottom, area_.top + cellSize * double(row + 1));
            const double x1 = a.x + (b.x - a.x) * (bandTop - a.y) / (b.y - a.y);
            const double x2 = a.x + (b.x - a.x) * (bandBottom - a.y) / (b.y - a.y);
            low = std::min(x1, x2);
            high = std::max(x1, x2);
        }
        // Rounding must not leave out a cell the piece only grazes.
        low -= 1e-6;
        high += 1e-6;
        for (std::size_t column = columnOf(low); column <= columnOf(high); ++column)
            lineCells_[cellIndex(column, row)].push_back(index);
    }
}

bool LabelPlacer::isInside(const PageRect& box) const
{
    return box.left >= area_.left && box.top >= area_.top && box.left + box.width <= area_.left + area_.width
        && box.top + box.height <= area_.top + area_.height;
}

void HoldTally::add(double width, double height)
{
    if (width > area_.width || height > area_.height)
        tooLarge_ = true;
    covered_ += width * height;
}

bool HoldTally::mightHoldAll() const
{
    // Placed boxes overlap neither each other nor anything else and lie
    // inside the area, so together they cover no more than it.
    return !tooLarge_ && covered_ <= area_.width * area_.height;
}

bool LabelPlacer::mightHoldAll(std::span<const LabelRequest> requests) const
{
    HoldTally tally(area_);
    for (const LabelRequest& request : requests)
        tally.add(request.width, request.height);
    return tally.mightHoldAll();
}

bool LabelPlacer::leaderIsClear(PagePoint from, PagePoint to, PagePoint anchor) const
{
    ++query_;
    for (std::size_t row = rowOf(std::min(from.y, to.y)); row <= rowOf(std::max(from.y, to.y)); ++row) {
        for (std::size_t column = columnOf(std::min(from.x, to.x)); column <= columnOf(std::max(from.x, to.x)); ++column) {
            for (const std::size_t index : cells_[cellIndex(column, row)]) {
                if (seen_[index] == query_)
                    continue;
                seen_[index] = query_;
                const PageRect& box = boxes_[index];
                const bool ownMark = anchor.x >= box.left && anchor.x <= box.left + box.width && anchor.y >= box.top
                    && anchor.y <= box.top + box.height;
                if (!ownMark && segmentMeetsBox(from, to, box))
                    return false;
            }
            if (!markCellStart_.empty()) {
                const std::size_t cell = cellIndex(column, row);
                for (std::size_t item = markCellStart_[cell]; item < markCellStart_[cell + 1]; ++item) {
                    const std::uint32_t index = markCellItems_[item];
                    if (markSeen_[index] == query_)
                        continue;
                    markSeen_[index] = query_;
                    bool clear = true;
                    forEachMarkBox(marks_[index], [&](const PageRect& box) {
                        const bool ownMark = anchor.x >= box.left && anchor.x <= box.left + box.width
                            && anchor.y >= box.top && anchor.y <= box.top + box.height;
                        if (!ownMark && segmentMeetsBox(from, to, box))
                            clear = false;
                    });
                    if (!clear)
                        return false;
                }
            }
        }
    }
    return true;
}

template <typename Met> void LabelPlacer::forEachMet(const PageRect& box, LinesKept lines, Met met) const
{
    ++query_;
    for (std::size_t row = rowOf(box.top); row <= rowOf(box.top + box.height); ++row) {
        for (std::size_t column = columnOf(box.left); column <= columnOf(box.left + box.width); ++column) {
            const std::size_t cell = cellIndex(column, row);
            for (const std::size_t index : cells_[cell]) {
                if (seen_[index] == query_)
                    continue;
                seen_[index] = query_;
                if (boxesOverlap(box, boxes_[index]) && !met())
                    return;
            }
            if (!markCellStart_.empty()) {
                for (std::size_t item = markCellStart_[cell]; item < markCellStart_[cell + 1]; ++item) {
                    const std::uint32_t index = markCellItems_[item];
                    if (markSeen_[index] == query_)
                        continue;
                    markSeen_[index] = query_;
                    const MarkObstacle& mark = marks_[index];
                    // A mark whose boxes all lie above or below the box (the
                    // ring, the caps of a horizontal bar, the reach of a
                    // vertical one) meets it nowhere: most in a crowded cell.
                    // The reach is a little long, so that rounding in the
                    // boxes' edges cannot make a box meet that is skipped.
                    const double reach = 1e-6 + std::max({mark.openRing ? markSizes_.openRingReach : markSizes_.ringReach,
                        markSizes_.capReach, mark.yBars ? std::fabs(mark.yEnds[0] - mark.centre.y) + markSizes_.barWidth : 0.0,
                        mark.yBars ? std::fabs(mark.yEnds[1] - mark.centre.y) + markSizes_.barWidth : 0.0});
                    if (mark.centre.y + reach < box.top || mark.centre.y - reach > box.top + box.height)
                        continue;
                    bool more = true;
                    forEachMarkBox(mark, [&](const PageRect& other) {
                        if (more && boxesOverlap(box, other))
                            more = met();
                    });
                    if (!more)
                        return;
                }
            }
            for (const std::size_t index : lineCells_[cell]) {
                if (lineSeen_[index] == query_)
                    continue;
                lineSeen_[index] = query_;
                const Line& line = lines_[index];
                if (lines == LinesKept::None || (line.kind == LineKind::Guide && lines == LinesKept::Curves))
                    continue;
                if (segmentMeetsBox(line.segment.from, line.segment.to, box) && !met())
                    return;
            }
        }
    }
}

bool LabelPlacer::isFree(const PageRect& box, LinesKept lines) const
{
    if (!isInside(box))
        return false;
    bool free = true;
    forEachMet(box, lines, [&] { return free = false; });
    return free;
}

std::size_t LabelPlacer::countMet(const PageRect& box, LinesKept lines, std::size_t limit) const
{
    std::size_t count = 0;
    if (limit == 0)
        return count;
    forEachMet(box, lines, [&] { return ++count < limit; });
    return count;
}

std::optional<LabelSpot> LabelPlacer::place(const LabelRequest& request, LabelReach reach, LinesKept lines)
{
    const double w = request.width;
    const double h = request.height;
    const double c = request.clearance;
    const double x = request.anchor.x;
    const double y = request.anchor.y;
    // The eight positions, as boxes' top left corners.
    const double areaRight = area_.left + area_.width;
    const PagePoint near[] = {
        {x + c, y - c - h},         // above right
        {std::max(area_.left, std::min(x + c, areaRight - w)), y - c - h}, // slid into the area
        {x - c - w, y - c - h},     // above left
        {x + c, y + c},             // below right
        {x - c - w, y + c},         // below left
        {x + c, y - h / 2},         // right
        {x - c - w, y - h / 2},     // left
        {x - w / 2, y - c - h},     // above
        {x - w / 2, y + c},         // below
    };
    for (const PagePoint& corner : near) {
        const PageRect box{corner.x, corner.y, w, h};
        if (isFree(box, lines)) {
            insert(box);
            return LabelSpot{box, std::nullopt};
        }
    }
    if (reach == LabelReach::Near)
        return std::nullopt;
    // From above right round the mark, the way the near positions go.
    static const std::array<PagePoint, farPositions> directions = [] {
        std::array<PagePoint, farPositions> ways;
        for (int step = 0; step < farPositions; ++step) {
            const double angle = std::numbers::pi / 4 - 2 * std::numbers::pi * step / farPositions;
            ways[static_cast<std::size_t>(step)] = {std::cos(angle), -std::sin(angle)};
        }
        return ways;
    }();
    for (const double distance : farDistances) {
        for (const PagePoint& direction : directions) {
            const double dx = direction.x;
            const double dy = direction.y;
            // The box's centre goes out that way by the distance, the
            // clearance and half the box; the mark's own box, an obstacle,
            // keeps it off the mark wherever that is not enough.
            const double left = x + dx * (c + distance + w / 2 * std::fabs(dx)) - w / 2;
            const double top = y + dy * (c + distance + h / 2 * std::fabs(dy)) - h / 2;
            const PageRect box{left, top, w, h};
            if (!isFree(box, lines))
                continue;
            // The leader runs from the mark's edge to the nearest point of
            // the box, and crosses no other mark or text on its way.
            const PagePoint to{std::clamp(x, left, left + w), std::clamp(y, top, top + h)};
            const double length = std::hypot(to.x - x, to.y - y);
            const PagePoint from = length > c ? PagePoint{x + (to.x - x) * c / length, y + (to.y - y) * c / length} : to;
            if (!leaderIsClear(from, to, request.anchor))
                continue;
            insert(box);
            // The leader in short pieces, each piece's bounds an obstacle,
            // so that no later name is set across it.
            const int pieces = std::max(1, static_cast<int>(std::ceil(std::hypot(to.x - from.x, to.y - from.y))));
            for (int piece = 0; piece < pieces; ++piece) {
                const PagePoint a{from.x + (to.x - from.x) * piece / pieces, from.y + (to.y - from.y) * piece / pieces};
                const PagePoint b{from.x + (to.x - from.x) * (piece + 1) / pieces, from.y + (to.y - from.y) * (piece + 1) / pieces};
                insert({std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)});
            }
            return LabelSpot{box, PageSegment{from, to}};
        }
    }
    return std::nullopt;
}

} // namespace hysgraf
