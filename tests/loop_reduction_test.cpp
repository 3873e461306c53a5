// The reduction of a loop and a backfield curve to Ms, Mrs, Hc, Hcr and
// their errors, on synthetic curves whose parameters are known: a tanh loop
// with a paramagnetic slope and an initial curve, a piecewise-linear loop
// shifted in field and moment (linear interpolation is exact on it, so the
// errors are known to rounding), and one curve per reason for leaving a
// specimen out.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "curves/SingleMethod.h"

namespace hysgraf {
namespace {

using Curve = std::function<double(double)>;

// A loop swept through the given turning fields, in steps of 1/stepsPerTesla
// T (fields as whole step counts, so that 0 is met exactly): falling fields
// follow `upper`, rising ones `lower`, and the first sweep `initial` when
// it is given.
std::vector<MeasuredPoint> sweep(std::vector<int> turns, int stepsPerTesla, const Curve& upper, const Curve& lower,
    const Curve& initial = {})
{
    std::vector<MeasuredPoint> points;
    const auto add = [&](int k, const Curve& curve) {
        const double b = static_cast<double>(k) / stepsPerTesla;
        points.push_back({b, curve(b)});
    };
    for (std::size_t j = 0; j + 1 < turns.size(); ++j) {
        const int from = turns[j];
        const int to = turns[j + 1];
        const Curve& curve = j == 0 && initial ? initial : (to < from ? upper : lower);
        if (j == 0)
            add(from, curve);
        for (int k = from; k != to;) {
            k += to > from ? 1 : -1;
            add(k, curve);
        }
    }
    return points;
}

// A backfield curve: the moment after fields -k/stepsPerTesla T for
// k = 0..steps.
std::vector<MeasuredPoint> backfieldCurve(int steps, int stepsPerTesla, const Curve& moment)
{
    std::vector<MeasuredPoint> points;
    for (int k = 0; k <= steps; ++k) {
        const double b = -static_cast<double>(k) / stepsPerTesla;
        points.push_back({b, moment(std::fabs(b))});
    }
    return points;
}

double clampUnit(double x) { return std::fmax(-1.0, std::fmin(1.0, x)); }

TEST(LoopReduction, RecoversATanhLoopWithSlopeAndInitialCurve)
{
    // Ms 5e-6 Am^2, Hc 15 mT, a paramagnetic 2e-7 Am^2/T, 1 T in 5 mT steps;
    // the initial curve rises from 0 and meets the upper branch only at 1 T,
    // lying 30 % below it at 0.7 T: any of its points in a fit would show. Hcr 45 mT lies midway between two steps of 10 mT, and
    // the backfield curve is odd about it, so the crossing is exact.
    const double ms = 5e-6, hc = 0.015, width = 0.04, chi = 2e-7;
    const Curve upper = [=](double b) { return ms * std::tanh((b + hc) / width) + chi * b; };
    const Curve lower = [=](double b) { return ms * std::tanh((b - hc) / width) + chi * b; };
    const Curve initial = [=](double b) { return b * upper(b); };
    const auto loop = sweep({0, 200, -200, 200}, 200, upper, lower, initial);
    const double mr = 1.9e-6, hcr = 0.045;
    const auto backfield = backfieldCurve(10, 100, [=](double b) { return -mr * std::tanh((b - hcr) / 0.02); });

    const LoopReduction r = reduceLoop(loop, backfield);
    ASSERT_EQ(r.problem, ReductionProblem::None) << problemText(r.problem);
    EXPECT_EQ(r.upperBegin, 200u);
    EXPECT_EQ(r.lowest, 600u);
    EXPECT_NEAR(r.chiHf, chi, chi * 1e-6);
    EXPECT_NEAR(r.ms, ms, ms * 1e-9);
    EXPECT_NEAR(r.dMs, 0, ms * 1e-9);
    // B = 0 is a point of each branch: M' there is M, exactly.
    EXPECT_DOUBLE_EQ(r.mrs, ms * std::tanh(hc / width));
    EXPECT_NEAR(r.dMrs, 0, ms * 1e-15);
    // The crossing lies on a point, M' there differs from 0 by the slope's
    // small error only.
    EXPECT_NEAR(r.hc, hc, hc * 1e-9);
    EXPECT_NEAR(r.dHc, 0, hc * 1e-9);
    EXPECT_NEAR(r.coercivityUpper, -hc, hc * 1e-9);
    EXPECT_NEAR(r.coercivityLower, hc, hc * 1e-9);
    EXPECT_NEAR(r.hcr, hcr, 1e-15);
    EXPECT_NEAR(r.dHcr, 0.005, 1e-15);
}

TEST(LoopReduction, AnAsymmetricLoopGivesItsShiftsAsErrors)
{
    // Piecewise linear: saturation beyond the ramps, so the high-field lines
    // and the interpolations are exact. The loop is shifted by 4 mT in field
    // and by 0.03 in moment.
    const double ms = 1.0, hc = 0.02, width = 0.05, shift = 0.004, offset = 0.03, chi = 0.1;
    const Curve upper = [=](double b) { return ms * clampUnit((b + hc - shift) / width) + offset + chi * b; };
    const Curve lower = [=](double b) { return ms * clampUnit((b - hc - shift) / width) + offset + chi * b; };
    const auto loop = sweep({100, -100, 100}, 100, upper, lower);
    // The moment passes 0 at exactly 0.03 T, a step of the 10 mT curve.
    const auto backfield = backfieldCurve(6, 100, [](double b) { return 0.5 - b / 0.06; });

    const LoopReduction r = reduceLoop(loop, backfield);
    ASSERT_EQ(r.problem, ReductionProblem::None) << problemText(r.problem);
    EXPECT_EQ(r.upperBegin, 0u);
    EXPECT_EQ(r.lowest, 200u);
    EXPECT_NEAR(r.chiHf, chi, 1e-13);
    EXPECT_NEAR(r.ms, ms, 1e-13);
    EXPECT_NEAR(r.dMs, offset, 1e-13);
    // M'(0): upper 0.32 + 0.03, lower -0.48 + 0.03.
    EXPECT_NEAR(r.remanenceUpper, 0.35, 1e-13);
    EXPECT_NEAR(r.remanenceLower, -0.45, 1e-13);
    EXPECT_NEAR(r.mrs, 0.40, 1e-13);
    EXPECT_NEAR(r.dMrs, 0.05, 1e-13);
    // M' = 0 at -hc + shift - offset*width/ms and at hc + shift - the same.
    EXPECT_NEAR(r.coercivityUpper, -0.0175, 1e-13);
    EXPECT_NEAR(r.coercivityLower, 0.0225, 1e-13);
    EXPECT_NEAR(r.hc, 0.02, 1e-13);
    EXPECT_NEAR(r.dHc, 0.0025, 1e-13);
    // A step exactly at moment 0 gives its field, the error half the step
    // before it.
    EXPECT_NEAR(r.hcr, 0.03, 1e-15);
    EXPECT_NEAR(r.dHcr, 0.005, 1e-15);
}

TEST(LoopReduction, TheFirstPointOfTheHighestFieldStartsTheUpperBranch)
{
    // The highest field is met twice before the lowest (two readings at
    // 1 T); the first one starts the branch.
    const Curve upper = [](double b) { return clampUnit((b + 0.2) / 0.3) + 0.5 * b; };
    const Curve lower = [](double b) { return clampUnit((b - 0.2) / 0.3) + 0.5 * b; };
    auto loop = sweep({0, 10, -10, 10}, 10, upper, lower);
    loop.insert(loop.begin() + 11, loop[10]);
    const auto backfield = backfieldCurve(4, 10, [](double b) { return 0.25 - b; });
    const LoopReduction r = reduceLoop(loop, backfield);
    ASSERT_EQ(r.problem, ReductionProblem::None) << problemText(r.problem);
    EXPECT_EQ(r.upperBegin, 10u);
    EXPECT_EQ(r.lowest, 31u);
    EXPECT_NEAR(r.ms, 1.0, 1e-13);
    EXPECT_NEAR(r.chiHf, 0.5, 1e-13);
    EXPECT_NEAR(r.hc, 0.2, 1e-13);
    EXPECT_NEAR(r.hcr, 0.25, 1e-15);
    EXPECT_NEAR(r.dHcr, 0.05, 1e-15);
}

TEST(LoopReduction, ASpecimenThatCannotBeReducedGivesItsReason)
{
    const Curve upper = [](double b) { return clampUnit((b + 0.2) / 0.3) + 0.5 * b; };
    const Curve lower = [](double b) { return clampUnit((b - 0.2) / 0.3) + 0.5 * b; };
    const Curve lifted = [](double b) { return clampUnit((b + 0.2) / 0.3) + 3.0; };
    const auto good = sweep({10, -10, 10}, 10, upper, lower);
    const auto backfield = backfieldCurve(4, 10, [](double b) { return 0.25 - b; });
    const auto allPositive = backfieldCurve(4, 10, [](double b) { return 1.0 + b; });
    const auto without = [](std::vector<MeasuredPoint> loop, double low, double high) {
        std::erase_if(loop, [=](const MeasuredPoint& p) { return p.field > low && p.field < high; });
        return loop;
    };
    // Three readings at 1 T and none between 0.6 and 1 T: no field spread.
    auto flatTop = without(sweep({10, -10, 6}, 10, upper, lower), 0.65, 0.95);
    flatTop.insert(flatTop.begin(), 2, flatTop.front());

    struct Case {
        const char* what;
        std::vector<MeasuredPoint> loop;
        std::vector<MeasuredPoint> backfield;
        ReductionProblem problem;
    };
    const Case cases[] = {
        {"backfield steps only", {}, backfield, ReductionProblem::NoLoop},
        {"no backfield curve", good, {}, ReductionProblem::NoBackfieldCurve},
        {"the loop turns at -0.5 T", sweep({10, -5, 10}, 10, upper, lower), backfield,
            ReductionProblem::NoNegativeHighField},
        {"two points at or above 0.7 T", sweep({8, -10, 6}, 10, upper, lower), backfield,
            ReductionProblem::TooFewPositiveHighField},
        {"one point at or below -0.7 T", without(good, -0.95, -0.65), backfield,
            ReductionProblem::TooFewNegativeHighField},
        {"the positive points all at 1 T", flatTop, backfield, ReductionProblem::HighFieldWithoutSpread},
        {"all fields 0", std::vector<MeasuredPoint>(5, {0.0, 1.0}), backfield, ReductionProblem::HighFieldWithoutSpread},
        {"the loop starts at the lowest field", sweep({-10, 10, -10}, 10, upper, lower), backfield,
            ReductionProblem::NoFieldZeroOnUpperBranch},
        {"the lower branch stops at -0.1 T", sweep({10, -10, -1}, 10, upper, lower), backfield,
            ReductionProblem::NoFieldZeroOnLowerBranch},
        {"the corrected moment stays positive", sweep({10, -10, 10}, 10, lifted, lifted), backfield,
            ReductionProblem::NoMomentSignChangeOnUpperBranch},
        {"the lower branch stops at 0.1 T", sweep({10, -10, 1}, 10, upper, lower), backfield,
            ReductionProblem::NoMomentSignChangeOnLowerBranch},
        {"the backfield moment stays positive", good, allPositive, ReductionProblem::NoBackfieldSignChange},
        {"one backfield step", good, {{-0.02, 0.1}}, ReductionProblem::NoBackfieldSignChange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reduceLoop(c.loop, c.backfield).problem, c.problem);
    }
}

} // namespace
} // namespace hysgraf
