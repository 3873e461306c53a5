#pragma once
// PolylineThinning: a polyline of very many points cut down to what a
// raster of square pixels shows of it, so that a loop of ten million
// measurements draws as a figure of a few thousand points.
//
//     PolylineThinner thinner(0.1);          // pixels of 0.1 mm
//     for (const PagePoint& p : points)
//         thinner.add(p);
//     std::vector<PagePoint> drawn = thinner.finish();
//
// Each run of consecutive points inside one pixel column keeps its first
// and its last point, its lowest and its highest where they reach a row
// that neither the first nor the last reaches, and its leftmost and its
// rightmost where they lie beyond both; every other point goes. A run's
// segments stay inside its column and cover the rows between its lowest
// and its highest point, and so does the line through the points kept,
// while the segments from one column to the next are all kept: a hairline
// drawn on that raster covers the same pixels before and after (the M4
// aggregation of Jugel et al., 2014, taken run by run so that it holds for
// a loop's two branches as for a curve that is a function). The leftmost
// and the rightmost point keep where a curve turns back inside a column,
// so that the end of a wide stroke stays where it was too. The points kept
// are points of the polyline, in their order, at most six a run.

#include <cstddef>
#include <vector>

#include "print/PrintSurface.h"

namespace hysgraf {

class PolylineThinner {
public:
    explicit PolylineThinner(double pixel);

    void add(PagePoint point);
    std::vector<PagePoint> finish();

private:
    void endRun();

    // A point of the run and its place in it.
    struct Extreme {
        std::size_t at = 0;
        PagePoint point;
    };

    double pixel_;
    std::vector<PagePoint> kept_;
    // The run of the column being visited; its points are numbered from 0.
    std::size_t runLength_ = 0;
    double column_ = 0;
    PagePoint first_, last_;
    Extreme lowest_, highest_, leftmost_, rightmost_;
};

} // namespace hysgraf
