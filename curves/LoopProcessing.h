#pragma once
// processLoop: one specimen's hysteresis loop (and, when there is one, its
// remanence curve) processed as Paterson, Zhao, Jackson & Heslop (2018,
// G-Cubed 19, doi:10.1029/2018GC007620) describe: branches on one field
// grid, centring, drift correction, high-field slope correction, and every
// statistic of the loop with an uncertainty taken from its measured noise.
//
//     std::vector<MeasuredPoint> loop = ...;       // (B in T, moment in Am^2), measurement order
//     std::vector<MeasuredPoint> remanence = ...;  // (backfield B in T, remanent moment), may be empty
//     LoopOptions options;                          // drift auto, slope auto (the paper's default)
//     const ProcessedLoop r = processLoop(loop, remanence, options);
//     if (r.problem == LoopProblem::None)
//         use(r.ms, r.dMs, r.bc, r.dBc, r.bcr, r.dBcr, ...);
//
// Units are SI throughout: fields in T, moments in the unit of the input
// (Am^2 for an instrument's file), slopes in moment per T. A value that does
// not apply (chi_HF of an uncorrected loop, alpha of a linear correction) is
// NaN. Nothing here prints, reads files or throws for bad data: a loop the
// method cannot process gives its reason in `problem` and no values.
//
// The steps, in order (docs/loop-processing.md gives the method with every
// place it follows or departs from HystLab and PmagPy):
//   branches   the upper branch runs from the highest field before the
//              lowest one to the lowest one (an initial curve before it is
//              dropped), the lower branch from there to the highest field
//              after it; a loop measured from negative saturation is
//              processed as its inversion (B, M) -> (-B, -M) and its curves
//              are turned back at the end. Points at one field on a branch
//              are averaged.
//   centring   the field offset B0 maximises the correlation of the upper
//              branch with the inverted lower branch; the moment offset M0 is
//              half the intercept of their major-axis line.
//   grid       n equally spaced fields over [-Bmax, Bmax], Bmax the smallest
//              of the four peak fields, n the fewer of the two branches'
//              points within it, made odd so that B = 0 is on the grid;
//              both branches linearly interpolated.
//   drift      none, positive-field, upper-branch, symmetric averaging, the
//              paramagnetic thermal model (alone, or followed by the
//              automatic choice), or the automatic choice between the
//              positive-field and the upper-branch correction.
//   slope      none, linear, approach to saturation, or the decision tree of
//              the paper's Figure 9 at 70, 80 and 90 % of Bmax; its F tests
//              read the loop as it was before a drift correction that
//              subtracts the smoothed noise (which makes their replicates
//              copies of one another).
//   statistics Ms, Mrs, Bc, Brh, Bih, sigma_hys, Mce, Bsat, Q, Qf, Qrh, Qih,
//              noise RMS, SNR and HAR, F statistics; Bcr from the remanence
//              curve, or from Mrh where there is none. The uncertainties of
//              Ms, Mrs, Bc, Brh and Bcr are standard deviations from the
//              noise of one measurement (pointNoise), carried through the
//              corrections (see docs/loop-processing.md).

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "curves/LoopOptions.h"
#include "input/LoopReduction.h"

namespace hysgraf {

// What one specimen hands the method. The temperature ratio T0/TA, where
// it is known, fixes the paramagnetic model's ratio; otherwise it is fitted.
struct LoopMeasurements {
    std::span<const MeasuredPoint> loop;
    std::span<const MeasuredPoint> remanence;
    std::optional<double> temperatureRatio;
};

enum class LoopProblem {
    None,
    TooFewPoints,              // fewer than 8 loop points
    NoSecondBranch,            // the fields never turn back up after the lowest one
    TooFewGridPoints,          // fewer than 8 points of a branch within [-Bmax, Bmax]
    FieldsOfOneSign,           // the branches do not reach both signs of field
    SlopeFieldAbovePeak,       // the field asked for is at or above Bmax
    TooFewHighFieldPoints,     // fewer than 3 grid fields above the slope field (4 for saturation)
};

// The words of the program's other messages for each problem.
std::string_view loopProblemText(LoopProblem problem);

// The corrections actually applied.
enum class DriftApplied {
    None,
    PositiveField,
    UpperBranch,
    Symmetric,
    ParamagneticOnly,
    ParamagneticPositiveField,
    ParamagneticUpperBranch,
};
enum class SlopeApplied { None, Linear, Saturation };
// Why the automatic high-field decision ended where it did.
enum class SlopeReason {
    Asked,             // not automatic: the mode asked for
    LinearLoop,        // the whole loop is linear (lack-of-fit p >= 0.05)
    OpenAtHighField,   // not closed at 70, 80 or 90 % of Bmax
    LinearFits,        // a lack-of-fit or linear-versus-saturation test favours a line
    SaturationFits,    // both tests reject a line
};
enum class BcrSource { None, RemanenceCurve, MrhCurve };
// Why a processed loop is not one to put on a Day diagram unmarked. Every
// slope mode judges it: a loop whose whole is a line (lack-of-fit p >=
// 0.05) has no ferromagnetic signal to read; an automatic or uncorrected
// loop must be closed at 70, 80 or 90 % of Bmax, and a loop corrected
// above a field asked for must be closed at that field, since the
// correction takes the loop above it to be reversible.
enum class QualityFault {
    None,
    LinearLoop,
    OpenAtHighField,   // not closed at 70, 80 or 90 % of Bmax
    OpenAtSlopeField,  // not closed at the field of the correction asked for
};

std::string_view driftName(DriftApplied drift);  // "none", "positive", "upper", "symmetric", "paramagnetic-only", ...
std::string_view slopeName(SlopeApplied slope);  // "none", "linear", "saturation"

constexpr double notApplicable = std::numeric_limits<double>::quiet_NaN();

// An F statistic and its upper-tail probability under the null hypothesis.
struct FTest {
    double f = notApplicable;
    double p = notApplicable;
};

// The closure tests at one field: SNR of the high-field Mrh against the
// high-field noise, and the high-field share of the Mrh area, both in dB.
struct ClosureTest {
    double share = notApplicable; // of Bmax
    double snrDb = notApplicable;
    double harDb = notApplicable;
    FTest lackOfFit;               // of a line through the high-field data
    FTest linearVersusSaturation;  // a line against the approach-to-saturation model
    bool closed() const { return snrDb < 8 || harDb < -48; }
};

struct ProcessedLoop {
    LoopProblem problem = LoopProblem::None;
    bool measuredFromNegative = false;

    // Centring.
    double fieldOffset = 0;   // B0, T
    double momentOffset = 0;  // M0

    // The grid and the processed curves on it: fields ascending over
    // [-bMax, bMax]; upper[i] and lower[i] are the branches at fields[i];
    // mrh, mih and noise are the remanent and induced curves and the noise
    // curve (upper branch minus inverted lower branch) at fields[i].
    double bMax = 0;
    std::vector<double> fields;
    std::vector<double> measuredUpper, measuredLower; // centred, before drift and slope
    std::vector<double> upper, lower;
    std::vector<double> mrh, mih, noise;
    // The drift seen in the noise curve before correction: its smoothed form
    // and, where the paramagnetic model was fitted, the model's noise curve
    // (of the loop centred again after the model, as measuredUpper and
    // measuredLower are).
    std::vector<double> smoothedNoise;
    std::vector<double> driftModel;

    // Drift.
    DriftApplied drift = DriftApplied::None;
    double driftRatio = notApplicable;        // median |smoothed noise| at >= 75 % Bmax over below
    double temperatureRatio = notApplicable;  // T0/TA of the paramagnetic model
    double thermalRate = notApplicable;       // k of the model, per measured point

    // High-field slope.
    SlopeApplied slope = SlopeApplied::None;
    SlopeReason slopeReason = SlopeReason::Asked;
    double slopeField = notApplicable;        // T, the field above which the slope was fitted
    double chiHf = notApplicable, dChiHf = notApplicable;
    double alpha = notApplicable, beta = notApplicable;  // M = chiHf B + Ms + alpha B^beta (B in T)
    FTest wholeLoopLinearity;
    std::array<ClosureTest, 3> closure;       // at 70, 80, 90 % of Bmax
    ClosureTest atSlopeField;                 // the same tests at the field used

    // Statistics, each with its uncertainty from the noise.
    double ms = notApplicable, dMs = notApplicable;
    double mrs = notApplicable, dMrs = notApplicable;
    double bc = notApplicable, dBc = notApplicable;
    double bcr = notApplicable, dBcr = notApplicable;
    BcrSource bcrSource = BcrSource::None;
    double brh = notApplicable, dBrh = notApplicable;
    double bih = notApplicable;
    double sigmaHys = notApplicable;
    double mce = notApplicable;
    double bsat = notApplicable;
    double saturationPercent = notApplicable;
    double q = notApplicable, qf = notApplicable, qrh = notApplicable, qih = notApplicable;
    double noiseRms = notApplicable;
    // The standard deviation of one measured moment, from the high-frequency
    // part of the noise curve; the uncertainties above derive from it.
    double pointNoise = notApplicable;

    // Quality, judged under every slope mode (see QualityFault).
    QualityFault qualityFault = QualityFault::None;
    bool passesQuality() const { return problem == LoopProblem::None && qualityFault == QualityFault::None; }
};

ProcessedLoop processLoop(std::span<const MeasuredPoint> loop, std::span<const MeasuredPoint> remanence,
    const LoopOptions& options, std::optional<double> temperatureRatio = std::nullopt);

// Every specimen processed on up to `threads` threads (0: all the machine's
// cores). Specimens are shared out whole, each result is written to its own
// place, so the results are the same as one thread's, value for value.
std::vector<ProcessedLoop> processLoops(std::span<const LoopMeasurements> specimens, const LoopOptions& options,
    unsigned threads = 0);

} // namespace hysgraf
