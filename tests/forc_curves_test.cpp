// The preparation of FORCs: drift correction from the calibration points,
// the first point kept, replaced or dropped, the lower branch subtracted,
// the regular grid, and every curve that cannot be used left out by name
// or, when nothing usable is left, one report.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ForcSynthetic.h"
#include "common/FatalError.h"
#include "curves/ForcCurves.h"
#include "curves/ForcDistribution.h"
#include "curves/ForcStatistics.h"
#include "curves/WorkerPool.h"

namespace hysgraf {
namespace {

// Both serve as spoiled input; nan also marks an undefined expected value. NaN compares unequal to
// itself, so the tests below ask std::isnan and never use ==.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The cross term makes the mixed derivative a constant -8. The bb * bb term bends each curve along
// Bb, so a straight line through neighbouring points misses the true moment by a measurable
// amount.
double quadratic(double ba, double bb) { return 1e-3 + 0.02 * ba - 0.5 * ba * ba + 0.07 * bb + 1.1 * bb * bb - 8 * ba * bb; }

// Reversal fields 0 .. `count - 1` mT, each curve to 40 mT in 1 mT steps,
// each after a calibration point at 40 mT.
std::vector<ForcCurve> quadraticCurves(int count = 30)
{
    // Curves come in falling reversal field: index k has Ba = count - 1 - k mT, so with 30 curves
    // index 3 is 26 mT. Grid rows run the other way, row 0 being the lowest Ba.
    std::vector<ForcCurve> curves;
    for (int r = count - 1; r >= 0; --r) {
        ForcCurve curve;
        curve.reversalField = r * 1e-3;
        curve.calibration = MeasuredPoint{0.04, quadratic(0.04, 0.04)};
        // The first point lies at the reversal field itself, the grid's diagonal. The highest
        // curve of 30 has 12 points (29 to 40 mT), the lowest has 41.
        for (int k = r; k <= 40; ++k)
            curve.points.push_back({k * 1e-3, quadratic(r * 1e-3, k * 1e-3)});
        curves.push_back(curve);
    }
    return curves;
}

// Adds drift(p) to every moment, p the position in the measurement sequence.
void addDrift(std::vector<ForcCurve>& curves, const std::function<double(double)>& drift)
{
    // Position counts the points actually present, across curve borders. A curve without a
    // calibration point takes no place for it, so calibrations must be removed before the drift is
    // added.
    double position = 0;
    for (ForcCurve& curve : curves) {
        // The calibration point takes its position before the curve's own points, as it is
        // measured first. With all calibrations present the second curve's one is at position 13:
        // one calibration and 12 points precede it.
        if (curve.calibration)
            curve.calibration->moment += drift(position++);
        for (MeasuredPoint& p : curve.points)
            p.moment += drift(position++);
    }
}

// The interpolation onto the grid stays at its default here; tests that vary it set the member
// `grid` on the result.
ForcPreparation preparationOf(DriftCorrection drift, FirstPoint first = FirstPoint::Keep,
    LowerBranch lower = LowerBranch::Keep)
{
    ForcPreparation preparation;
    preparation.drift = drift;
    preparation.firstPoint = first;
    preparation.lowerBranch = lower;
    return preparation;
}

// The largest absolute difference over the nodes defined in both grids, 0 if there are none.
// Differing shapes or differing undefined nodes fail the calling test from in here.
double largestDifference(const ForcGrid& a, const ForcGrid& b)
{
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.columns, b.columns);
    double largest = 0;
    for (std::size_t n = 0; n < a.moment.size(); ++n) {
        // This check is needed because std::max(largest, NaN) returns largest: a node undefined on
        // one side would otherwise leave no trace in the result.
        EXPECT_EQ(std::isnan(a.moment[n]), std::isnan(b.moment[n])) << n;
        if (!std::isnan(a.moment[n]))
            largest = std::max(largest, std::fabs(a.moment[n] - b.moment[n]));
    }
    return largest;
}

TEST(ForcCurves, GridOfCurvesOnTheLattice)
{
    // Fields already on the lattice need no real interpolation, so the measured moments must come
    // back to within rounding, 1e-15.
    const ForcGrid grid = prepareForcGrid(quadraticCurves(), preparationOf(DriftCorrection::None));
    EXPECT_EQ(grid.rows, 30u);
    EXPECT_EQ(grid.columns, 41u);
    EXPECT_EQ(grid.curvesUsed, 30u);
    EXPECT_TRUE(grid.leftOut.empty());
    EXPECT_NEAR(grid.baFirst, 0, 1e-15);
    EXPECT_NEAR(grid.baStep, 1e-3, 1e-15);
    EXPECT_NEAR(grid.bbFirst, 0, 1e-15);
    EXPECT_NEAR(grid.bbStep, 1e-3, 1e-15);
    for (std::size_t i = 0; i < grid.rows; ++i)
        for (std::size_t j = 0; j < grid.columns; ++j) {
            // Both axes start at 0 with the same step, so j < i means Bb below Ba, where a curve
            // has no points. Those nodes must be NaN, not a value carried over from the curve's
            // start.
            if (j < i)
                EXPECT_TRUE(std::isnan(grid.at(i, j))) << i << "," << j;
            else
                EXPECT_NEAR(grid.at(i, j), quadratic(grid.ba(i), grid.bb(j)), 1e-15) << i << "," << j;
        }
}

TEST(ForcCurves, CurvesOffTheLatticeAreInterpolatedToIt)
{
    // Every other curve measured half a step off in Bb, moments linear in
    // Bb along it: both interpolations give the lattice values exactly.
    std::vector<ForcCurve> curves;
    // For a fixed Ba this is a straight line in Bb. With quadratic's 1.1 * bb * bb, linear
    // interpolation midway between points 1 mT apart would be off by 1.1 * 0.25e-6 = 2.75e-7, far
    // above the tolerance of 1e-14.
    const auto moment = [](double ba, double bb) { return 2e-4 + 0.3 * bb - 4 * ba * bb; };
    for (int r = 19; r >= 0; --r) {
        ForcCurve curve;
        curve.reversalField = r * 1e-3;
        // Only the points move; the reversal field stays on the lattice, so the rows keep their 1
        // mT spacing. Curve r = 19 has points from 19.5 to 24.5 mT with Ba still 19 mT.
        const double shift = r % 2 ? 0.5e-3 : 0;
        for (int k = r; k <= 24; ++k)
            curve.points.push_back({k * 1e-3 + shift, moment(r * 1e-3, k * 1e-3 + shift)});
        curves.push_back(curve);
    }
    for (const Interpolation kind : {Interpolation::Linear, Interpolation::PiecewiseCubic}) {
        ForcPreparation preparation = preparationOf(DriftCorrection::None);
        preparation.grid = kind;
        const ForcGrid grid = prepareForcGrid(curves, preparation);
        ASSERT_EQ(grid.rows, 20u);
        // The diagonal and the last column are not compared: a shifted curve starts half a step
        // above its diagonal node, and shifted and unshifted curves end at different fields.
        for (std::size_t i = 0; i < grid.rows; ++i)
            for (std::size_t j = i + 1; j + 1 < grid.columns; ++j)
                EXPECT_NEAR(grid.at(i, j), moment(grid.ba(i), grid.bb(j)), 1e-14) << i << "," << j;
    }
}

// The interpolations onto the grid split over threads: the same grid, bit
// for bit, as on one, for noisy drifting curves half of them off the lattice.
TEST(ForcCurves, SameGridOnOneThreadAndOnMany)
{
    synthetic::ForcSpecimen specimen;
    specimen.curves = 60;
    // The drift correction chosen below works from calibration points, so the specimen must have
    // them.
    specimen.calibration = true;
    specimen.driftPerPoint = 1e-9;
    specimen.noise = 1e-7;
    std::vector<ForcCurve> curves = synthetic::makeForcs(specimen);
    // Shifting fields by 0.3 mT while leaving the moments alone puts every second curve between
    // the lattice nodes.
    for (std::size_t k = 0; k < curves.size(); k += 2)
        for (MeasuredPoint& p : curves[k].points)
            p.field += 0.3e-3;
    for (const Interpolation kind : {Interpolation::Linear, Interpolation::PiecewiseCubic}) {
        ForcPreparation preparation = preparationOf(DriftCorrection::PiecewiseCubic);
        preparation.grid = kind;
        WorkerPool one(1), many(4);
        const ForcGrid a = prepareForcGrid(curves, preparation, one);
        const ForcGrid b = prepareForcGrid(curves, preparation, many);
        ASSERT_EQ(a.moment.size(), b.moment.size());
        // Guards against a comparison that passes because the grid is nearly empty.
        ASSERT_GT(a.moment.size(), 1000u);
        // Comparing bytes also covers the undefined nodes, which == would call different even when
        // both grids hold the same NaN.
        EXPECT_EQ(std::memcmp(a.moment.data(), b.moment.data(), a.moment.size() * sizeof(double)), 0);
    }
}

TEST(ForcCurves, DriftRemovedFromTheCalibrationPoints)
{
    const ForcGrid clean = prepareForcGrid(quadraticCurves(), preparationOf(DriftCorrection::None));
    // From -1e-5 at position 0 the drift rises by 3e-7 a point. The 30 curves hold 795 points and
    // 30 calibrations, so with all of them present the last position is 824 and its drift
    // 2.372e-4.
    const auto linear = [](double p) { return 3e-7 * p - 1e-5; };
    const struct {
        const char* name;
        DriftCorrection correction;
        std::vector<int> withoutCalibration; // curve indices
        std::size_t missing;
    } cases[] = {
        {"linear", DriftCorrection::Linear, {}, 0},
        {"piecewise cubic", DriftCorrection::PiecewiseCubic, {}, 0},
        {"linear, calibrations missing", DriftCorrection::Linear, {4, 5, 17}, 3},
        {"piecewise cubic, calibrations missing", DriftCorrection::PiecewiseCubic, {0, 9, 29}, 3},
    };
    // Both corrections must reproduce a straight drift, including outside the calibrations: the
    // last curve's 41 points come after its calibration, and without curve 0's calibration 12
    // points come before the first one.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<ForcCurve> curves = quadraticCurves();
        // Done before addDrift, so that the positions are those of a sequence in which these
        // calibrations were never measured.
        for (const int k : row.withoutCalibration)
            curves[static_cast<std::size_t>(k)].calibration.reset();
        addDrift(curves, linear);
        const ForcGrid corrected = prepareForcGrid(curves, preparationOf(row.correction));
        EXPECT_EQ(corrected.calibrationsMissing, row.missing);
        // The correction keeps the first calibration's moment: the clean
        // moments shifted by the drift at the first calibration point.
        const double shift = linear(row.withoutCalibration.empty() || row.withoutCalibration[0] != 0 ? 0 : 12);
        double largest = 0;
        for (std::size_t n = 0; n < clean.moment.size(); ++n)
            if (!std::isnan(clean.moment[n]))
                largest = std::max(largest, std::fabs(corrected.moment[n] - shift - clean.moment[n]));
        EXPECT_LT(largest, 1e-15);
    }
    std::vector<ForcCurve> curves = quadraticCurves();
    addDrift(curves, linear);
    // The counter-check: uncorrected, the same drift shows clearly, so the small differences above
    // come from the correction.
    EXPECT_GT(largestDifference(prepareForcGrid(curves, preparationOf(DriftCorrection::None)), clean), 1e-5);
}

TEST(ForcCurves, FirstPointKeptReplacedOrDropped)
{
    std::vector<ForcCurve> curves = quadraticCurves();
    // Index 0 is the point at Bb = Ba, so the artefact sits on the grid's diagonal and nowhere
    // else.
    for (ForcCurve& curve : curves)
        curve.points[0].moment += 5e-4; // the reversal's artefact
    const struct {
        FirstPoint first;
        std::function<double(double ba)> diagonal; // expected moment at Bb = Ba; NaN: undefined
    } cases[] = {
        {FirstPoint::Keep, [](double ba) { return quadratic(ba, ba) + 5e-4; }},
        {FirstPoint::Replace,
            [](double ba) {
                // The replacement is the line through the next two points carried back to Ba.
                // Because of the 1.1 * bb * bb term it lies 2 * 1.1 * h * h = 2.2e-6 below the
                // undisturbed moment, so the test tells extrapolation from restoring the original
                // value.
                const double h = 1e-3;
                return 2 * quadratic(ba, ba + h) - quadratic(ba, ba + 2 * h);
            }},
        {FirstPoint::Drop, [](double) { return nan; }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.first));
        const ForcGrid grid = prepareForcGrid(curves, preparationOf(DriftCorrection::None, row.first));
        // Dropping the first points moves the lowest Bb node a step up.
        const std::size_t offset = row.first == FirstPoint::Drop ? 1 : 0;
        // With the first points dropped the lowest curve starts at 1 mT, so column j stands for j
        // + 1 mT and the diagonal node of row i moves to column i - 1.
        EXPECT_NEAR(grid.bbFirst, offset * 1e-3, 1e-15);
        for (std::size_t i = 0; i < grid.rows; ++i) {
            const double expected = row.diagonal(grid.ba(i));
            if (std::isnan(expected)) {
                // Row 0 has no diagonal node once the first points are dropped; the test also
                // keeps the unsigned i - offset from wrapping round.
                if (i >= offset) {
                    EXPECT_TRUE(std::isnan(grid.at(i, i - offset))) << i;
                }
            } else {
                EXPECT_NEAR(grid.at(i, i), expected, 1e-15) << i;
            }
            // The node one step above the diagonal must hold the measured moment whatever is done
            // with the first point, so the artefact may not leak into its neighbour.
            EXPECT_NEAR(grid.at(i, i + 1 - offset), quadratic(grid.ba(i), grid.bb(i + 1 - offset)), 1e-15) << i;
        }
    }
}

TEST(ForcCurves, LowerBranchSubtractedLeavesTheDistribution)
{
    synthetic::ForcSpecimen specimen;
    specimen.curves = 80;
    specimen.top = 0.06;
    specimen.components = {{1.0, 0.02, 0.0, 0.005, 0.004}};
    const std::vector<ForcCurve> curves = synthetic::makeForcs(specimen);
    const ForcGrid kept = prepareForcGrid(curves, preparationOf(DriftCorrection::None));
    const ForcGrid subtracted
        = prepareForcGrid(curves, preparationOf(DriftCorrection::None, FirstPoint::Keep, LowerBranch::Subtract));
    // Row 0 is the curve of the lowest reversal field, the lower branch itself, so subtracting it
    // leaves zero. An undefined node would fail here too.
    for (std::size_t j = 0; j < subtracted.columns; ++j)
        EXPECT_NEAR(subtracted.at(0, j), 0.0, 1e-18) << j;
    ForcSmoothing smoothing;
    const ForcDistribution a = computeForcDistribution(kept, smoothing, 1);
    const ForcDistribution b = computeForcDistribution(subtracted, smoothing, 1);
    // What is subtracted depends on Bb alone, and the mixed derivative in Ba and Bb that defines
    // the distribution does not see it. The comparison stays three nodes inside the grid's edges
    // and begins six columns beyond column i.
    for (std::size_t i = 3; i + 3 < a.rows; ++i)
        for (std::size_t j = i + 6; j + 3 < a.columns; ++j)
            ASSERT_NEAR(a.rho(i, j), b.rho(i, j), 1e-9) << i << "," << j;
}

TEST(ForcCurves, UnusableCurvesLeftOutByName)
{
    using Change = std::function<void(ForcCurve&)>;
    // Points are counted after the first-point rule: three points with the first dropped leave
    // two, as unusable as a curve of two. The finite 1e300 is reported as out of range, not as not
    // finite.
    const struct {
        const char* name;
        Change change; // to curve 3 (Ba = 26 mT)
        FirstPoint first;
        ForcCurveProblem problem;
    } cases[] = {
        {"a field NaN", [](ForcCurve& c) { c.points[4].field = nan; }, FirstPoint::Keep, ForcCurveProblem::NotFinite},
        {"a moment NaN", [](ForcCurve& c) { c.points[2].moment = nan; }, FirstPoint::Keep, ForcCurveProblem::NotFinite},
        {"the reversal field infinite", [](ForcCurve& c) { c.reversalField = -infinity; }, FirstPoint::Keep,
            ForcCurveProblem::NotFinite},
        {"a moment of 1e300", [](ForcCurve& c) { c.points[1].moment = 1e300; }, FirstPoint::Keep, ForcCurveProblem::OutOfRange},
        {"a field of 1e6 T", [](ForcCurve& c) { c.points.back().field = 1e6; }, FirstPoint::Keep, ForcCurveProblem::OutOfRange},
        {"two fields swapped", [](ForcCurve& c) { std::swap(c.points[5].field, c.points[6].field); }, FirstPoint::Keep,
            ForcCurveProblem::FieldsNotRising},
        {"a field repeated", [](ForcCurve& c) { c.points[7].field = c.points[6].field; }, FirstPoint::Keep,
            ForcCurveProblem::FieldsNotRising},
        {"the reversal field two steps above the curve", [](ForcCurve& c) { c.reversalField += 2e-3; }, FirstPoint::Keep,
            ForcCurveProblem::ReversalAboveCurve},
        {"the reversal field of the curve before",
            [](ForcCurve& c) {
                // Raises 26 mT to 27 mT, the reversal field of curve 2. The point at 26 mT must go
                // as well, or the reversal field would lie above the curve's start and a different
                // problem could be reported.
                c.reversalField += 1e-3;
                c.points.erase(c.points.begin());
            },
            FirstPoint::Keep,
            ForcCurveProblem::RepeatedReversal},
        {"two points", [](ForcCurve& c) { c.points.resize(2); }, FirstPoint::Keep, ForcCurveProblem::TooFewPoints},
        {"no points", [](ForcCurve& c) { c.points.clear(); }, FirstPoint::Replace, ForcCurveProblem::TooFewPoints},
        {"three points, the first dropped", [](ForcCurve& c) { c.points.resize(3); }, FirstPoint::Drop,
            ForcCurveProblem::TooFewPoints},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<ForcCurve> curves = quadraticCurves();
        row.change(curves[3]);
        // Taking out one curve leaves ample calibration points for the linear correction, so the
        // curve's own problem is what gets reported.
        const ForcGrid grid = prepareForcGrid(curves, preparationOf(DriftCorrection::Linear, row.first));
        ASSERT_EQ(grid.leftOut.size(), 1u);
        EXPECT_EQ(grid.leftOut[0].curve, 3u);
        EXPECT_EQ(grid.leftOut[0].problem, row.problem);
        EXPECT_EQ(grid.curvesUsed, 29u);
        // The row of the curve left out is bridged from its neighbours.
        EXPECT_EQ(grid.rows, 30u);
        // NaN is allowed, since the nodes below the diagonal are undefined; an infinity would mean
        // that the spoiled curve had reached the grid.
        for (const double m : grid.moment)
            EXPECT_FALSE(std::isinf(m));
    }
    EXPECT_EQ(forcCurveProblemText(ForcCurveProblem::RepeatedReversal), "the reversal field repeats an earlier curve's");
}

TEST(ForcCurves, NothingToPrepareIsReported)
{
    const auto only = [](std::size_t count) {
        std::vector<ForcCurve> curves = quadraticCurves();
        curves.resize(count);
        return curves;
    };
    std::vector<ForcCurve> allNan = quadraticCurves(3);
    // One NaN moment is enough to make a whole curve unusable.
    for (ForcCurve& curve : allNan)
        curve.points[0].moment = nan;
    std::vector<ForcCurve> oneCalibration = quadraticCurves();
    // Starts at 1, so curve 0 keeps the single calibration point. The curves themselves stay
    // usable, so the report is about the drift correction and not the curve count.
    for (std::size_t k = 1; k < oneCalibration.size(); ++k)
        oneCalibration[k].calibration.reset();
    std::vector<ForcCurve> nanCalibrations = quadraticCurves();
    for (ForcCurve& curve : nanCalibrations)
        curve.calibration->moment = nan;
    // Two curves a tesla apart in fields measured a nanotesla apart.
    std::vector<ForcCurve> tinyStep(2);
    // Two of the three intervals in each curve are 1e-9 T, while the fields span -1 to 1 T. A grid
    // with that step would need about 2e9 columns for 8 measured points, which must be refused
    // before it is allocated.
    tinyStep[0].reversalField = -1;
    tinyStep[0].points = {{-1, 0}, {-1 + 1e-9, 0}, {-1 + 2e-9, 0}, {1, 1}};
    tinyStep[1].reversalField = 0;
    tinyStep[1].points = {{0, 0}, {1e-9, 0}, {2e-9, 0}, {1, 1}};

    const struct {
        const char* name;
        std::vector<ForcCurve> curves;
        DriftCorrection drift;
        // The offset tells the reports apart: 1 for too few curves, 2 for too few calibration
        // points, 3 for too many grid nodes.
        std::uint16_t offset;
        std::string message;
    } cases[] = {
        {"no curves", {}, DriftCorrection::None, 0x0001,
            "Illegal function call in the FORC data: usable curves 0 of 0, at least 2 needed"},
        {"one curve", only(1), DriftCorrection::None, 0x0001,
            "Illegal function call in the FORC data: usable curves 1 of 1, at least 2 needed"},
        {"every curve with a NaN", allNan, DriftCorrection::None, 0x0001,
            "Illegal function call in the FORC data: usable curves 0 of 3, at least 2 needed"},
        {"one calibration point", oneCalibration, DriftCorrection::Linear, 0x0002,
            "Illegal function call in the FORC drift correction: usable calibration points 1, at least 2 needed"},
        {"calibration moments NaN", nanCalibrations, DriftCorrection::PiecewiseCubic, 0x0002,
            "Illegal function call in the FORC drift correction: usable calibration points 0, at least 2 needed"},
        {"a tiny field step over a wide range", tinyStep, DriftCorrection::None, 0x0003,
            "Illegal function call in the FORC data: the field steps leave too many grid nodes for 8 points"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            prepareForcGrid(row.curves, preparationOf(row.drift));
            // Reached only if the call returns, which none of these inputs may do.
            ADD_FAILURE() << "no error";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.code(), ErrorCode::IllegalFunctionCall);
            EXPECT_EQ(e.location(), (Location{0x8100, row.offset}));
            EXPECT_EQ(e.message(), row.message);
        }
    }
}

TEST(ForcCurves, InterpolationsHoldTheEndsAndTheShape)
{
    const std::vector<double> x{0, 1, 2, 3, 4};
    const std::vector<double> line{1, 3, 5, 7, 9};
    const std::vector<double> step{0, 0, 1, 1, 1};
    // At 1.25 the cubic between (1, 0) and (2, 1) has slope 0 at both ends, as each borders a flat
    // stretch. With t = 0.25 it gives 3t² - 2t³ = 0.1875 - 0.03125 = 0.15625, against 0.25 on the
    // straight line.
    const struct {
        const std::vector<double>& y;
        double at;
        double linear, cubic;
    } cases[] = {
        {line, -1, 1, 1},        // before the first point: its value
        {line, 5, 9, 9},         // after the last
        {line, 2.5, 6, 6},       // a line is kept by both
        {line, 0.25, 1.5, 1.5},
        {step, 1.5, 0.5, 0.5},   // the cubic is monotone: flat ends, no overshoot
        {step, 2.5, 1, 1},
        {step, 0.5, 0, 0},
        {step, 1.25, 0.25, 0.15625},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.at);
        EXPECT_DOUBLE_EQ(interpolateLinear(x, row.y, row.at), row.linear);
        EXPECT_DOUBLE_EQ(interpolatePiecewiseCubic(x, row.y, row.at), row.cubic);
    }
}

} // namespace
} // namespace hysgraf

namespace hysgraf {
namespace {

// Curve sets spoiled at random (a fixed seed): every run of the whole way
// to the CSV ends in numbers or in a FatalError, and every number it gives
// is finite.
TEST(ForcCurves, SpoiledCurveSetsEndInNumbersOrAReport)
{
    // The seed fixes the generator's own sequence, but the standard leaves the distribution's
    // algorithm to the library, so a given set number can hold different curves on another
    // platform.
    std::mt19937_64 random(24);
    const auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    const auto chance = [&](double p) { return uniform(0, 1) < p; };
    // Drawn by truncating uniform(0, 8) to an index, so the 8 in the calls below must follow the
    // length of this list.
    const double spoilers[] = {nan, infinity, -infinity, 1e300, -1e300, 1e-300, 0.0, 5e3};
    std::size_t reports = 0, runs = 0;
    for (int set = 0; set < 300; ++set) {
        // Truncation gives 0 to 11 curves, so sets with none or one occur too and must end in a
        // report.
        std::vector<ForcCurve> curves = quadraticCurves(static_cast<int>(uniform(0, 12)));
        for (ForcCurve& curve : curves) {
            if (chance(0.2))
                curve.points.resize(static_cast<std::size_t>(uniform(0, static_cast<double>(curve.points.size()))));
            // The size check matters because the truncation above can leave a curve empty, and
            // front() and back() need at least one point.
            if (chance(0.1) && curve.points.size() > 1)
                std::swap(curve.points.front(), curve.points.back());
            if (chance(0.3))
                curve.calibration.reset();
            for (MeasuredPoint& p : curve.points) {
                if (chance(0.01))
                    p.field = spoilers[static_cast<std::size_t>(uniform(0, 8))];
                if (chance(0.01))
                    p.moment = spoilers[static_cast<std::size_t>(uniform(0, 8))];
                // At most 0.3 mT either way: two neighbours 1 mT apart come no closer than 0.4 mT,
                // so this alone moves points off the lattice without breaking their rising order.
                p.field += uniform(-3e-4, 3e-4) * (chance(0.05) ? 1 : 0);
            }
            if (chance(0.05))
                curve.reversalField = spoilers[static_cast<std::size_t>(uniform(0, 8))];
        }
        ForcPreparation preparation;
        // The set number is read as mixed digits, so the 3 * 3 * 2 * 2 = 36 preparations come
        // round every 36 sets. Set 22 gives 1, 1, 0 and 1. The casts rely on the enumerators being
        // numbered from 0 without gaps.
        preparation.drift = static_cast<DriftCorrection>(set % 3);
        preparation.firstPoint = static_cast<FirstPoint>(set / 3 % 3);
        preparation.lowerBranch = static_cast<LowerBranch>(set / 9 % 2);
        preparation.grid = static_cast<Interpolation>(set / 18 % 2);
        ForcSmoothing smoothing;
        // Uses the same digit as the drift correction, so these two change together from set to
        // set.
        smoothing.kind = static_cast<SmoothingKind>(set % 3);
        smoothing.factor = 1 + set % 4;
        try {
            const ForcGrid grid = prepareForcGrid(curves, preparation);
            const ForcDistribution rho = computeForcDistribution(grid, smoothing, 2);
            // An undefined node may be NaN, but a node with a value must have a finite standard
            // error as well.
            for (std::size_t n = 0; n < rho.rhoValues.size(); ++n)
                if (!std::isnan(rho.rhoValues[n])) {
                    ASSERT_TRUE(std::isfinite(rho.rhoValues[n])) << set;
                    ASSERT_TRUE(std::isfinite(rho.standardErrors[n])) << set;
                }
            const ForcSummary summary = summarizeForc(rho);
            ASSERT_TRUE(std::isfinite(summary.sum)) << set;
            const std::string csv = forcGridCsv(rho);
            // The search covers the whole text, so undefined nodes must be written some other way,
            // and no heading may contain these letters either.
            ASSERT_EQ(csv.find("nan"), std::string::npos) << set;
            ASSERT_EQ(csv.find("inf"), std::string::npos) << set;
            ++runs;
        } catch (const FatalError& e) {
            // Any step of the way may report, but under the segment that prepareForcGrid's own
            // reports carry. Other exception types are not caught and fail the test.
            EXPECT_EQ(e.location().segment, 0x8100) << set;
            ++reports;
        }
    }
    // Both ways are taken.
    EXPECT_GT(runs, 50u);
    // Together with the bound on runs this keeps the test from passing when nearly all sets end
    // the same way, for example if the spoiling became too harsh or too mild.
    EXPECT_GT(reports, 10u);
}

} // namespace
} // namespace hysgraf
