#pragma once
// First-order reversal curves, prepared and put on a regular grid.
//
//     std::vector<ForcCurve> curves = ...;   // one a reversal, in measurement order
//     ForcPreparation preparation;           // the defaults: linear drift
//     preparation.firstPoint = FirstPoint::Drop;  // correction, first point replaced
//     const ForcGrid grid = prepareForcGrid(curves, preparation);
//     for (const ForcLeftOut& out : grid.leftOut) ...   // curves not used, and why
//
// A curve is its reversal field Ba (T), its points (Bb in T, M) in the order
// they were measured (Bb rising from Ba towards saturation) and, optionally,
// the calibration point (field, moment) measured just before it at the
// same calibration field. The steps, in this order, each switchable:
//   checks        a curve with a non-finite or out-of-range value, fields
//                 that do not rise strictly, a reversal field above its
//                 first point by more than half a field step, a reversal
//                 field met before, or fewer than 3 points is left out and
//                 named in `leftOut`; nothing else of it is used;
//   drift         the calibration moments, placed at their positions in the
//                 whole measurement sequence (calibration points and curve
//                 points counted in order), are interpolated (linearly, or
//                 by the monotone piecewise-cubic Hermite form of Fritsch
//                 and Carlson) to the position of every point, and beyond
//                 the first and the last along the line of the end interval
//                 (the last curve follows the last calibration point); the
//                 point's moment loses
//                 the interpolated calibration moment less the first one.
//                 Curves without a calibration point are bridged over and
//                 counted in `calibrationsMissing`;
//   first point   the first point of each curve, whose moment carries the
//                 reversal's known artefact, is kept, replaced by the line
//                 through the second and third points, or dropped;
//   lower branch  the curve of the lowest reversal field stands for the
//                 lower branch of the major loop; its moment at each Bb
//                 (linear between its points, its end values beyond them) is
//                 subtracted from every curve. A function of Bb alone has no
//                 mixed derivative, so the distribution away from the edges
//                 does not change; the curves become the irreversible part;
//   grid          the field step is the median of the rises of Bb along the
//                 curves, the reversal step the median of the rises between
//                 sorted reversal fields. Nodes lie at whole steps from the
//                 highest reversal field; each curve is interpolated to the
//                 Bb nodes within its measured span, then each Bb column
//                 across the curves to the Ba nodes (linear or piecewise-
//                 cubic, as chosen). A node is defined where Bb >= Ba and
//                 both interpolations had data on either side, curves
//                 further apart than two reversal steps not bridged.
// A set of curves that cannot be prepared at all (fewer than two usable
// curves, drift correction asked for with fewer than two calibration
// points, a field step that would make the grid far larger than the data)
// throws FatalError at segment 0x8100.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "input/LoopReduction.h"

namespace hysgraf {

struct ForcCurve {
    double reversalField = 0; // Ba, T
    std::vector<MeasuredPoint> points; // (Bb, M) in measurement order
    std::optional<MeasuredPoint> calibration; // measured before the curve
};

enum class Interpolation { Linear, PiecewiseCubic };
enum class DriftCorrection { None, Linear, PiecewiseCubic };
enum class FirstPoint { Keep, Replace, Drop };
enum class LowerBranch { Keep, Subtract };

// Pike's (2003) extension of every curve below its reversal field: the
// moment at Bb < Ba taken as the moment at the reversal point, M(Ba, Bb) =
// M(Ba, Ba), so that the mixed derivative across Bb = Ba gives the
// reversible ridge at Bc = 0 instead of an edge. `columns` is how far below
// Bb = Ba the grid is filled, in field steps: the smoothing's reach is
// enough, since nodes further down see only the constant.
struct Extension {
    std::size_t columns = 0; // 0: no extension
};

struct ForcPreparation {
    DriftCorrection drift = DriftCorrection::Linear;
    FirstPoint firstPoint = FirstPoint::Replace;
    LowerBranch lowerBranch = LowerBranch::Keep;
    Interpolation grid = Interpolation::Linear;
    Extension extension;
};

enum class ForcCurveProblem {
    NotFinite,            // a field, a moment or the reversal field is NaN or infinite
    OutOfRange,           // |B| above 1000 T or |M| above 1e100
    FieldsNotRising,      // Bb does not rise strictly along the curve
    ReversalAboveCurve,   // Ba above the first Bb by more than half a field step
    RepeatedReversal,     // Ba within half a reversal step of an earlier curve's
    TooFewPoints,         // fewer than 3 points (after dropping the first)
};

std::string_view forcCurveProblemText(ForcCurveProblem problem);

struct ForcLeftOut {
    std::size_t curve = 0; // index into the curves as given
    double reversalField = 0;
    ForcCurveProblem problem = ForcCurveProblem::NotFinite;
};

// Moments on the regular (Ba, Bb) grid: node (i, j) is at
// Ba = baFirst + i * baStep, Bb = bbFirst + j * bbStep, stored row by row
// (i the row). An undefined node holds NaN.
struct ForcGrid {
    std::size_t rows = 0;    // Ba nodes
    std::size_t columns = 0; // Bb nodes
    double baFirst = 0, baStep = 0;
    double bbFirst = 0, bbStep = 0;
    std::vector<double> moment;

    std::vector<ForcLeftOut> leftOut;
    std::size_t curvesUsed = 0;
    std::size_t calibrationsMissing = 0; // among the curves used, with drift correction

    double ba(std::size_t i) const { return baFirst + static_cast<double>(i) * baStep; }
    double bb(std::size_t j) const { return bbFirst + static_cast<double>(j) * bbStep; }
    double at(std::size_t i, std::size_t j) const { return moment[i * columns + j]; }
};

ForcGrid prepareForcGrid(std::span<const ForcCurve> curves, const ForcPreparation& preparation);
// The same with the interpolations onto the grid spread over a pool's threads
// (the same grid whatever the threads).
class WorkerPool;
ForcGrid prepareForcGrid(std::span<const ForcCurve> curves, const ForcPreparation& preparation, WorkerPool& pool);

// The interpolations of the preparation, on strictly rising x with at
// least two points; x outside [x.front(), x.back()] gives the end values.
double interpolateLinear(std::span<const double> x, std::span<const double> y, double at);
double interpolatePiecewiseCubic(std::span<const double> x, std::span<const double> y, double at);

} // namespace hysgraf
