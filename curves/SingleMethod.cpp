#include "curves/SingleMethod.h"

#include <cmath>
#include <optional>

namespace hysgraf {
namespace {

constexpr double highFieldShare = 0.7;
constexpr std::size_t minimumFitPoints = 3;

bool negative(double value) { return value < 0; }

// Where `value(i)` first reaches 0 along points first..last: at a point
// where it is exactly 0, or between the first two consecutive points of
// opposite sign, linearly in `position(i)`. Returns the position there and
// the index of the point before the crossing (the point itself for an exact
// 0).
struct Crossing {
    double position;
    std::size_t before;
};

template<typename Value, typename Position>
std::optional<Crossing> firstZero(std::size_t first, std::size_t last, Value value, Position position)
{
    for (std::size_t i = first; i <= last; ++i) {
        const double v = value(i);
        if (v == 0)
            return Crossing {position(i), i};
        if (i == last)
            break;
        const double next = value(i + 1);
        if (next != 0 && negative(v) != negative(next)) {
            const double p = position(i);
            return Crossing {p + (0 - v) * (position(i + 1) - p) / (next - v), i};
        }
    }
    return std::nullopt;
}

// Least squares through the points from `first` on that `take` accepts,
// centred on their means so that fields of a few tesla and moments of
// 1e-9 Am^2 lose nothing to cancellation.
struct Fit {
    std::size_t count = 0;
    bool spread = false;
    FieldLine line;
};

template<typename Take>
Fit fitLine(std::span<const MeasuredPoint> points, std::size_t first, Take take)
{
    Fit fit;
    double sumB = 0, sumM = 0;
    for (std::size_t i = first; i < points.size(); ++i) {
        if (take(points[i].field)) {
            ++fit.count;
            sumB += points[i].field;
            sumM += points[i].moment;
        }
    }
    if (fit.count == 0)
        return fit;
    const double meanB = sumB / static_cast<double>(fit.count);
    const double meanM = sumM / static_cast<double>(fit.count);
    double sxx = 0, sxy = 0;
    for (std::size_t i = first; i < points.size(); ++i) {
        if (take(points[i].field)) {
            const double db = points[i].field - meanB;
            sxx += db * db;
            sxy += db * (points[i].moment - meanM);
        }
    }
    fit.spread = sxx > 0;
    if (fit.spread) {
        fit.line.slope = sxy / sxx;
        fit.line.intercept = meanM - fit.line.slope * meanB;
    }
    return fit;
}

} // namespace

LoopReduction reduceLoop(std::span<const MeasuredPoint> loop, std::span<const MeasuredPoint> backfield)
{
    LoopReduction r;
    const auto fail = [&r](ReductionProblem problem) {
        r.problem = problem;
        return r;
    };
    if (loop.empty())
        return fail(ReductionProblem::NoLoop);
    if (backfield.empty())
        return fail(ReductionProblem::NoBackfieldCurve);

    // The first point of the lowest field, and the first point of the
    // highest field before it; with no point before it the upper branch is
    // the lowest point alone.
    for (std::size_t i = 1; i < loop.size(); ++i) {
        if (loop[i].field < loop[r.lowest].field)
            r.lowest = i;
    }
    r.upperBegin = r.lowest;
    for (std::size_t i = 0; i < r.lowest; ++i) {
        if (i == 0 || loop[i].field > loop[r.upperBegin].field)
            r.upperBegin = i;
    }
    const std::size_t last = loop.size() - 1;

    // Bmax of the loop; points before the upper branch lie between the
    // lowest and the highest field of the branches, so it is the branches'.
    for (const MeasuredPoint& point : loop) {
        const double magnitude = std::fabs(point.field);
        if (magnitude > r.bMax)
            r.bMax = magnitude;
    }
    const double threshold = highFieldShare * r.bMax;
    const Fit positive = fitLine(loop, r.upperBegin, [threshold](double b) { return b >= threshold; });
    const Fit negativeFit = fitLine(loop, r.upperBegin, [threshold](double b) { return b <= -threshold; });
    if (negativeFit.count == 0)
        return fail(ReductionProblem::NoNegativeHighField);
    if (positive.count < minimumFitPoints)
        return fail(ReductionProblem::TooFewPositiveHighField);
    if (negativeFit.count < minimumFitPoints)
        return fail(ReductionProblem::TooFewNegativeHighField);
    if (!positive.spread || !negativeFit.spread)
        return fail(ReductionProblem::HighFieldWithoutSpread);
    r.positiveHighField = positive.line;
    r.negativeHighField = negativeFit.line;
    r.chiHf = (positive.line.slope + negativeFit.line.slope) / 2;
    r.ms = (positive.line.intercept - negativeFit.line.intercept) / 2;
    r.dMs = std::fabs(positive.line.intercept + negativeFit.line.intercept) / 2;

    const auto field = [loop](std::size_t i) { return loop[i].field; };
    const auto corrected = [loop, chi = r.chiHf](std::size_t i) { return loop[i].moment - chi * loop[i].field; };

    const auto upperRemanence = firstZero(r.upperBegin, r.lowest, field, corrected);
    if (!upperRemanence)
        return fail(ReductionProblem::NoFieldZeroOnUpperBranch);
    const auto lowerRemanence = firstZero(r.lowest, last, field, corrected);
    if (!lowerRemanence)
        return fail(ReductionProblem::NoFieldZeroOnLowerBranch);
    r.remanenceUpper = upperRemanence->position;
    r.remanenceLower = lowerRemanence->position;
    r.mrs = (std::fabs(r.remanenceUpper) + std::fabs(r.remanenceLower)) / 2;
    r.dMrs = std::fabs(std::fabs(r.remanenceUpper) - std::fabs(r.remanenceLower)) / 2;

    const auto upperCoercivity = firstZero(r.upperBegin, r.lowest, corrected, field);
    if (!upperCoercivity)
        return fail(ReductionProblem::NoMomentSignChangeOnUpperBranch);
    const auto lowerCoercivity = firstZero(r.lowest, last, corrected, field);
    if (!lowerCoercivity)
        return fail(ReductionProblem::NoMomentSignChangeOnLowerBranch);
    r.coercivityUpper = upperCoercivity->position;
    r.coercivityLower = lowerCoercivity->position;
    r.hc = (std::fabs(r.coercivityUpper) + std::fabs(r.coercivityLower)) / 2;
    r.dHc = std::fabs(std::fabs(r.coercivityUpper) - std::fabs(r.coercivityLower)) / 2;

    const auto stepField = [backfield](std::size_t i) { return std::fabs(backfield[i].field); };
    const auto stepMoment = [backfield](std::size_t i) { return backfield[i].moment; };
    const auto remanence = firstZero(0, backfield.size() - 1, stepMoment, stepField);
    if (!remanence)
        return fail(ReductionProblem::NoBackfieldSignChange);
    r.hcr = remanence->position;
    const std::size_t k = remanence->before;
    if (stepMoment(k) != 0)
        r.dHcr = std::fabs(stepField(k + 1) - stepField(k)) / 2;
    else if (k > 0)
        r.dHcr = std::fabs(stepField(k) - stepField(k - 1)) / 2;
    else if (backfield.size() > 1)
        r.dHcr = std::fabs(stepField(1) - stepField(0)) / 2;
    return r;
}

LoopReducer singleMethodReducer()
{
    return [](const PointKey&, std::span<const MeasuredPoint> loop, std::span<const MeasuredPoint> backfield) {
        return reduceLoop(loop, backfield);
    };
}

} // namespace hysgraf
