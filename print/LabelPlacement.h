#pragma once
// LabelPlacement: where the names of a print figure go, so that no two
// overlap and none covers a mark or another text. Pure page geometry in mm;
// it draws nothing.
//
//     LabelPlacer placer(plotArea);
//     placer.setMarks(std::move(marks), sizes); // the plot's marks, once, as their numbers
//     placer.addObstacle(legendBox);            // every field name, legend box first
//     placer.addLine(from, to, LineKind::Curve); // every segment of a curve or guide line
//     for (const LabelRequest& name : names)
//         if (const std::optional<LabelSpot> spot = placer.place(name))
//             draw(name, spot->box, spot->leader);   // a leader when it moved away
//
// Each name first tries the eight positions around its mark (Christensen,
// Marks & Shieber 1995), in the order a cartographer prefers them: above
// right, above left, below right, below left, right, left, above, below;
// where above right leaves the area at its right edge, the same row slid
// left into it comes second, still clear of the mark above it. Then, with
// LabelReach::NearOrFar, positions farther away on rings around the mark,
// which a thin leader line joins back to it; the leader passes through no
// mark or text but those over the anchor itself, and no later name is set
// across it. A name for which none is free is left
// out. A box is free when it lies wholly inside the area and meets no
// obstacle and no box placed before; boxes that only touch along an edge
// do not meet. A line is an obstacle to boxes only: a box is not free where
// a line passes through its inside, while a leader may cross a line, as
// one line crosses another on any plot. Which lines a box keeps clear of
// is the caller's: all of them (LinesKept::All); only the curves, so that
// a name can cross a guide line (the straight lines across the plot, on a
// Day diagram the fields' borders, right where samples crowd) as a last
// resort rather than be left out; or none, for a curve's own label, which
// must stand by its curve's end however close the next curve runs.
//
// Obstacles, lines and placed boxes are kept in a grid of cells a few mm
// wide, so that a query looks only at what lies near it: placing n names
// costs about n times the candidates, not n squared.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "print/PrintSurface.h"

namespace hysgraf {

struct LabelRequest {
    PagePoint anchor;     // the mark's centre
    double clearance = 0; // how far from the anchor the box stays: the mark's radius and a gap
    double width = 0;
    double height = 0;
};

enum class LabelReach { Near, NearOrFar };
enum class LineKind { Curve, Guide };
// Which lines a box must not cross.
enum class LinesKept { All, Curves, None };

struct LabelSpot {
    PageRect box;
    // For a name moved away from its mark: from the mark's edge to the box.
    std::optional<PageSegment> leader;
};

// Whether two boxes share area (touching edges do not).
bool boxesOverlap(const PageRect& a, const PageRect& b);
// Whether the segment passes through the inside of the box.
bool segmentMeetsBox(PagePoint from, PagePoint to, const PageRect& box);
// The part of the segment within the area, edges included (Liang and
// Barsky's clipping); none when it lies outside or a point is not finite.
std::optional<PageSegment> clipSegment(PagePoint from, PagePoint to, const PageRect& area);

// A data mark as an obstacle, in the few numbers its boxes come from: its
// ring's box around the centre, and a small upright box at each end of a
// horizontal bar (at the page x of the end, on the centre's row) and a
// flat one at each end of a vertical bar.
struct MarkObstacle {
    PagePoint centre;
    double xEnds[2] = {0, 0};
    double yEnds[2] = {0, 0};
    bool openRing = false;
    bool xBars = false;
    bool yBars = false;
};
// The sizes every mark shares: how far its ring's box reaches from the
// centre (an open ring's farther), a bar end box's width across the bar
// and how far it reaches along it from the bar.
struct MarkSizes {
    double ringReach = 0;
    double openRingReach = 0;
    double barWidth = 0;
    double capReach = 0;
};

// mightHoldAll for names that come one at a time and are kept nowhere:
// add each name's size, in the names' order, then ask.
class HoldTally {
public:
    explicit HoldTally(const PageRect& area)
        : area_(area)
    {
    }
    void add(double width, double height);
    bool mightHoldAll() const;

private:
    // Calls box() for each of the mark's boxes that addObstacle would keep.
    template <typename Box> void forEachMarkBox(const MarkObstacle& mark, Box box) const;
    // Calls cell() once for each cell one of the mark's boxes lies in.
    template <typename Cell> void forEachMarkCell(const MarkObstacle& mark, Cell cell) const;

    PageRect area_;
    double covered_ = 0;
    bool tooLarge_ = false;
};

class LabelPlacer {
public:
    explicit LabelPlacer(const PageRect& area);

    void addObstacle(const PageRect& box);
    // The marks of a plot, once, before any query: the same obstacles as
    // their boxes given one by one to addObstacle, kept in far less room
    // (a mark's numbers and the cells it lies in) and made into boxes when
    // a query comes near; on a plot of a million samples the boxes would
    // be the largest thing the page holds.
    void setMarks(std::vector<MarkObstacle> marks, const MarkSizes& sizes);
    // A straight piece of a drawn line; only its part inside the area
    // counts, and one with a point not on the page (not finite) none.
    void addLine(PagePoint from, PagePoint to, LineKind kind);
    // The spot found for the name, which becomes an obstacle to those after
    // it; none when the name is left out.
    std::optional<LabelSpot> place(const LabelRequest& request, LabelReach reach = LabelReach::NearOrFar,
        LinesKept lines = LinesKept::All);
    // Whether the box is free, without placing anything.
    bool isFree(const PageRect& box, LinesKept lines = LinesKept::All) const;
    // Whether the box lies wholly inside the area.
    bool isInside(const PageRect& box) const;
    // How many obstacles, lines and placed boxes the box meets, wherever
    // it lies: 0 where it covers nothing, though it may leave the area.
    // Only the lines kept count, and counting stops at the limit.
    std::size_t countMet(const PageRect& box, LinesKept lines = LinesKept::All,
        std::size_t limit = std::numeric_limits<std::size_t>::max()) const;
    // False when the names cannot all be placed, whatever the order: their
    // boxes together are larger than the area, or one is wider or taller
    // than it. True says only that they might; placing them tells.
    bool mightHoldAll(std::span<const LabelRequest> requests) const;
    HoldTally holdTally() const { return HoldTally(area_); }

private:
    void insert(const PageRect& box);
    // Calls met() once for each box and line the box meets, in no set
    // order, until it returns false; of the lines, only those kept.
    template <typename Met> void forEachMet(const PageRect& box, LinesKept lines, Met met) const;
    // Whether the segment passes through no box but those around the anchor.
    bool leaderIsClear(PagePoint from, PagePoint to, PagePoint anchor) const;
    std::size_t cellIndex(std::size_t column, std::size_t row) const { return row * columns_ + column; }
    std::size_t columnOf(double x) const;
    std::size_t rowOf(double y) const;

    // Calls box() for each of the mark's boxes that addObstacle would keep.
    template <typename Box> void forEachMarkBox(const MarkObstacle& mark, Box box) const;
    // Calls cell() once for each cell one of the mark's boxes lies in.
    template <typename Cell> void forEachMarkCell(const MarkObstacle& mark, Cell cell) const;

    PageRect area_;
    std::size_t columns_ = 1;
    std::size_t rows_ = 1;
    std::vector<PageRect> boxes_;
    std::vector<std::vector<std::size_t>> cells_; // indices into boxes_
    struct Line {
        PageSegment segment;
        LineKind kind;
    };
    std::vector<MarkObstacle> marks_;
    MarkSizes markSizes_;
    // The marks in each cell: markCellItems_[markCellStart_[c] ..
    // markCellStart_[c + 1]) for cell c, indices into marks_.
    std::vector<std::uint32_t> markCellStart_;
    std::vector<std::uint32_t> markCellItems_;
    mutable std::vector<std::size_t> markSeen_;
    std::vector<Line> lines_;
    std::vector<std::vector<std::size_t>> lineCells_; // indices into lines_
    // A query stamps the boxes it has looked at, so that one spanning
    // several cells is compared once.
    mutable std::vector<std::size_t> seen_;
    mutable std::vector<std::size_t> lineSeen_;
    mutable std::size_t query_ = 0;
};

} // namespace hysgraf
