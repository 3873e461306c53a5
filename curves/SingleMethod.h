#pragma once
// reduceLoop: one specimen's hysteresis loop and backfield curve reduced to
// the four parameters of the Day diagram, each with an error taken from the
// data themselves.
//
//     std::vector<MeasuredPoint> loop = ...;      // (B in T, M), in measurement order
//     std::vector<MeasuredPoint> backfield = ...; // (field applied before the step, M)
//     const LoopReduction r = reduceLoop(loop, backfield);
//     if (r.problem == ReductionProblem::None)
//         table.addParRecord(hcr, dHcr, ...);  // r.hcr, r.dHcr, ... as floats
//
// The method, in double precision:
//   branches      the upper branch runs from the first point of the highest
//                 field before the first point of the lowest field to that
//                 lowest point (an initial curve before it is not used); the
//                 lower branch from the lowest point to the last one;
//   slope         Bmax = the largest |B|; one least-squares line through the
//                 branch points with B >= 0.7 Bmax, one through those with
//                 B <= -0.7 Bmax (the lowest point once, at least 3 points
//                 each); chi_hf = the mean slope, Ms = half the difference of
//                 the intercepts, dMs = half the magnitude of their sum;
//                 M' = M - chi_hf B;
//   Mrs           on each branch M' at B = 0, interpolated between the first
//                 two consecutive points with fields on either side of 0 (a
//                 point at 0 gives its value); Mrs = the mean magnitude,
//                 dMrs = half the difference of the magnitudes;
//   Hc            on each branch the field where M' changes sign, the same
//                 way; Hc = the mean magnitude, dHc = half the difference;
//   Hcr           over the backfield steps in order, fields taken as |B|,
//                 the field where the moment changes sign, interpolated
//                 between the first two consecutive steps of opposite sign;
//                 dHcr = half the field step between them. A step whose
//                 moment is exactly 0 gives its field, with dHcr half the
//                 step from the one before it (from the one after it when it
//                 is the first).
// Every error is a half difference taken as a magnitude, so it is never
// negative. A loop that the method cannot reduce gives its reason and no
// values; the checks run in the order of ReductionProblem.
//
// The readers of loops (input/) are handed a method and have none of their
// own: singleMethodReducer() is this one in the form they take.

#include <span>

#include "input/LoopReduction.h"

namespace hysgraf {

LoopReduction reduceLoop(std::span<const MeasuredPoint> loop, std::span<const MeasuredPoint> backfield);

// reduceLoop as a LoopReducer; the point's name does not change its values.
LoopReducer singleMethodReducer();

} // namespace hysgraf
