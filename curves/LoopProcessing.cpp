#include "curves/LoopProcessing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

#include <Eigen/Dense>

#include "curves/DriftCorrection.h"
#include "curves/GoldenSection.h"
#include "curves/HighFieldSlope.h"

namespace hysgraf {

std::string_view loopProblemText(LoopProblem problem)
{
    switch (problem) {
    case LoopProblem::None: return "";
    case LoopProblem::TooFewPoints: return "menos de 8 pontos no laço";
    case LoopProblem::NoSecondBranch: return "o campo não volta a subir depois do mínimo: falta o ramo inferior";
    case LoopProblem::TooFewGridPoints: return "menos de 8 pontos de um ramo dentro de [-Bmax, Bmax]";
    case LoopProblem::FieldsOfOneSign: return "os campos do laço não cobrem os dois sinais";
    case LoopProblem::SlopeFieldAbovePeak: return "o campo da correção de inclinação não fica abaixo de Bmax";
    case LoopProblem::TooFewHighFieldPoints: return "pontos de campo alto insuficientes para a correção de inclinação";
    }
    return "";
}

std::string_view driftName(DriftApplied drift)
{
    switch (drift) {
    case DriftApplied::None: return "none";
    case DriftApplied::PositiveField: return "positive";
    case DriftApplied::UpperBranch: return "upper";
    case DriftApplied::Symmetric: return "symmetric";
    case DriftApplied::ParamagneticOnly: return "paramagnetic-only";
    case DriftApplied::ParamagneticPositiveField: return "paramagnetic+positive";
    case DriftApplied::ParamagneticUpperBranch: return "paramagnetic+upper";
    }
    return "";
}

std::string_view slopeName(SlopeApplied slope)
{
    switch (slope) {
    case SlopeApplied::None: return "none";
    case SlopeApplied::Linear: return "linear";
    case SlopeApplied::Saturation: return "saturation";
    }
    return "";
}

namespace {

constexpr std::size_t minimumPoints = 8;
constexpr std::array<double, 3> closureShares {0.7, 0.8, 0.9};
constexpr double significance = 0.05;

// One branch with its fields strictly ascending; `time` is each point's
// index in the order of measurement (the mean where points at one field
// were averaged), for the thermal drift model.
struct Branch {
    std::vector<double> field, moment, time;
    std::size_t size() const { return field.size(); }
};

// Sorted by field, points at one field averaged; `first` is the index of
// points[0] in the order of measurement.
Branch cleanBranch(std::span<const MeasuredPoint> points, std::size_t first)
{
    std::vector<std::size_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
        [&points](std::size_t a, std::size_t b) { return points[a].field < points[b].field; });
    Branch branch;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        double sum = 0, time = 0;
        while (j < order.size() && points[order[j]].field == points[order[i]].field) {
            sum += points[order[j]].moment;
            time += static_cast<double>(first + order[j++]);
        }
        branch.field.push_back(points[order[i]].field);
        branch.moment.push_back(sum / static_cast<double>(j - i));
        branch.time.push_back(time / static_cast<double>(j - i));
        i = j;
    }
    return branch;
}

// Linear interpolation of (xs, ys), xs ascending, at ascending `at`; points
// of `at` outside [xs.front(), xs.back()] get NaN. `varianceShare`, when
// given, receives for each point the share of one measurement's noise
// variance the interpolated value keeps: (1-t)^2 + t^2 between two points.
// Where each grid value came from: the measured point before it and the
// share t of the one after it.
struct GridSource {
    std::vector<std::size_t> before;
    std::vector<double> t;
};

void interpolateAscending(std::span<const double> xs, std::span<const double> ys, std::span<const double> at,
    std::vector<double>& out, std::vector<double>* varianceShare = nullptr, GridSource* source = nullptr)
{
    out.resize(at.size());
    if (varianceShare)
        varianceShare->assign(at.size(), 1.0);
    if (source) {
        source->before.assign(at.size(), 0);
        source->t.assign(at.size(), 0.0);
    }
    std::size_t k = 0;
    for (std::size_t i = 0; i < at.size(); ++i) {
        const double x = at[i];
        if (xs.empty() || x < xs.front() || x > xs.back()) {
            out[i] = notApplicable;
            continue;
        }
        while (k + 1 < xs.size() && xs[k + 1] < x)
            ++k;
        if (source)
            source->before[i] = k;
        if (x == xs[k] || k + 1 == xs.size()) {
            out[i] = ys[k];
            continue;
        }
        const double t = (x - xs[k]) / (xs[k + 1] - xs[k]);
        out[i] = ys[k] + t * (ys[k + 1] - ys[k]);
        if (varianceShare)
            (*varianceShare)[i] = (1 - t) * (1 - t) + t * t;
        if (source)
            source->t[i] = t;
    }
}

// Weights on grid values carried back onto the measured points they were
// interpolated from; returns the sum of the squared measured weights, the
// variance of the weighted sum in units of one measurement's variance.
double measuredSquares(std::span<const double> gridWeights, const GridSource& source, std::size_t measured)
{
    std::vector<double> w(measured, 0.0);
    for (std::size_t i = 0; i < gridWeights.size(); ++i) {
        const std::size_t k = source.before[i];
        const double t = source.t[i];
        w[k] += (1 - t) * gridWeights[i];
        if (t != 0)
            w[k + 1] += t * gridWeights[i];
    }
    double squares = 0;
    for (double v : w)
        squares += v * v;
    return squares;
}

// The lower branch inverted through (offset, 0): fields 2 offset - B,
// moments -M, fields ascending again.
void invertedLower(const Branch& lower, double offset, std::vector<double>& fields, std::vector<double>& moments)
{
    const std::size_t n = lower.size();
    fields.resize(n);
    moments.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        fields[k] = 2 * offset - lower.field[n - 1 - k];
        moments[k] = -lower.moment[n - 1 - k];
    }
}

// The pairs of upper-branch moments and inverted-lower moments at the
// upper branch's fields, for a field offset.
struct BranchPairs {
    std::vector<double> field, upper, inverted;
};

void pairBranches(const Branch& upper, const Branch& lower, double offset, BranchPairs& pairs,
    std::vector<double>& scratchFields, std::vector<double>& scratchMoments, std::vector<double>& scratchOut)
{
    invertedLower(lower, offset, scratchFields, scratchMoments);
    interpolateAscending(scratchFields, scratchMoments, upper.field, scratchOut);
    pairs.field.clear();
    pairs.upper.clear();
    pairs.inverted.clear();
    for (std::size_t k = 0; k < upper.size(); ++k) {
        if (std::isnan(scratchOut[k]))
            continue;
        pairs.field.push_back(upper.field[k]);
        pairs.upper.push_back(upper.moment[k]);
        pairs.inverted.push_back(scratchOut[k]);
    }
}

// The moment offset from the major-axis line through (upper, inverted
// lower): its intercept is twice the offset, with the sign turned. The
// major axis, not a regression of one on the other, since neither branch
// is the independent variable and both carry the same noise.
double majorAxisOffset(const BranchPairs& pairs)
{
    const std::size_t m = pairs.upper.size();
    if (m < 2)
        return 0;
    double mx = 0, my = 0;
    for (std::size_t k = 0; k < m; ++k) {
        mx += pairs.upper[k];
        my += pairs.inverted[k];
    }
    mx /= static_cast<double>(m);
    my /= static_cast<double>(m);
    double sxx = 0, syy = 0, sxy = 0;
    for (std::size_t k = 0; k < m; ++k) {
        sxx += (pairs.upper[k] - mx) * (pairs.upper[k] - mx);
        syy += (pairs.inverted[k] - my) * (pairs.inverted[k] - my);
        sxy += (pairs.upper[k] - mx) * (pairs.inverted[k] - my);
    }
    if (sxy == 0)
        return 0;
    const double b = (syy - sxx + std::sqrt((syy - sxx) * (syy - sxx) + 4 * sxy * sxy)) / (2 * sxy);
    return -(my - b * mx) / 2;
}

// The squared correlation of the upper branch with the lower branch
// inverted through (offset, 0), in one pass without storing the pairs: the
// search for the field offset calls it some fifty times a loop. The moments
// are taken relative to `reference` (about their mean), so that the running
// sums do not cancel.
double correlationAtOffset(const Branch& upper, const Branch& lower, double offset, double reference)
{
    const std::size_t n = lower.size();
    // Inverted point k (ascending): field 2 offset - lower.field[n-1-k].
    const auto invertedField = [&](std::size_t k) { return 2 * offset - lower.field[n - 1 - k]; };
    const auto invertedMoment = [&](std::size_t k) { return -lower.moment[n - 1 - k]; };
    double count = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    std::size_t k = 0;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const double b = upper.field[i];
        if (b < invertedField(0) || b > invertedField(n - 1))
            continue;
        while (k + 1 < n && invertedField(k + 1) < b)
            ++k;
        double w = invertedMoment(k);
        if (b != invertedField(k) && k + 1 < n) {
            const double t = (b - invertedField(k)) / (invertedField(k + 1) - invertedField(k));
            w += t * (invertedMoment(k + 1) - w);
        }
        const double x = upper.moment[i] - reference, y = w - reference;
        count += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    if (count < 2)
        return -1;
    const double cxx = sxx - sx * sx / count, cyy = syy - sy * sy / count, cxy = sxy - sx * sy / count;
    if (!(cxx > 0) || !(cyy > 0))
        return -1;
    return cxy * cxy / (cxx * cyy);
}

// Where `value` first reaches `level` walking from index `from` by `step`
// (+1 or -1): the position interpolated linearly in `position`, and the
// local slope d value / d position there.
struct LevelCrossing {
    bool found = false;
    double position = notApplicable;
    double slope = notApplicable;
};

template<typename Value, typename Position>
LevelCrossing crossLevel(std::ptrdiff_t from, std::ptrdiff_t to, int step, double level, Value value, Position position)
{
    LevelCrossing c;
    for (std::ptrdiff_t i = from; i != to; i += step) {
        const double a = value(i) - level, b = value(i + step) - level;
        if (a == 0 || (a > 0) != (b > 0) || b == 0) {
            const double pa = position(i), pb = position(i + step);
            c.found = true;
            c.slope = (b - a) / (pb - pa);
            c.position = a == b ? pa : pa + (0 - a) * (pb - pa) / (b - a);
            return c;
        }
    }
    return c;
}

// The closure tests at one field from the mean Mrh of the two field halves
// (negative values, which are noise, set to 0) and the noise curve.
void closureAt(std::span<const double> fields, std::span<const double> meanMrh, std::span<const double> noise,
    double threshold, ClosureTest& test)
{
    const std::size_t n = fields.size();
    const std::size_t zero = n / 2; // the first index with fields >= 0 (odd n: fields[zero] == 0)
    double totalArea = 0, highArea = 0, highSquares = 0, noiseSquares = 0;
    std::size_t highCount = 0, noiseCount = 0;
    for (std::size_t i = zero; i + 1 < n; ++i) {
        const double area = (fields[i + 1] - fields[i]) * (meanMrh[i - zero] + meanMrh[i + 1 - zero]) / 2;
        totalArea += area;
        if (fields[i] >= threshold)
            highArea += area;
    }
    for (std::size_t i = zero; i < n; ++i) {
        if (fields[i] >= threshold) {
            highSquares += meanMrh[i - zero] * meanMrh[i - zero];
            ++highCount;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (std::fabs(fields[i]) >= threshold) {
            noiseSquares += noise[i] * noise[i];
            ++noiseCount;
        }
    }
    if (highCount == 0 || noiseCount == 0)
        return;
    const double signal = std::sqrt(highSquares / static_cast<double>(highCount));
    const double noiseLevel = std::sqrt(noiseSquares / static_cast<double>(noiseCount));
    test.snrDb = 20 * std::log10(signal / noiseLevel);
    test.harDb = 20 * std::log10(std::fabs(highArea) / std::fabs(totalArea));
}

std::vector<double> positiveMeanMrh(std::span<const double> upper, std::span<const double> lower)
{
    const std::size_t n = upper.size();
    std::vector<double> mean;
    for (std::size_t i = n / 2; i < n; ++i) {
        const std::size_t j = n - 1 - i;
        const double m = ((upper[i] - lower[i]) + (upper[j] - lower[j])) / 4;
        mean.push_back(std::max(m, 0.0));
    }
    return mean;
}

struct SlopeDecision {
    LoopProblem problem = LoopProblem::None;
    SlopeApplied slope = SlopeApplied::None;
    SlopeReason reason = SlopeReason::Asked;
    double threshold = notApplicable;
    std::array<ClosureTest, 3> closure;
    ClosureTest atField;
    HighFieldFit fit;
};

// `testUpper` and `testLower` are the loop the F tests read (see the drift
// step for why it may differ from the loop itself).
SlopeDecision decideSlope(std::span<const double> fields, std::span<const double> upper, std::span<const double> lower,
    std::span<const double> testUpper, std::span<const double> testLower, const LoopOptions& options, double bMax,
    double wholeLoopP)
{
    SlopeDecision d;
    double asked = options.slopeField.kind == SlopeField::Kind::ShareOfPeak ? options.slopeField.value * bMax
                                                                            : options.slopeField.value;
    const bool fixedField = options.slope == SlopeMode::Linear || options.slope == SlopeMode::Saturation;
    if (fixedField && !(asked < bMax && asked > 0)) {
        d.problem = LoopProblem::SlopeFieldAbovePeak;
        return d;
    }
    std::array<double, 4> thresholds {};
    for (std::size_t k = 0; k < 3; ++k)
        thresholds[k] = closureShares[k] * bMax;
    thresholds[3] = fixedField ? asked : thresholds[0];
    std::vector<HighFieldFit> fits = fitHighField(fields, upper, lower, thresholds);
    if (testUpper.data() != upper.data()) {
        const std::vector<HighFieldFit> tests = fitHighField(fields, testUpper, testLower, thresholds);
        for (std::size_t k = 0; k < fits.size(); ++k) {
            fits[k].lackOfFit = tests[k].lackOfFit;
            fits[k].linearVersusSaturation = tests[k].linearVersusSaturation;
        }
    }
    const std::vector<double> meanMrh = positiveMeanMrh(upper, lower);
    const std::vector<double> noise = noiseCurve(upper, lower);
    const auto fill = [&](std::size_t k, ClosureTest& test) {
        test.share = fits[k].threshold / bMax;
        test.lackOfFit = fits[k].lackOfFit;
        test.linearVersusSaturation = fits[k].linearVersusSaturation;
        closureAt(fields, meanMrh, noise, fits[k].threshold, test);
    };
    for (std::size_t k = 0; k < 3; ++k)
        fill(k, d.closure[k]);

    std::size_t chosen = 3;
    switch (options.slope) {
    case SlopeMode::None:
        d.slope = SlopeApplied::None;
        return d;
    case SlopeMode::Linear:
        d.slope = SlopeApplied::Linear;
        break;
    case SlopeMode::Saturation:
        d.slope = SlopeApplied::Saturation;
        break;
    case SlopeMode::Automatic: {
        // The decision tree of Paterson et al. (2018) Figure 9.
        if (!(wholeLoopP < significance)) {
            d.reason = SlopeReason::LinearLoop;
            d.slope = SlopeApplied::None;
            return d;
        }
        std::size_t first = 3;
        for (std::size_t k = 0; k < 3 && first == 3; ++k) {
            if (d.closure[k].closed() && fits[k].gridFields >= 3)
                first = k;
        }
        if (first == 3) {
            d.reason = SlopeReason::OpenAtHighField;
            d.slope = SlopeApplied::None;
            return d;
        }
        chosen = first;
        const bool lackOfFit = d.closure[first].lackOfFit.p < significance;
        const bool saturationBetter = d.closure[first].linearVersusSaturation.p < significance;
        if (lackOfFit && saturationBetter) {
            d.slope = SlopeApplied::Saturation;
            d.reason = SlopeReason::SaturationFits;
        } else {
            d.slope = SlopeApplied::Linear;
            d.reason = SlopeReason::LinearFits;
        }
        break;
    }
    }
    const std::size_t needed = d.slope == SlopeApplied::Saturation ? 4 : 3;
    if (fits[chosen].gridFields < needed || std::isnan(fits[chosen].line.slope)) {
        d.problem = LoopProblem::TooFewHighFieldPoints;
        return d;
    }
    if (d.slope == SlopeApplied::Saturation && std::isnan(fits[chosen].bestBeta)) {
        if (options.slope == SlopeMode::Saturation) {
            d.problem = LoopProblem::TooFewHighFieldPoints;
            return d;
        }
        d.slope = SlopeApplied::Linear;
        d.reason = SlopeReason::LinearFits;
    }
    d.threshold = fits[chosen].threshold;
    d.fit = fits[chosen];
    fill(chosen, d.atField);
    return d;
}

// The standard deviation that the thermal model's fit adds to a statistic
// with weights upperWeight and lowerWeight on the branches the model
// corrected: the fit's parameters vary as (J^T J)^+ times the variance of
// a noise-curve point, 2 sigma^2 (the upper and the inverted lower point),
// J the model noise curve's derivatives by them; the statistic moves by
// minus the weighted derivatives of what the model takes off. A direction
// the data do not fix (the rate of a model without drift) moves nothing
// and counts nothing.
double thermalError(const ThermalDrift& fit, double sigma, std::span<const double> upperWeight,
    std::span<const double> lowerWeight)
{
    const std::size_t n = upperWeight.size();
    const Eigen::Index p = static_cast<Eigen::Index>(fit.parameters);
    if (p == 0 || fit.noiseGradient.size() != fit.parameters * n)
        return 0;
    const Eigen::Map<const Eigen::MatrixXd> j(fit.noiseGradient.data(), static_cast<Eigen::Index>(n), p);
    const Eigen::Map<const Eigen::MatrixXd> gu(fit.upperGradient.data(), static_cast<Eigen::Index>(n), p);
    const Eigen::Map<const Eigen::MatrixXd> gl(fit.lowerGradient.data(), static_cast<Eigen::Index>(n), p);
    const Eigen::Map<const Eigen::VectorXd> wu(upperWeight.data(), static_cast<Eigen::Index>(n));
    const Eigen::Map<const Eigen::VectorXd> wl(lowerWeight.data(), static_cast<Eigen::Index>(n));
    const Eigen::VectorXd g = gu.transpose() * wu + gl.transpose() * wl;
    const Eigen::MatrixXd normal = j.transpose() * j;
    const Eigen::MatrixXd covariance = 2 * sigma * sigma * normal.completeOrthogonalDecomposition().pseudoInverse();
    const double variance = g.dot(covariance * g);
    return variance > 0 ? std::sqrt(variance) : 0;
}

// The automatic mode's own tests, read the same way in the other modes:
// the whole loop a line, then closure at the decision fields (uncorrected
// or automatic) or at the field asked for (a line or the approach to
// saturation above it).
QualityFault qualityFault(SlopeMode mode, double wholeLoopP, const SlopeDecision& d)
{
    if (!(wholeLoopP < significance))
        return QualityFault::LinearLoop;
    switch (mode) {
    case SlopeMode::Automatic:
        return d.reason == SlopeReason::OpenAtHighField ? QualityFault::OpenAtHighField : QualityFault::None;
    case SlopeMode::None:
        return std::any_of(d.closure.begin(), d.closure.end(), [](const ClosureTest& c) { return c.closed(); })
            ? QualityFault::None
            : QualityFault::OpenAtHighField;
    case SlopeMode::Linear:
    case SlopeMode::Saturation:
        return d.atField.closed() ? QualityFault::None : QualityFault::OpenAtSlopeField;
    }
    return QualityFault::None;
}

// Bcr where the remanence curve changes sign, fields taken as |B|, with the
// noise of the curve near the crossing (the residuals of a local quadratic,
// or a line where there are too few points) over its local slope.
void remanenceCoercivity(std::span<const MeasuredPoint> curve, ProcessedLoop& r)
{
    if (curve.size() < 2)
        return;
    const auto field = [curve](std::ptrdiff_t i) { return std::fabs(curve[static_cast<std::size_t>(i)].field); };
    const auto moment = [curve](std::ptrdiff_t i) { return curve[static_cast<std::size_t>(i)].moment; };
    std::ptrdiff_t before = -1;
    double position = notApplicable;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(curve.size()) - 1;
    for (std::ptrdiff_t i = 0; i <= last; ++i) {
        if (moment(i) == 0) {
            before = i;
            position = field(i);
            break;
        }
        if (i < last && moment(i + 1) != 0 && (moment(i) < 0) != (moment(i + 1) < 0)) {
            before = i;
            position = field(i) + (0 - moment(i)) * (field(i + 1) - field(i)) / (moment(i + 1) - moment(i));
            break;
        }
    }
    if (before < 0)
        return;
    r.bcr = position;
    r.bcrSource = BcrSource::RemanenceCurve;
    const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, before - 2);
    const std::ptrdiff_t end = std::min<std::ptrdiff_t>(last, before + 3);
    const Eigen::Index count = static_cast<Eigen::Index>(end - first + 1);
    const int parameters = count >= 5 ? 3 : 2;
    if (count < 3) {
        r.dBcr = std::fabs(field(std::min(before + 1, last)) - field(std::max<std::ptrdiff_t>(before - 1, 0))) / 4;
        return;
    }
    Eigen::MatrixXd design(count, parameters);
    Eigen::VectorXd values(count);
    for (Eigen::Index k = 0; k < count; ++k) {
        const double x = field(first + k) - position;
        design(k, 0) = 1;
        design(k, 1) = x;
        if (parameters == 3)
            design(k, 2) = x * x;
        values(k) = moment(first + k);
    }
    const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(design);
    if (qr.rank() < parameters)
        return;
    const Eigen::VectorXd c = qr.solve(values);
    const double ssr = (design * c - values).squaredNorm();
    const double s = std::sqrt(ssr / static_cast<double>(count - parameters));
    if (c(1) != 0)
        r.dBcr = s / std::fabs(c(1));
}

void invertProcessedFrame(ProcessedLoop& r)
{
    // Back from the inverted frame (B, M) -> (-B, -M): the upper branch of
    // the measured loop is the inverted lower branch of the processed one.
    const std::size_t n = r.fields.size();
    const auto swapInverted = [n](std::vector<double>& upper, std::vector<double>& lower) {
        std::vector<double> u(n), l(n);
        for (std::size_t i = 0; i < n; ++i) {
            u[i] = -lower[n - 1 - i];
            l[i] = -upper[n - 1 - i];
        }
        upper.swap(u);
        lower.swap(l);
    };
    swapInverted(r.measuredUpper, r.measuredLower);
    swapInverted(r.upper, r.lower);
    const auto mirror = [n](std::vector<double>& v, double sign) {
        if (v.size() != n)
            return;
        std::vector<double> w(n);
        for (std::size_t i = 0; i < n; ++i)
            w[i] = sign * v[n - 1 - i];
        v.swap(w);
    };
    mirror(r.mrh, 1);
    mirror(r.mih, -1);
    for (double& v : r.noise)
        v = -v;
    for (double& v : r.smoothedNoise)
        v = -v;
    for (double& v : r.driftModel)
        v = -v;
    r.fieldOffset = -r.fieldOffset;
    r.momentOffset = -r.momentOffset;
}

} // namespace

ProcessedLoop processLoop(std::span<const MeasuredPoint> loop, std::span<const MeasuredPoint> remanence,
    const LoopOptions& options, std::optional<double> temperatureRatio)
{
    ProcessedLoop r;
    const auto fail = [&r](LoopProblem problem) {
        ProcessedLoop failed;
        failed.problem = problem;
        failed.measuredFromNegative = r.measuredFromNegative;
        return failed;
    };

    std::vector<MeasuredPoint> points;
    points.reserve(loop.size());
    for (const MeasuredPoint& p : loop) {
        if (std::isfinite(p.field) && std::isfinite(p.moment))
            points.push_back(p);
    }
    if (points.size() < minimumPoints)
        return fail(LoopProblem::TooFewPoints);

    // Branches. A loop measured from negative saturation is processed
    // inverted.
    const auto firstExtreme = [&points](auto better) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (better(points[i].field, points[best].field))
                best = i;
        }
        return best;
    };
    // Which saturation came first: the first point within 1 % of the field
    // range of either end (a field that wanders by a step at the end of the
    // loop must not turn the answer).
    const double highest = points[firstExtreme(std::greater<double>())].field;
    const double lowestField = points[firstExtreme(std::less<double>())].field;
    const double near = 0.01 * (highest - lowestField);
    std::size_t firstHigh = points.size(), firstLow = points.size();
    for (std::size_t i = points.size(); i-- > 0;) {
        if (points[i].field >= highest - near)
            firstHigh = i;
        if (points[i].field <= lowestField + near)
            firstLow = i;
    }
    if (firstLow < firstHigh) {
        r.measuredFromNegative = true;
        for (MeasuredPoint& p : points)
            p = {-p.field, -p.moment};
    }
    const std::size_t lowest = firstExtreme(std::less<double>());
    std::size_t runEnd = lowest;
    while (runEnd + 1 < points.size() && points[runEnd + 1].field == points[lowest].field)
        ++runEnd;
    // A plateau at the turning field is shared out: the first half to the
    // upper branch, the second to the lower; a middle point to both.
    const std::size_t runLength = runEnd - lowest + 1;
    const std::size_t upperEnd = lowest + (runLength - 1) / 2;
    const std::size_t lowerBegin = lowest + runLength / 2;
    std::size_t upperBegin = 0;
    for (std::size_t i = 1; i <= upperEnd; ++i) {
        if (points[i].field > points[upperBegin].field)
            upperBegin = i;
    }
    std::size_t lowerEnd = lowerBegin;
    for (std::size_t i = lowerBegin + 1; i < points.size(); ++i) {
        if (points[i].field > points[lowerEnd].field)
            lowerEnd = i;
    }
    while (lowerEnd + 1 < points.size() && points[lowerEnd + 1].field == points[lowerEnd].field)
        ++lowerEnd;
    if (lowerEnd == lowerBegin || points[lowerEnd].field <= points[lowest].field)
        return fail(LoopProblem::NoSecondBranch);
    Branch upper = cleanBranch(std::span(points).subspan(upperBegin, upperEnd - upperBegin + 1), upperBegin);
    Branch lower = cleanBranch(std::span(points).subspan(lowerBegin, lowerEnd - lowerBegin + 1), lowerBegin);
    if (upper.size() < 3 || lower.size() < 3)
        return fail(LoopProblem::TooFewGridPoints);

    // Centring: the field offset that best lines up the upper branch with
    // the inverted lower one, searched over a tenth of the peak field.
    const double peak = std::min(std::fabs(upper.field.front()), std::fabs(upper.field.back()));
    BranchPairs pairs;
    std::vector<double> scratchFields, scratchMoments, scratchOut;
    struct Centring {
        double fieldOffset = 0, momentOffset = 0, r2 = notApplicable;
    };
    const auto centre = [&](const Branch& u, const Branch& l) {
        double offset = 0;
        if (peak > 0) {
            double reference = 0;
            for (double m : u.moment)
                reference += m;
            reference /= static_cast<double>(u.size());
            const auto quickCorrelation = [&](double b) { return correlationAtOffset(u, l, b, reference); };
            // A scan in steps of 1 % of the peak, then golden sections down
            // to about 1e-8 of it around the best step.
            constexpr int scanCount = 21;
            const double reach = 0.1 * peak, step = 2 * reach / (scanCount - 1);
            double best = -2;
            for (int s = 0; s < scanCount; ++s) {
                const double b = -reach + step * s;
                const double r2 = quickCorrelation(b);
                if (r2 > best) {
                    best = r2;
                    offset = b;
                }
            }
            offset = goldenMinimum(offset - step, offset + step, 30, [&](double b) { return -quickCorrelation(b); });
        }
        pairBranches(u, l, offset, pairs, scratchFields, scratchMoments, scratchOut);
        const double r2 = squaredCorrelation(pairs.upper, pairs.inverted);
        return Centring {offset, majorAxisOffset(pairs), std::isnan(r2) ? -1.0 : r2};
    };
    {
        const Centring c = centre(upper, lower);
        r.q = qualityFromCorrelation(c.r2);
        r.fieldOffset = c.fieldOffset;
        r.momentOffset = c.momentOffset;
    }

    // Whole-loop linearity: a line through the upper branch and the
    // inverted lower branch at the upper branch's fields, each pair a
    // replicate. It pairs the branches as measured, with only their own
    // moment offset taken off: a field offset means nothing for a line, and
    // the field offset searched above would choose, on a loop that is only
    // noise, the shift whose interpolation smooths the inverted branch most,
    // which makes the test reject a line far more often than 5 %.
    pairBranches(upper, lower, 0, pairs, scratchFields, scratchMoments, scratchOut);
    {
        const double m0 = majorAxisOffset(pairs);
        std::vector<double> x(pairs.field), y(pairs.upper);
        for (double& v : y)
            v -= m0;
        x.insert(x.end(), pairs.field.begin(), pairs.field.end());
        for (double v : pairs.inverted)
            y.push_back(v + m0);
        const FittedLine line = fitLine(x, y);
        double pureError = 0;
        for (std::size_t k = 0; k < pairs.field.size(); ++k) {
            const double d = (pairs.upper[k] - m0) - (pairs.inverted[k] + m0);
            pureError += 0.5 * d * d;
        }
        const double m = static_cast<double>(pairs.field.size());
        if (pureError > 0 && m > 2)
            r.wholeLoopLinearity = fTest(((line.residualSquares - pureError) / (m - 2)) / (pureError / m), m - 2, m);
    }

    // The grid of the branches as measured, centred by the offsets in r:
    // the fields, the branches and where their values came from, their
    // times, and the noise of one measurement.
    const Branch measuredUpperBranch = upper, measuredLowerBranch = lower;
    std::size_t n = 0;
    std::vector<double> upperShare, lowerShare, upperTime, lowerTime;
    GridSource upperSource, lowerSource;
    const auto buildGrid = [&] {
        upper = measuredUpperBranch;
        lower = measuredLowerBranch;
        for (Branch* b : {&upper, &lower}) {
            for (std::size_t k = 0; k < b->size(); ++k) {
                b->field[k] -= r.fieldOffset;
                b->moment[k] -= r.momentOffset;
            }
        }
        r.bMax = std::min({std::fabs(upper.field.front()), std::fabs(upper.field.back()),
            std::fabs(lower.field.front()), std::fabs(lower.field.back())});
        if (!(r.bMax > 0) || upper.field.front() >= 0 || lower.field.front() >= 0 || upper.field.back() <= 0
            || lower.field.back() <= 0)
            return LoopProblem::FieldsOfOneSign;
        // Fields beyond Bmax by rounding (the centring shifts them) still count.
        const auto within = [limit = r.bMax * (1 + 1e-9)](const Branch& b) {
            return static_cast<std::size_t>(std::count_if(b.field.begin(), b.field.end(),
                [limit](double x) { return std::fabs(x) <= limit; }));
        };
        // An odd count puts a grid point at B = 0, where Mrs is read.
        n = std::min(within(upper), within(lower));
        if (n % 2 == 0 && n > 0)
            --n;
        if (n < minimumPoints)
            return LoopProblem::TooFewGridPoints;
        r.fields.resize(n);
        for (std::size_t i = 0; i < n / 2; ++i) {
            r.fields[i] = -r.bMax + 2 * r.bMax * static_cast<double>(i) / static_cast<double>(n - 1);
            r.fields[n - 1 - i] = -r.fields[i];
        }
        if (n % 2 == 1)
            r.fields[n / 2] = 0;
        interpolateAscending(upper.field, upper.moment, r.fields, r.measuredUpper, &upperShare, &upperSource);
        interpolateAscending(lower.field, lower.moment, r.fields, r.measuredLower, &lowerShare, &lowerSource);
        interpolateAscending(upper.field, upper.time, r.fields, upperTime);
        interpolateAscending(lower.field, lower.time, r.fields, lowerTime);

        // The noise of one measurement, from the high-frequency part of the
        // noise curve before any correction: what the smoothing leaves of
        // it, scaled back by the variance the smoothing and the
        // interpolation onto the grid take away (each noise point sums two
        // interpolated values).
        const std::vector<double> measuredNoise = noiseCurve(r.measuredUpper, r.measuredLower);
        double residualShare = 1;
        r.smoothedNoise = smoothNoise(measuredNoise, &residualShare);
        double squares = 0, kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            squares += (measuredNoise[i] - r.smoothedNoise[i]) * (measuredNoise[i] - r.smoothedNoise[i]);
            kept += upperShare[i] + lowerShare[n - 1 - i];
        }
        r.pointNoise = std::sqrt(squares / residualShare / kept);
        return LoopProblem::None;
    };
    if (const LoopProblem problem = buildGrid(); problem != LoopProblem::None)
        return fail(problem);
    std::vector<double> up = r.measuredUpper, lo = r.measuredLower;

    // Drift. A correction that subtracts the smoothed noise curve makes the
    // corrected half of the high-field data a copy of the other half (with
    // the noise's high frequencies), so the replicates of the F tests are no
    // longer independent and the tests reject a line on pure noise. The F
    // tests therefore read the loop as it was before such a correction; the
    // closure tests and everything else read the corrected loop.
    SmoothingStep smoothing = SmoothingStep::None;
    std::optional<ThermalDrift> thermalFit; // where the thermal model was fitted
    std::vector<double> testUp, testLo;
    const auto keepForTests = [&] {
        testUp = up;
        testLo = lo;
    };
    const auto automaticDrift = [&](std::span<const double> smoothed, DriftApplied positive, DriftApplied upperOnly) {
        keepForTests();
        r.driftRatio = driftRatio(smoothed, r.fields);
        if (r.driftRatio >= 0.75) {
            correctPositiveField(r.fields, smoothed, up, lo);
            r.drift = positive;
            smoothing = SmoothingStep::PositiveField;
        } else {
            correctUpperBranch(smoothed, up);
            r.drift = upperOnly;
            smoothing = SmoothingStep::UpperBranch;
        }
    };
    switch (options.drift) {
    case DriftMode::None:
        break;
    case DriftMode::Automatic:
        automaticDrift(r.smoothedNoise, DriftApplied::PositiveField, DriftApplied::UpperBranch);
        break;
    case DriftMode::PositiveField:
        keepForTests();
        correctPositiveField(r.fields, r.smoothedNoise, up, lo);
        r.drift = DriftApplied::PositiveField;
        smoothing = SmoothingStep::PositiveField;
        break;
    case DriftMode::UpperBranch:
        keepForTests();
        correctUpperBranch(r.smoothedNoise, up);
        r.drift = DriftApplied::UpperBranch;
        smoothing = SmoothingStep::UpperBranch;
        break;
    case DriftMode::Symmetric:
        keepForTests();
        correctSymmetric(up, lo);
        r.drift = DriftApplied::Symmetric;
        smoothing = SmoothingStep::Symmetric;
        break;
    case DriftMode::Paramagnetic:
    case DriftMode::ParamagneticOnly: {
        // The model is fitted to the noise curve of the loop as measured,
        // and the loop is then centred again with the model taken off each
        // measured point, until the offsets no longer move: centring the
        // drifted loop reads part of the drift as a field offset (the
        // branches' paramagnetic moments differ by the temperature, which a
        // shift along the steep ferromagnetic part imitates) and the model,
        // which has no offset of its own, would then fit the residue of that
        // shift. chi_HF for the model comes from a positive-field corrected
        // copy, of the loop with the last model taken off, with the slope
        // correction asked for (a line at 70 % when that is none, or when
        // the automatic tree ends without a slope).
        const std::optional<double> knownRatio = temperatureRatio ? temperatureRatio : options.temperatureRatio;
        ThermalDrift thermal;
        constexpr int centringPasses = 12;
        std::vector<std::array<double, 2>> chain {{r.fieldOffset, r.momentOffset}};
        for (int pass = 0;; ++pass) {
            std::vector<double> cu = up, cl = lo;
            if (thermal.fitted) {
                for (std::size_t i = 0; i < n; ++i) {
                    cu[i] -= thermal.deviation(r.fields[i], upperTime[i]);
                    cl[i] -= thermal.deviation(r.fields[i], lowerTime[i]);
                }
            }
            const std::vector<double> estimateNoise = smoothNoise(noiseCurve(cu, cl), nullptr);
            const std::vector<double> cuTests = cu, clTests = cl;
            correctPositiveField(r.fields, estimateNoise, cu, cl);
            LoopOptions estimate = options;
            if (estimate.slope == SlopeMode::None)
                estimate.slope = SlopeMode::Linear, estimate.slopeField = SlopeField {};
            SlopeDecision d = decideSlope(r.fields, cu, cl, cuTests, clTests, estimate, r.bMax, r.wholeLoopLinearity.p);
            if (d.problem == LoopProblem::None && d.slope == SlopeApplied::None) {
                estimate.slope = SlopeMode::Linear;
                estimate.slopeField = SlopeField {};
                d = decideSlope(r.fields, cu, cl, cuTests, clTests, estimate, r.bMax, r.wholeLoopLinearity.p);
            }
            double chi = notApplicable;
            if (d.problem == LoopProblem::None && d.slope == SlopeApplied::Linear)
                chi = d.fit.line.slope;
            else if (d.problem == LoopProblem::None && d.slope == SlopeApplied::Saturation)
                chi = fitSaturation(r.fields, cu, cl, d.threshold, d.fit.bestBeta).chiHf;
            thermal = fitThermalDrift(r.fields, r.smoothedNoise, upperTime, lowerTime, chi, knownRatio,
                thermal.fitted ? std::optional<double>(thermal.rate) : std::nullopt);
            if (!thermal.fitted || pass + 1 == centringPasses)
                break;
            Branch cu0 = measuredUpperBranch, cl0 = measuredLowerBranch;
            for (Branch* b : {&cu0, &cl0}) {
                for (std::size_t k = 0; k < b->size(); ++k)
                    b->moment[k] -= thermal.deviation(b->field[k] - r.fieldOffset, b->time[k]);
            }
            const Centring c = centre(cu0, cl0);
            // Settled offsets keep the grid the model was fitted on.
            if (std::fabs(c.fieldOffset - r.fieldOffset) <= 1e-6 * peak
                && std::fabs(c.momentOffset - r.momentOffset) <= 1e-3 * r.pointNoise)
                break;
            // Each pass takes off about two fifths of what is left of the
            // offsets' error, the same share in both, so every second pass
            // extrapolates the last three iterates by that share (Aitken;
            // Steffensen's method). Only where the field offset converges
            // steadily, by a share in (0, 0.8): the grid and the centring's
            // search make the passes slightly rough, and an extrapolation
            // across a rough step would amplify it.
            std::array<double, 2> next {c.fieldOffset, c.momentOffset};
            if (chain.size() == 2) {
                const double last = chain[1][0] - chain[0][0];
                const double share = last != 0 ? (next[0] - chain[1][0]) / last : 0;
                // Nor beyond the reach of the centring's own search.
                const bool steady = share > 0 && share < 0.8;
                const double factor = steady ? share / (1 - share) : 0;
                if (steady && std::fabs(next[0] + (next[0] - chain[1][0]) * factor) <= 0.1 * peak) {
                    for (std::size_t k = 0; k < 2; ++k)
                        next[k] += (next[k] - chain[1][k]) * factor;
                }
                chain.clear();
            }
            chain.push_back(next);
            r.fieldOffset = next[0];
            r.momentOffset = next[1];
            if (const LoopProblem problem = buildGrid(); problem != LoopProblem::None)
                return fail(problem);
            up = r.measuredUpper;
            lo = r.measuredLower;
        }
        if (thermal.fitted) {
            for (std::size_t i = 0; i < n; ++i) {
                up[i] -= thermal.upperDeviation[i];
                lo[i] -= thermal.lowerDeviation[i];
            }
            r.temperatureRatio = thermal.temperatureRatio;
            r.thermalRate = thermal.rate;
            r.driftModel = thermal.modelNoise;
            r.drift = DriftApplied::ParamagneticOnly;
            thermalFit = thermal;
        }
        if (options.drift == DriftMode::Paramagnetic) {
            const std::vector<double> smoothed = smoothNoise(noiseCurve(up, lo), nullptr);
            if (thermal.fitted)
                automaticDrift(smoothed, DriftApplied::ParamagneticPositiveField, DriftApplied::ParamagneticUpperBranch);
            else
                automaticDrift(smoothed, DriftApplied::PositiveField, DriftApplied::UpperBranch);
        }
        break;
    }
    }

    // High-field slope.
    const bool ownTests = !testUp.empty();
    const SlopeDecision decision = decideSlope(r.fields, up, lo, ownTests ? std::span<const double>(testUp) : up,
        ownTests ? std::span<const double>(testLo) : lo, options, r.bMax, r.wholeLoopLinearity.p);
    if (decision.problem != LoopProblem::None)
        return fail(decision.problem);
    r.closure = decision.closure;
    r.slope = decision.slope;
    r.slopeReason = decision.reason;
    r.qualityFault = qualityFault(options.slope, r.wholeLoopLinearity.p, decision);
    const auto tipMean = [&] {
        return (std::fabs(up[0]) + std::fabs(lo[0]) + std::fabs(up[n - 1]) + std::fabs(lo[n - 1])) / 4;
    };
    double spreadMs = 0, spreadChi = 0;
    switch (decision.slope) {
    case SlopeApplied::None:
        r.ms = tipMean();
        r.dMs = r.pointNoise / 2;
        break;
    case SlopeApplied::Linear:
        r.chiHf = decision.fit.line.slope;
        r.dChiHf = decision.fit.line.dSlope;
        r.ms = decision.fit.line.intercept;
        r.dMs = decision.fit.line.dIntercept;
        r.slopeField = decision.threshold;
        r.bsat = decision.threshold;
        r.atSlopeField = decision.atField;
        break;
    case SlopeApplied::Saturation: {
        const SaturationFit s = fitSaturation(r.fields, up, lo, decision.threshold, decision.fit.bestBeta);
        if (!s.fitted)
            return fail(LoopProblem::TooFewHighFieldPoints);
        r.chiHf = s.chiHf;
        r.dChiHf = s.dChiHf;
        r.ms = s.ms;
        r.dMs = s.dMs;
        spreadMs = s.msSpread;
        spreadChi = s.chiSpread;
        r.alpha = s.alpha;
        r.beta = s.beta;
        r.slopeField = decision.threshold;
        r.atSlopeField = decision.atField;
        // The field of 99 % saturation: alpha B^beta = -0.01 Ms.
        r.bsat = s.alpha < 0 && s.ms > 0 ? std::max(decision.threshold, std::pow(-0.01 * s.ms / s.alpha, 1 / s.beta))
                                         : decision.threshold;
        break;
    }
    }
    if (decision.slope != SlopeApplied::None) {
        // The uncertainties of Ms and chi_HF: both are weighted sums of the
        // grid's moments, through the drift correction (a smoothing
        // correction spreads each point's noise over its span, so residuals
        // of the corrected loop would understate them) and the interpolation
        // onto the grid back to the measured points, each with the noise of
        // one measurement; for the approach to saturation with the spread
        // over beta joined.
        HighFieldWeights w = highFieldWeights(r.fields, decision.threshold,
            decision.slope == SlopeApplied::Saturation ? r.beta : notApplicable);
        propagateThroughDrift(smoothing, r.fields, w.msUpper, w.msLower);
        propagateThroughDrift(smoothing, r.fields, w.chiUpper, w.chiLower);
        const double msSquares = measuredSquares(w.msUpper, upperSource, upper.size())
            + measuredSquares(w.msLower, lowerSource, lower.size());
        const double chiSquares = measuredSquares(w.chiUpper, upperSource, upper.size())
            + measuredSquares(w.chiLower, lowerSource, lower.size());
        r.dMs = std::hypot(r.pointNoise * std::sqrt(msSquares), spreadMs);
        r.dChiHf = std::hypot(r.pointNoise * std::sqrt(chiSquares), spreadChi);
        if (thermalFit) {
            r.dMs = std::hypot(r.dMs, thermalError(*thermalFit, r.pointNoise, w.msUpper, w.msLower));
            r.dChiHf = std::hypot(r.dChiHf, thermalError(*thermalFit, r.pointNoise, w.chiUpper, w.chiLower));
        }
    }
    if (!std::isnan(r.chiHf)) {
        for (std::size_t i = 0; i < n; ++i) {
            up[i] -= r.chiHf * r.fields[i];
            lo[i] -= r.chiHf * r.fields[i];
        }
    }
    r.saturationPercent = 100 * tipMean() / r.ms;

    // The curves.
    r.mrh.resize(n);
    r.mih.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        r.mrh[i] = (up[i] - lo[i]) / 2;
        r.mih[i] = (up[i] + lo[i]) / 2;
    }
    r.noise = noiseCurve(up, lo);
    double squares = 0;
    for (double e : r.noise)
        squares += e * e;
    r.noiseRms = std::sqrt(squares / static_cast<double>(n));
    r.mce = up[n - 1] - lo[n - 1];

    const double sigma = r.pointNoise;
    const auto field = [&](std::ptrdiff_t i) { return r.fields[static_cast<std::size_t>(i)]; };
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(n) - 1;
    // Mrs: each branch at B = 0.
    {
        std::vector<double> zero {0.0}, at;
        interpolateAscending(r.fields, up, zero, at);
        const double mu = at[0];
        interpolateAscending(r.fields, lo, zero, at);
        r.mrs = (std::fabs(mu) + std::fabs(at[0])) / 2;
        r.dMrs = sigma / std::sqrt(2.0);
    }
    // Bc: the upper branch from +Bmax down, the lower from -Bmax up.
    {
        const LevelCrossing cu = crossLevel(last, 0, -1, 0, [&](std::ptrdiff_t i) { return up[static_cast<std::size_t>(i)]; }, field);
        const LevelCrossing cl = crossLevel(0, last, 1, 0, [&](std::ptrdiff_t i) { return lo[static_cast<std::size_t>(i)]; }, field);
        if (cu.found && cl.found) {
            r.bc = (std::fabs(cu.position) + std::fabs(cl.position)) / 2;
            r.dBc = std::sqrt(sigma * sigma / (cu.slope * cu.slope) + sigma * sigma / (cl.slope * cl.slope)) / 2;
        }
    }
    // Brh and Bih on the positive half, each curve averaged with its
    // negative half by its symmetry (Mrh even, Mih odd).
    {
        const std::size_t zero = n / 2;
        const std::ptrdiff_t half = static_cast<std::ptrdiff_t>(n - zero);
        std::vector<double> rh(static_cast<std::size_t>(half)), ih(static_cast<std::size_t>(half)),
            halfFields(static_cast<std::size_t>(half));
        for (std::size_t i = zero; i < n; ++i) {
            const std::size_t j = n - 1 - i;
            rh[i - zero] = (r.mrh[i] + r.mrh[j]) / 2;
            ih[i - zero] = (r.mih[i] - r.mih[j]) / 2;
            halfFields[i - zero] = r.fields[i];
        }
        const auto hf = [&](std::ptrdiff_t i) { return halfFields[static_cast<std::size_t>(i)]; };
        // Mrh at 0: the grid point there, or the mean of the two beside it.
        const double mrh0 = n % 2 == 1 ? rh[0] : (r.mrh[zero] + r.mrh[zero - 1]) / 2;
        const LevelCrossing brh = crossLevel(0, half - 1, 1, mrh0 / 2, [&](std::ptrdiff_t i) { return rh[static_cast<std::size_t>(i)]; }, hf);
        if (brh.found && mrh0 > 0) {
            r.brh = brh.position;
            r.dBrh = sigma / 2 / std::fabs(brh.slope);
        }
        if (r.ms > 0) {
            const LevelCrossing bih = crossLevel(0, half - 1, 1, r.ms / 2, [&](std::ptrdiff_t i) { return ih[static_cast<std::size_t>(i)]; }, hf);
            if (bih.found)
                r.bih = bih.position;
        }
    }
    // The shape parameter of Fabian (2003) from the loop's area.
    {
        double area = 0;
        for (std::size_t i = 0; i + 1 < n; ++i)
            area += (r.fields[i + 1] - r.fields[i]) * (r.mrh[i] + r.mrh[i + 1]);
        if (r.ms > 0 && r.bc > 0 && area > 0)
            r.sigmaHys = std::log(area / (4 * r.ms * r.bc));
    }
    // Qualities: the processed loop by its inversion symmetry, Mrh by its
    // reflection, Mih by its rotation.
    {
        std::vector<double> inverted(n);
        for (std::size_t i = 0; i < n; ++i)
            inverted[i] = -lo[n - 1 - i];
        r.qf = qualityFromCorrelation(squaredCorrelation(up, inverted));
        std::vector<double> rhPositive, rhNegative, ihPositive, ihNegative;
        for (std::size_t i = 0; i < n; ++i) {
            if (r.fields[i] > 0) {
                rhPositive.push_back(r.mrh[i]);
                rhNegative.push_back(r.mrh[n - 1 - i]);
                ihPositive.push_back(r.mih[i]);
                ihNegative.push_back(-r.mih[n - 1 - i]);
            }
        }
        r.qrh = qualityFromCorrelation(squaredCorrelation(rhPositive, rhNegative));
        r.qih = qualityFromCorrelation(squaredCorrelation(ihPositive, ihNegative));
    }
    // Bcr.
    if (!remanence.empty()) {
        remanenceCoercivity(remanence, r);
    } else if (!std::isnan(r.brh)) {
        r.bcr = r.brh;
        r.dBcr = r.dBrh;
        r.bcrSource = BcrSource::MrhCurve;
    }

    r.upper = std::move(up);
    r.lower = std::move(lo);
    if (options.curves == CurveOutput::Drop) {
        for (std::vector<double>* curve : {&r.fields, &r.measuredUpper, &r.measuredLower, &r.upper, &r.lower, &r.mrh,
                 &r.mih, &r.noise, &r.smoothedNoise, &r.driftModel})
            std::vector<double>().swap(*curve);
    } else if (r.measuredFromNegative) {
        invertProcessedFrame(r);
    }
    return r;
}

std::vector<ProcessedLoop> processLoops(std::span<const LoopMeasurements> specimens, const LoopOptions& options,
    unsigned threads)
{
    std::vector<ProcessedLoop> results(specimens.size());
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, specimens.size()));
    if (threads <= 1) {
        for (std::size_t i = 0; i < specimens.size(); ++i)
            results[i] = processLoop(specimens[i].loop, specimens[i].remanence, options, specimens[i].temperatureRatio);
        return results;
    }
    std::atomic<std::size_t> next {0};
    // The first failure (memory) stops the other threads and is thrown
    // again here, once every thread has ended.
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            for (std::size_t i = next.fetch_add(1); i < specimens.size(); i = next.fetch_add(1))
                results[i] = processLoop(specimens[i].loop, specimens[i].remanence, options, specimens[i].temperatureRatio);
        } catch (...) {
            const std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
            next.store(specimens.size());
        }
    };
    {
        std::vector<std::jthread> pool;
        pool.reserve(threads);
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back(work);
    } // joins every thread before the results leave
    if (failure)
        std::rethrow_exception(failure);
    return results;
}

} // namespace hysgraf
