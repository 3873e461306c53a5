#pragma once
// AxisPadding: the one rule by which a figure's window is widened so that
// no mark lies on its frame, the same on every surface (the print's page,
// the screen). A plot kind other than Day describes its window as the
// extent of its marks; each surface tells, by its own measure of a mark's
// reach, which ends a mark would touch, and moves those out:
//
//     TouchedEdges touched;
//     touched.right = true;                          // a ring at the right end
//     const PaddedAxis x = paddedAxis(0, 37, false, true, AxisScale::Linear);  // 0 .. 38.48 -> 0 .. 39
//
// An end that a mark touches moves out by 4 % of the axis' range; on a
// linear axis on to the next multiple of the power of ten below that share
// (37 + 1.48 goes to 39, in steps of 1), on a log axis (world units are
// decades) by the share alone. An end that no mark touches stays where it
// is. The Day diagram's print pads its axes by the same rule; its screen
// is the seed's and is never padded.

#include "plot/DayDiagram.h"

namespace hysgraf {

struct TouchedEdges {
    bool left = false;
    bool right = false;
    bool bottom = false;
    bool top = false;
    bool any() const { return left || right || bottom || top; }
};

// An axis' ends in world units.
struct PaddedAxis {
    double low = 0;
    double high = 0;
};

PaddedAxis paddedAxis(float low, float high, bool lowTouched, bool highTouched, AxisScale scale);

} // namespace hysgraf
