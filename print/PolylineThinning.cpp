/*
 * Thins the polyline in one pass: add() updates the open run's first, last and extreme points
 * while the column stays the same, and closes the run through endRun() when it changes. endRun()
 * appends the points worth keeping to kept_, and finish() closes the last run before handing the
 * list over. Dropped points are not stored, so memory grows with the runs, not with the points
 * added.
 */
#include "print/PolylineThinning.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace hysgraf {

PolylineThinner::PolylineThinner(double pixel)
    : pixel_(pixel)
{
}

void PolylineThinner::add(PagePoint point)
{
    // A point that is no number has no column: it is a run of its own.
    const double column = std::floor(point.x / pixel_);
    if (runLength_ > 0 && column == column_) {
        const auto extreme = [&](Extreme& e, bool beyond) {
            if (beyond)
                e = {runLength_, point};
        };
        // Strict comparisons: of several equal extremes the earliest in the run stays.
        extreme(lowest_, point.y < lowest_.point.y);
        extreme(highest_, point.y > highest_.point.y);
        extreme(leftmost_, point.x < leftmost_.point.x);
        extreme(rightmost_, point.x > rightmost_.point.x);
        last_ = point;
        ++runLength_;
        return;
    }
    endRun();
    column_ = column;
    first_ = last_ = point;
    lowest_ = highest_ = leftmost_ = rightmost_ = {0, point};
    runLength_ = 1;
}

void PolylineThinner::endRun()
{
    if (runLength_ == 0)
        return;
    const auto row = [&](const PagePoint& p) { return std::floor(p.y / pixel_); };
    const double firstRow = row(first_), lastRow = row(last_);
    // The extremes that go beyond what the first and the last point show,
    // each strictly between them in the run.
    std::array<Extreme, 4> inner;
    std::size_t count = 0;
    const auto keep = [&](const Extreme& e, bool beyond) {
        if (!beyond)
            return;
        // One point can be two extremes, say lowest and leftmost; its place in the run shows that
        // it is already in.
        for (std::size_t i = 0; i < count; ++i) {
            if (inner[i].at == e.at)
                return;
        }
        std::size_t i = count++;
        // Insertion by place: extremes numbered 7 and then 3 come out as 3, 7, the polyline's
        // order.
        for (; i > 0 && inner[i - 1].at > e.at; --i)
            inner[i] = inner[i - 1];
        inner[i] = e;
    };
    // Compared by row: with pixels of 0.1, a lowest y of 0.52 beside ends at 0.55 is in row 5 like
    // them and goes, while 0.47 is in row 4 and stays.
    keep(lowest_, row(lowest_.point) < std::min(firstRow, lastRow));
    keep(highest_, row(highest_.point) > std::max(firstRow, lastRow));
    keep(leftmost_, leftmost_.point.x < std::min(first_.x, last_.x));
    keep(rightmost_, rightmost_.point.x > std::max(first_.x, last_.x));
    kept_.push_back(first_);
    for (std::size_t i = 0; i < count; ++i)
        kept_.push_back(inner[i].point);
    // In a run of one point the last is the first, already pushed.
    if (runLength_ > 1)
        kept_.push_back(last_);
    runLength_ = 0;
}

std::vector<PagePoint> PolylineThinner::finish()
{
    endRun();
    // A member is not moved out by a plain return, so without std::move the whole list would be
    // copied.
    return std::move(kept_);
}

} // namespace hysgraf
