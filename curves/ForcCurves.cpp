#include "curves/ForcCurves.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>

#include "common/FatalError.h"
#include "curves/WorkerPool.h"

namespace hysgraf {
namespace {

constexpr Location tooFewCurvesSite{0x8100, 0x0001};
constexpr Location tooFewCalibrationsSite{0x8100, 0x0002};
constexpr Location gridTooLargeSite{0x8100, 0x0003};

constexpr double largestField = 1000;     // T; no laboratory field comes near it
constexpr double largestMoment = 1e100;   // keeps every square and sum of squares finite
constexpr double undefined = std::numeric_limits<double>::quiet_NaN();

// A curve through (x, y), x strictly rising; outside [x.front(), x.back()]
// held at its end values or extended along the line of its end interval.
// The piecewise-cubic form keeps the monotony of the
// data: slopes at the points are the weighted harmonic means of Fritsch and
// Carlson (1980), zero at a local extremum, with the one-sided
// three-point ends shape-limited as in SciPy's PchipInterpolator.
class Interpolant {
public:
    enum class Ends { Hold, Extend };

    Interpolant(std::span<const double> x, std::span<const double> y, Interpolation kind, Ends ends = Ends::Hold)
        : x_(x)
        , y_(y)
        , ends_(ends)
    {
        if (kind == Interpolation::PiecewiseCubic && x.size() > 2)
            computeSlopes();
    }

    double operator()(double at) const
    {
        if (x_.size() < 2 || at <= x_.front() || at >= x_.back()) {
            std::size_t hint = 0;
            return (*this)(at, hint);
        }
        std::size_t hint = static_cast<std::size_t>(std::upper_bound(x_.begin(), x_.end(), at) - x_.begin()) - 1;
        return (*this)(at, hint);
    }

    // The same, for points asked for in rising order: `hint` keeps the
    // interval of the last one, so a sweep costs one step a point.
    double operator()(double at, std::size_t& hint) const
    {
        const std::size_t n = x_.size();
        if (ends_ == Ends::Extend && n > 1 && (at < x_.front() || at > x_.back())) {
            const std::size_t k = at < x_.front() ? 0 : n - 2;
            return y_[k] + (at - x_[k]) * (y_[k + 1] - y_[k]) / (x_[k + 1] - x_[k]);
        }
        if (at <= x_.front())
            return y_.front();
        if (at >= x_.back())
            return y_.back();
        // k: the last point at or below `at`.
        if (hint >= n - 1 || x_[hint] > at)
            hint = 0;
        while (x_[hint + 1] <= at)
            ++hint;
        const std::size_t k = hint;
        const double h = x_[k + 1] - x_[k];
        const double t = (at - x_[k]) / h;
        if (slopes_.empty() || n < 3)
            return y_[k] + t * (y_[k + 1] - y_[k]);
        const double t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * y_[k] + (t3 - 2 * t2 + t) * h * slopes_[k] + (-2 * t3 + 3 * t2) * y_[k + 1]
            + (t3 - t2) * h * slopes_[k + 1];
    }

private:
    void computeSlopes()
    {
        const std::size_t n = x_.size();
        std::vector<double> h(n - 1), delta(n - 1);
        for (std::size_t k = 0; k + 1 < n; ++k) {
            h[k] = x_[k + 1] - x_[k];
            delta[k] = (y_[k + 1] - y_[k]) / h[k];
        }
        slopes_.assign(n, 0.0);
        for (std::size_t k = 1; k + 1 < n; ++k) {
            if (delta[k - 1] * delta[k] <= 0)
                continue;
            const double w1 = 2 * h[k] + h[k - 1];
            const double w2 = h[k] + 2 * h[k - 1];
            slopes_[k] = (w1 + w2) / (w1 / delta[k - 1] + w2 / delta[k]);
        }
        slopes_[0] = endSlope(h[0], h[1], delta[0], delta[1]);
        slopes_[n - 1] = endSlope(h[n - 2], h[n - 3], delta[n - 2], delta[n - 3]);
    }

    static double endSlope(double h0, double h1, double d0, double d1)
    {
        const double d = ((2 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
        if (std::signbit(d) != std::signbit(d0) || d0 == 0)
            return 0;
        if (std::signbit(d0) != std::signbit(d1) && std::fabs(d) > 3 * std::fabs(d0))
            return 3 * d0;
        return d;
    }

    std::span<const double> x_;
    std::span<const double> y_;
    Ends ends_;
    std::vector<double> slopes_;
};

double median(std::vector<double> values)
{
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1)
        return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return lower + (upper - lower) / 2;
}

std::optional<ForcCurveProblem> checkValues(const ForcCurve& curve, FirstPoint firstPoint)
{
    const auto finite = [](double v) { return std::isfinite(v); };
    if (!finite(curve.reversalField))
        return ForcCurveProblem::NotFinite;
    for (const MeasuredPoint& p : curve.points)
        if (!finite(p.field) || !finite(p.moment))
            return ForcCurveProblem::NotFinite;
    if (std::fabs(curve.reversalField) > largestField)
        return ForcCurveProblem::OutOfRange;
    for (const MeasuredPoint& p : curve.points)
        if (std::fabs(p.field) > largestField || std::fabs(p.moment) > largestMoment)
            return ForcCurveProblem::OutOfRange;
    const std::size_t kept = curve.points.size() - (firstPoint == FirstPoint::Drop && !curve.points.empty() ? 1 : 0);
    if (kept < 3)
        return ForcCurveProblem::TooFewPoints;
    for (std::size_t k = 1; k < curve.points.size(); ++k)
        if (!(curve.points[k].field > curve.points[k - 1].field))
            return ForcCurveProblem::FieldsNotRising;
    return std::nullopt;
}

bool usableCalibration(const ForcCurve& curve)
{
    return curve.calibration && std::isfinite(curve.calibration->field) && std::isfinite(curve.calibration->moment)
        && std::fabs(curve.calibration->moment) <= largestMoment;
}

// One used curve while it is prepared: fields and moments apart, so that the
// interpolations can take them as spans.
struct WorkCurve {
    std::size_t index = 0;
    double reversalField = 0;
    std::vector<double> field;
    std::vector<double> moment;
};

void correctDrift(std::span<const ForcCurve> curves, std::vector<WorkCurve>& work, DriftCorrection drift,
    std::size_t& missing)
{
    // Positions in the measurement sequence, over every curve as measured
    // (a curve left out was still measured and its calibration still holds).
    std::vector<double> calibrationPosition, calibrationMoment;
    std::vector<double> firstPointPosition(curves.size());
    double position = 0;
    for (std::size_t k = 0; k < curves.size(); ++k) {
        if (curves[k].calibration) {
            if (usableCalibration(curves[k])) {
                calibrationPosition.push_back(position);
                calibrationMoment.push_back(curves[k].calibration->moment);
            }
            position += 1;
        }
        firstPointPosition[k] = position;
        position += static_cast<double>(curves[k].points.size());
    }
    if (calibrationPosition.size() < 2)
        throw FatalError(ErrorCode::IllegalFunctionCall, tooFewCalibrationsSite,
            "in the FORC drift correction: usable calibration points " + std::to_string(calibrationPosition.size())
                + ", at least 2 needed");
    // Every curve follows its calibration point, so the last curve lies
    // beyond the last one: the drift goes on along the line of the last
    // interval (and before the first along the first).
    const Interpolant moment(calibrationPosition, calibrationMoment,
        drift == DriftCorrection::PiecewiseCubic ? Interpolation::PiecewiseCubic : Interpolation::Linear,
        Interpolant::Ends::Extend);
    const double reference = calibrationMoment.front();
    std::size_t hint = 0; // the curves are still in measurement order
    for (WorkCurve& curve : work) {
        if (!usableCalibration(curves[curve.index]))
            ++missing;
        for (std::size_t p = 0; p < curve.moment.size(); ++p)
            curve.moment[p] -= moment(firstPointPosition[curve.index] + static_cast<double>(p), hint) - reference;
    }
}

} // namespace

std::string_view forcCurveProblemText(ForcCurveProblem problem)
{
    switch (problem) {
    case ForcCurveProblem::NotFinite: return "a value is not a finite number";
    case ForcCurveProblem::OutOfRange: return "a value is out of range";
    case ForcCurveProblem::FieldsNotRising: return "the fields do not rise along the curve";
    case ForcCurveProblem::ReversalAboveCurve: return "the reversal field lies above the curve";
    case ForcCurveProblem::RepeatedReversal: return "the reversal field repeats an earlier curve's";
    case ForcCurveProblem::TooFewPoints: return "fewer than 3 points";
    }
    return "unknown problem";
}

double interpolateLinear(std::span<const double> x, std::span<const double> y, double at)
{
    return Interpolant(x, y, Interpolation::Linear)(at);
}

double interpolatePiecewiseCubic(std::span<const double> x, std::span<const double> y, double at)
{
    return Interpolant(x, y, Interpolation::PiecewiseCubic)(at);
}

namespace {

// Each row's first defined node (the curve's start, Bb = Ba) carried down
// to the `columns` nodes below it, where nothing was measured.
void extendBelowReversal(ForcGrid& grid, std::size_t columns)
{
    for (std::size_t i = 0; i < grid.rows; ++i) {
        double* row = grid.moment.data() + i * grid.columns;
        std::size_t first = 0;
        while (first < grid.columns && !std::isfinite(row[first]))
            ++first;
        if (first == grid.columns)
            continue;
        const std::size_t from = first > columns ? first - columns : 0;
        for (std::size_t j = from; j < first; ++j)
            row[j] = row[first];
    }
}


// Column j of the grid across the curves at the Ba nodes, from the curves'
// values at its Bb node; `reversal` and `value` are room kept between columns.
void interpolateColumn(ForcGrid& grid, std::size_t j, const std::vector<WorkCurve>& work,
    const std::vector<double>& alongCurves, Interpolation kind, double reversalStep, double bbSlack, double baSlack,
    std::vector<double>& reversal, std::vector<double>& value)
{
    const std::size_t curveCount = work.size();
    reversal.clear();
    value.clear();
    for (std::size_t k = 0; k < curveCount; ++k) {
        const double v = alongCurves[j * curveCount + k];
        if (std::isfinite(v)) {
            reversal.push_back(work[k].reversalField);
            value.push_back(v);
        }
    }
    if (reversal.empty())
        return;
    const Interpolant across(reversal, value, reversal.size() > 1 ? kind : Interpolation::Linear);
    const double bb = grid.bb(j);
    std::size_t hint = 0;
    auto above = reversal.begin();
    for (std::size_t i = 0; i < grid.rows; ++i) {
        const double ba = grid.ba(i);
        if (bb < ba - bbSlack)
            break;
        // The first reversal field at or above the node, the nodes rising.
        while (above != reversal.end() && *above < ba - baSlack)
            ++above;
        if (above == reversal.end())
            continue;
        if (std::fabs(*above - ba) <= baSlack) {
            grid.moment[i * grid.columns + j] = value[static_cast<std::size_t>(above - reversal.begin())];
            continue;
        }
        if (above == reversal.begin() || *above - *(above - 1) > 2 * reversalStep + baSlack)
            continue;
        grid.moment[i * grid.columns + j] = across(ba, hint);
    }
}

} // namespace

ForcGrid prepareForcGrid(std::span<const ForcCurve> curves, const ForcPreparation& preparation)
{
    WorkerPool pool(1);
    return prepareForcGrid(curves, preparation, pool);
}

ForcGrid prepareForcGrid(std::span<const ForcCurve> curves, const ForcPreparation& preparation, WorkerPool& pool)
{
    ForcGrid grid;
    std::vector<WorkCurve> work;
    for (std::size_t k = 0; k < curves.size(); ++k) {
        if (const auto problem = checkValues(curves[k], preparation.firstPoint)) {
            grid.leftOut.push_back({k, curves[k].reversalField, *problem});
            continue;
        }
        WorkCurve curve{k, curves[k].reversalField, {}, {}};
        curve.field.reserve(curves[k].points.size());
        curve.moment.reserve(curves[k].points.size());
        for (const MeasuredPoint& p : curves[k].points) {
            curve.field.push_back(p.field);
            curve.moment.push_back(p.moment);
        }
        work.push_back(std::move(curve));
    }
    const auto tooFew = [&] {
        return FatalError(ErrorCode::IllegalFunctionCall, tooFewCurvesSite,
            "in the FORC data: usable curves " + std::to_string(work.size()) + " of " + std::to_string(curves.size())
                + ", at least 2 needed");
    };
    if (work.size() < 2)
        throw tooFew();

    // The field step, before any point is dropped, from the curves as measured.
    std::vector<double> rises;
    std::size_t measuredPoints = 0;
    for (const WorkCurve& curve : work)
        measuredPoints += curve.field.size();
    rises.reserve(measuredPoints);
    for (const WorkCurve& curve : work)
        for (std::size_t p = 1; p < curve.field.size(); ++p)
            rises.push_back(curve.field[p] - curve.field[p - 1]);
    const double fieldStep = median(std::move(rises));

    // The checks that need the field step, in the order the curves were given.
    {
        std::vector<WorkCurve> kept;
        std::vector<double> reversals;
        for (WorkCurve& curve : work) {
            std::optional<ForcCurveProblem> problem;
            if (curve.reversalField > curve.field.front() + fieldStep / 2)
                problem = ForcCurveProblem::ReversalAboveCurve;
            else if (std::any_of(reversals.begin(), reversals.end(),
                         [&](double b) { return std::fabs(b - curve.reversalField) < fieldStep / 2; }))
                problem = ForcCurveProblem::RepeatedReversal;
            if (problem) {
                grid.leftOut.push_back({curve.index, curve.reversalField, *problem});
                continue;
            }
            reversals.push_back(curve.reversalField);
            kept.push_back(std::move(curve));
        }
        work = std::move(kept);
        std::sort(grid.leftOut.begin(), grid.leftOut.end(),
            [](const ForcLeftOut& a, const ForcLeftOut& b) { return a.curve < b.curve; });
    }
    if (work.size() < 2)
        throw tooFew();

    if (preparation.drift != DriftCorrection::None)
        correctDrift(curves, work, preparation.drift, grid.calibrationsMissing);

    for (WorkCurve& curve : work) {
        if (preparation.firstPoint == FirstPoint::Replace) {
            const double slope = (curve.moment[2] - curve.moment[1]) / (curve.field[2] - curve.field[1]);
            curve.moment[0] = curve.moment[1] + slope * (curve.field[0] - curve.field[1]);
        } else if (preparation.firstPoint == FirstPoint::Drop) {
            curve.field.erase(curve.field.begin());
            curve.moment.erase(curve.moment.begin());
        }
    }

    std::sort(work.begin(), work.end(),
        [](const WorkCurve& a, const WorkCurve& b) { return a.reversalField < b.reversalField; });

    if (preparation.lowerBranch == LowerBranch::Subtract) {
        const std::vector<double> baseField = work.front().field;
        const std::vector<double> baseMoment = work.front().moment;
        const Interpolant base(baseField, baseMoment, Interpolation::Linear);
        for (WorkCurve& curve : work)
            for (std::size_t p = 0; p < curve.field.size(); ++p)
                curve.moment[p] -= base(curve.field[p]);
    }

    // The lattice: whole steps from the highest reversal field.
    std::vector<double> reversalRises;
    for (std::size_t k = 1; k < work.size(); ++k)
        reversalRises.push_back(work[k].reversalField - work[k - 1].reversalField);
    const double reversalStep = median(std::move(reversalRises));
    const double baMax = work.back().reversalField;
    const double baMin = work.front().reversalField;
    double bbLow = std::numeric_limits<double>::infinity(), bbHigh = -bbLow;
    std::size_t pointCount = 0;
    for (const WorkCurve& curve : work) {
        bbLow = std::min(bbLow, curve.field.front());
        bbHigh = std::max(bbHigh, curve.field.back());
        pointCount += curve.field.size();
    }
    const double rowsWanted = std::round((baMax - baMin) / reversalStep) + 1;
    const double belowTop = std::floor((baMax - bbLow) / fieldStep + 1e-6);
    const double columnsWanted = std::floor((bbHigh - (baMax - belowTop * fieldStep)) / fieldStep + 1e-6) + 1;
    // A grid is about twice the points of the triangle it holds; far more
    // means steps that do not describe the data, and a run out of memory.
    if (!(rowsWanted * columnsWanted <= 8.0 * static_cast<double>(pointCount) + 4096))
        throw FatalError(ErrorCode::IllegalFunctionCall, gridTooLargeSite,
            "in the FORC data: the field steps leave too many grid nodes for " + std::to_string(pointCount)
                + " points");
    grid.rows = static_cast<std::size_t>(rowsWanted);
    grid.columns = static_cast<std::size_t>(columnsWanted);
    grid.baStep = reversalStep;
    grid.baFirst = baMax - static_cast<double>(grid.rows - 1) * reversalStep;
    grid.bbStep = fieldStep;
    grid.bbFirst = baMax - belowTop * fieldStep;
    grid.curvesUsed = work.size();

    // Each curve at the Bb nodes within its measured span, column by column
    // (the curves of one Bb node side by side: the pass across them below
    // reads them in order).
    const double bbSlack = 1e-6 * fieldStep;
    const std::size_t curveCount = work.size();
    // Curves and then columns are handed out one at a time to the pool's
    // workers; each is written by one worker, from the curves alone.
    std::vector<double> alongCurves(curveCount * grid.columns, undefined);
    std::atomic<std::size_t> nextCurve{0};
    pool.run([&](unsigned) {
        for (std::size_t k = nextCurve++; k < curveCount; k = nextCurve++) {
            const WorkCurve& curve = work[k];
            const Interpolant along(curve.field, curve.moment, preparation.grid);
            std::size_t hint = 0;
            for (std::size_t j = 0; j < grid.columns; ++j) {
                const double bb = grid.bb(j);
                if (bb >= curve.field.front() - bbSlack && bb <= curve.field.back() + bbSlack)
                    alongCurves[j * curveCount + k] = along(bb, hint);
            }
        }
    });

    // Each Bb column across the curves at the Ba nodes.
    grid.moment.assign(grid.rows * grid.columns, undefined);
    const double baSlack = 1e-6 * reversalStep;
    std::atomic<std::size_t> nextColumn{0};
    pool.run([&](unsigned) {
        std::vector<double> reversal, value;
        for (std::size_t j = nextColumn++; j < grid.columns; j = nextColumn++)
            interpolateColumn(grid, j, work, alongCurves, preparation.grid, reversalStep, bbSlack, baSlack, reversal,
                value);
    });
    if (preparation.extension.columns > 0)
        extendBelowReversal(grid, preparation.extension.columns);
    return grid;
}

} // namespace hysgraf
