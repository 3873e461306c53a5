#pragma once
// LoopReduction: what a reader of loops hands a method of reduction (the
// measured points of one specimen's loop and backfield curve) and what it
// gets back (the four parameters of the Day diagram with their errors, or
// the reason there are none).
//
//     const LoopReduction r = reduceWith(reducer, point, loop, backfield);
//     if (r.problem == ReductionProblem::None)
//         table.addParRecord(hcr, dHcr, ...);  // r.hcr, r.dHcr, ... as floats
//
// The methods live above the readers: the single method (reduceLoop,
// curves/SingleMethod.h) and the loop processing (curves/LoopProcessing.h),
// which the driver hands down. A reader given no method has none of its
// own to fall back on: reduceWith reports "Illegal function call".

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "input/SampleTable.h"

namespace hysgraf {

struct MeasuredPoint {
    double field;  // T
    double moment; // the moment column of the table, as it is
};

enum class ReductionProblem {
    None,
    NoLoop,                      // the specimen has backfield steps only
    NoBackfieldCurve,
    NoNegativeHighField,         // no loop point at or below -0.7 Bmax
    TooFewPositiveHighField,     // fewer than 3 points at or above 0.7 Bmax
    TooFewNegativeHighField,     // fewer than 3 points at or below -0.7 Bmax
    HighFieldWithoutSpread,      // the points of a fit all lie at one field
    NoFieldZeroOnUpperBranch,    // the fields of the branch do not reach 0
    NoFieldZeroOnLowerBranch,
    NoMomentSignChangeOnUpperBranch,
    NoMomentSignChangeOnLowerBranch,
    NoBackfieldSignChange,
    // Found by the sample table, not by the method: Hc or Ms is 0, or an
    // error equals its value, so the ratios cannot be formed.
    RatioNotFormed,
    // Hc or Ms non-zero, but 0 once rounded to single precision.
    ValueBelowSingle,
    // Found by a processing method that a LoopReducer supplies (centring,
    // drift and slope corrections on one field grid), not by reduceLoop.
    TooFewLoopPoints,            // fewer than 8 loop points
    NoSecondBranch,              // the fields never turn back up after the lowest one
    TooFewGridPoints,            // fewer than 8 points of a branch within the common peak field
    FieldsOfOneSign,             // the branches do not reach both signs of field
    SlopeFieldAbovePeak,         // the slope field asked for is at or above the peak field
    TooFewHighFieldPoints,       // too few grid fields above the slope field
    NoUncertainty,               // the noise gives no uncertainty for a value
    FailsQuality,                // open at high field, or a line: left out as asked
};

// What the reason is, in the words of the program's other messages: a
// literal marked for the catalog, which the driver translates.
const char* problemText(ReductionProblem problem);

// A line M = intercept + slope B.
struct FieldLine {
    double intercept = 0;
    double slope = 0;
};

struct LoopReduction {
    ReductionProblem problem = ReductionProblem::None;

    // Indices into the loop: the upper branch is [upperBegin, lowest], the
    // lower branch [lowest, loop.size() - 1].
    std::size_t upperBegin = 0;
    std::size_t lowest = 0;
    double bMax = 0;
    FieldLine positiveHighField; // fitted to the measured moments
    FieldLine negativeHighField;
    double chiHf = 0;

    // Signed, as found on each branch: M' at B = 0 and the field of M' = 0.
    double remanenceUpper = 0;
    double remanenceLower = 0;
    double coercivityUpper = 0;
    double coercivityLower = 0;

    double ms = 0, dMs = 0;
    double mrs = 0, dMrs = 0;
    double hc = 0, dHc = 0;
    double hcr = 0, dHcr = 0;

    // What a processing method found beyond the four values (Brh, sigma
    // HYS, the quality tests), which the sample keeps; none from reduceLoop.
    std::optional<LoopSummary> summary;
};

// The method the readers of loops (measurements tables, instrument files)
// reduce each specimen with; a reader must be given one. `point` is the
// point's specimen and condition, as the reader gives them to the sample
// table, so that a method that works out more than the four values can
// keep them by point whatever the point is named.
// The method fills the four values with their errors and `problem`; the
// fields of reduceLoop's own steps (branch indices, lines, signed values)
// may be left at 0. It is called once per point, in table order.
using LoopReducer = std::function<LoopReduction(
    const PointKey& point, std::span<const MeasuredPoint> loop, std::span<const MeasuredPoint> backfield)>;

// One loop of a batch: what a LoopReducer is given for one point.
struct LoopToReduce {
    PointKey point;
    std::span<const MeasuredPoint> loop;
    std::span<const MeasuredPoint> backfield;
};

// The method of a reader that holds many loops at once (a measurements
// table): one result per loop, in the order given, each the one the
// method's LoopReducer would give, with the same effects in the same order.
// It may share the loops out over threads; it is called once per table.
using LoopBatchReducer = std::function<std::vector<LoopReduction>(std::span<const LoopToReduce> loops)>;

// `reducer` applied; an empty one is a fault of the caller, raised as
// "Illegal function call" at 2710:0001 before any value is stored.
LoopReduction reduceWith(const LoopReducer& reducer, const PointKey& point, std::span<const MeasuredPoint> loop,
    std::span<const MeasuredPoint> backfield);

} // namespace hysgraf
