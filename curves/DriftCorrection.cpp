#include "curves/DriftCorrection.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>

#include "curves/GoldenSection.h"

namespace hysgraf {

std::vector<double> noiseCurve(std::span<const double> upper, std::span<const double> lower)
{
    const std::size_t n = upper.size();
    std::vector<double> noise(n);
    for (std::size_t i = 0; i < n; ++i)
        noise[i] = upper[i] + lower[n - 1 - i];
    return noise;
}

namespace {

// The weights of a local quadratic fit evaluated at offset `at` of a window
// of `span` points: smoothed = sum of weight[o] * value[o].
std::vector<double> loessRow(int span, int at)
{
    int reach = 0;
    for (int o = 0; o < span; ++o)
        reach = std::max(reach, std::abs(o - at));
    // Tricube weights over a radius one past the farthest point, so that
    // every point of the window counts.
    const double radius = reach + 1;
    Eigen::MatrixXd design(span, 3);
    Eigen::VectorXd weight(span);
    for (int o = 0; o < span; ++o) {
        const double d = o - at;
        const double u = std::fabs(d) / radius;
        const double t = 1 - u * u * u;
        weight(o) = t * t * t;
        design(o, 0) = 1;
        design(o, 1) = d;
        design(o, 2) = d * d;
    }
    const Eigen::MatrixXd weighted = weight.asDiagonal() * design;
    const Eigen::Matrix3d normal = design.transpose() * weighted;
    // The fitted value at d = 0 is the intercept: the first row of
    // (X^T W X)^-1 X^T W.
    const Eigen::RowVectorXd row = normal.ldlt().solve(Eigen::Vector3d::UnitX()).transpose() * weighted.transpose();
    return std::vector<double>(row.data(), row.data() + span);
}

} // namespace

namespace {

// The smoother of a noise curve of n points: its span and the weights of
// each offset within a window.
struct Smoother {
    int n = 0, span = 0, half = 0;
    std::vector<std::vector<double>> rows;

    explicit Smoother(int count) : n(count)
    {
        span = static_cast<int>(std::ceil((n - 1) / 20.0));
        if (span % 2 == 0)
            ++span;
        span = std::clamp(span, 7, 15);
        span = std::min(span, n % 2 == 0 ? n - 1 : n);
        half = (span - 1) / 2;
        for (int o = 0; o < span; ++o)
            rows.push_back(loessRow(span, o));
    }
    int first(int i) const { return std::clamp(i - half, 0, n - span); }
    const std::vector<double>& row(int i) const { return rows[static_cast<std::size_t>(i - first(i))]; }
};

} // namespace

std::vector<double> smoothNoise(std::span<const double> noise, double* residualShare)
{
    const Smoother smoother(static_cast<int>(noise.size()));
    std::vector<double> smoothed(noise.size());
    for (int i = 0; i < smoother.n; ++i) {
        const std::vector<double>& row = smoother.row(i);
        const int first = smoother.first(i);
        double sum = 0;
        for (int o = 0; o < smoother.span; ++o)
            sum += row[static_cast<std::size_t>(o)] * noise[static_cast<std::size_t>(first + o)];
        smoothed[static_cast<std::size_t>(i)] = sum;
    }
    if (residualShare) {
        const std::vector<double>& interior = smoother.rows[static_cast<std::size_t>(smoother.half)];
        double share = 0;
        for (int o = 0; o < smoother.span; ++o) {
            const double h = interior[static_cast<std::size_t>(o)] - (o == smoother.half ? 1 : 0);
            share += h * h;
        }
        *residualShare = share;
    }
    return smoothed;
}

void propagateThroughDrift(SmoothingStep step, std::span<const double> fields, std::vector<double>& upperWeight,
    std::vector<double>& lowerWeight)
{
    const std::size_t n = fields.size();
    if (step == SmoothingStep::None)
        return;
    if (step == SmoothingStep::Symmetric) {
        double tip = 0;
        for (std::size_t i = 0; i < n; ++i)
            tip += lowerWeight[i] - upperWeight[i];
        std::vector<double> u(n), l(n);
        for (std::size_t k = 0; k < n; ++k) {
            u[k] = (upperWeight[k] - lowerWeight[n - 1 - k]) / 2;
            l[k] = (lowerWeight[k] - upperWeight[n - 1 - k]) / 2;
        }
        for (std::size_t k : {std::size_t {0}, n - 1}) {
            u[k] += tip / 4;
            l[k] -= tip / 4;
        }
        upperWeight.swap(u);
        lowerWeight.swap(l);
        return;
    }
    // Weights on the smoothed noise, then through the smoother onto the
    // noise, whose point k is upper[k] + lower[n-1-k].
    std::vector<double> onSmoothed(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        if (step == SmoothingStep::UpperBranch) {
            onSmoothed[i] -= upperWeight[i];
        } else if (fields[i] >= 0) {
            const double share = fields[i] == 0 ? 0.5 : 1.0;
            onSmoothed[i] -= share * upperWeight[i];
            onSmoothed[n - 1 - i] -= share * lowerWeight[i];
        }
    }
    const Smoother smoother(static_cast<int>(n));
    std::vector<double> onNoise(n, 0.0);
    for (int i = 0; i < smoother.n; ++i) {
        const std::vector<double>& row = smoother.row(i);
        const int first = smoother.first(i);
        for (int o = 0; o < smoother.span; ++o)
            onNoise[static_cast<std::size_t>(first + o)] += row[static_cast<std::size_t>(o)] * onSmoothed[static_cast<std::size_t>(i)];
    }
    for (std::size_t k = 0; k < n; ++k) {
        upperWeight[k] += onNoise[k];
        lowerWeight[n - 1 - k] += onNoise[k];
    }
}

double driftRatio(std::span<const double> smoothed, std::span<const double> fields)
{
    const double bMax = fields.empty() ? 0 : std::fabs(fields.back());
    std::vector<double> high, low;
    for (std::size_t i = 0; i < smoothed.size(); ++i)
        (std::fabs(fields[i]) >= 0.75 * bMax ? high : low).push_back(std::fabs(smoothed[i]));
    const auto median = [](std::vector<double>& v) {
        if (v.empty())
            return notApplicable;
        const std::size_t mid = v.size() / 2;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
        const double upperMiddle = v[mid];
        if (v.size() % 2 == 1)
            return upperMiddle;
        return (*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid)) + upperMiddle) / 2;
    };
    const double h = median(high), l = median(low);
    return l > 0 ? h / l : notApplicable;
}

void correctPositiveField(std::span<const double> fields, std::span<const double> smoothed, std::vector<double>& upper,
    std::vector<double>& lower)
{
    // The positive-field half of the noise comes off the upper branch at
    // those fields, the negative-field half (reflected) off the lower
    // branch's positive fields. A grid point at exactly 0 belongs to both
    // halves and takes half from each branch, so the noise there is
    // removed once, not twice.
    const std::size_t n = fields.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (fields[i] < 0)
            continue;
        const double share = fields[i] == 0 ? 0.5 : 1.0;
        upper[i] -= share * smoothed[i];
        lower[i] -= share * smoothed[n - 1 - i];
    }
}

void correctUpperBranch(std::span<const double> smoothed, std::vector<double>& upper)
{
    for (std::size_t i = 0; i < upper.size(); ++i)
        upper[i] -= smoothed[i];
}

void correctSymmetric(std::vector<double>& upper, std::vector<double>& lower)
{
    // The mean of the upper branch and the inverted lower branch, shifted by
    // half the tip-to-tip separation so that the loop closes at both tips
    // (von Dobeneck 1996).
    const std::size_t n = upper.size();
    std::vector<double> mean(n);
    for (std::size_t i = 0; i < n; ++i)
        mean[i] = (upper[i] - lower[n - 1 - i]) / 2;
    const double tip = (upper[n - 1] - lower[n - 1] + upper[0] - lower[0]) / 4;
    for (std::size_t i = 0; i < n; ++i) {
        upper[i] = mean[i] - tip;
        lower[i] = tip - mean[n - 1 - i];
    }
}

namespace {

struct ThermalModel {
    std::span<const double> fields;
    std::span<const double> target;
    std::span<const double> upperTime, lowerTime; // measurement index of each grid point of each branch
    double chiHf;
    std::vector<double> upperDecay, lowerDecay; // exp(-k t) at those times

    void setRate(double k)
    {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            upperDecay[i] = std::exp(-k * upperTime[i]);
            lowerDecay[i] = std::exp(-k * lowerTime[i]);
        }
    }
    static double ratio(double tr, double decay) { return tr / (1 + (tr - 1) * decay); }
    double upperDeviation(double tr, std::size_t i) const { return chiHf * fields[i] * (ratio(tr, upperDecay[i]) - 1); }
    double lowerDeviation(double tr, std::size_t i) const { return chiHf * fields[i] * (ratio(tr, lowerDecay[i]) - 1); }
    // The model's noise at grid point i: the upper point there plus the
    // lower point at the mirrored field.
    double noiseAt(double tr, std::size_t i) const
    {
        const std::size_t n = fields.size();
        return upperDeviation(tr, i) + lowerDeviation(tr, n - 1 - i);
    }
    double misfit(double tr) const
    {
        double sum = 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const double r = target[i] - noiseAt(tr, i);
            sum += r * r;
        }
        return sum;
    }
};

} // namespace

ThermalDrift fitThermalDrift(std::span<const double> fields, std::span<const double> smoothed,
    std::span<const double> upperTime, std::span<const double> lowerTime, double chiHf,
    std::optional<double> temperatureRatio, std::optional<double> startRate)
{
    ThermalDrift drift;
    const std::size_t n = fields.size();
    if (!std::isfinite(chiHf) || chiHf == 0 || n < 5 || upperTime.size() != n || lowerTime.size() != n)
        return drift;
    ThermalModel model {fields, smoothed, upperTime, lowerTime, chiHf, std::vector<double>(n), std::vector<double>(n)};
    // Tr within [1/1.2, 1.2] (HystLab's bounds: a specimen 60 K off the
    // ambient temperature is beyond any real measurement); k as the number
    // of relaxation times over the whole loop, 0.01 to 1000.
    const double lowRatio = 1 / 1.2, highRatio = 1.2;
    const auto bestRatio = [&] {
        if (temperatureRatio)
            return *temperatureRatio;
        return goldenMinimum(lowRatio, highRatio, 48, [&](double tr) { return model.misfit(tr); });
    };
    double total = 1;
    for (std::size_t i = 0; i < n; ++i)
        total = std::max({total, upperTime[i], lowerTime[i]});
    const auto misfitAtLogRate = [&](double logRelaxations) {
        model.setRate(std::pow(10.0, logRelaxations) / total);
        return model.misfit(bestRatio());
    };
    constexpr int scanCount = 26;
    const double stepLog = 5.0 / (scanCount - 1);
    double bestLog = -2, bestMisfit = notApplicable;
    int bestStep = 0;
    const auto scan = [&](int first, int last) {
        for (int s = first; s <= last; ++s) {
            const double logRelaxations = -2 + stepLog * s;
            const double m = misfitAtLogRate(logRelaxations);
            if (std::isnan(bestMisfit) || m < bestMisfit) {
                bestMisfit = m;
                bestLog = logRelaxations;
                bestStep = s;
            }
        }
    };
    // A rate from a fit to nearly the same curve narrows the scan to three
    // steps either side of it, unless the best lies at the window's edge.
    bool scanned = false;
    if (startRate && *startRate > 0) {
        const int centre = static_cast<int>(std::lround((std::log10(*startRate * total) + 2) / stepLog));
        const int first = std::clamp(centre - 3, 0, scanCount - 1), last = std::clamp(centre + 3, 0, scanCount - 1);
        scan(first, last);
        scanned = (bestStep > first || first == 0) && (bestStep < last || last == scanCount - 1);
    }
    if (!scanned)
        scan(0, scanCount - 1);
    const double logRelaxations = goldenMinimum(std::max(-2.0, bestLog - stepLog), std::min(3.0, bestLog + stepLog), 30,
        misfitAtLogRate);
    model.setRate(std::pow(10.0, logRelaxations) / total);
    const double tr = bestRatio();

    drift.fitted = true;
    drift.temperatureRatio = tr;
    drift.rate = std::pow(10.0, logRelaxations) / total;
    drift.chiHf = chiHf;
    drift.upperDeviation.resize(n);
    drift.lowerDeviation.resize(n);
    drift.modelNoise.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        drift.upperDeviation[i] = model.upperDeviation(tr, i);
        drift.lowerDeviation[i] = model.lowerDeviation(tr, i);
        drift.modelNoise[i] = model.noiseAt(tr, i);
    }

    // The derivatives by central differences in T0/TA and in the logarithm
    // of the rate.
    const auto columnsAt = [&](double ratio, double logRate, std::vector<double>& noise, std::vector<double>& upper,
                               std::vector<double>& lower) {
        model.setRate(std::pow(10.0, logRate) / total);
        for (std::size_t i = 0; i < n; ++i) {
            noise.push_back(model.noiseAt(ratio, i));
            upper.push_back(model.upperDeviation(ratio, i));
            lower.push_back(model.lowerDeviation(ratio, i));
        }
    };
    const auto difference = [&](double ratioStep, double logStep) {
        std::vector<double> noisePlus, upperPlus, lowerPlus, noiseMinus, upperMinus, lowerMinus;
        columnsAt(tr + ratioStep, logRelaxations + logStep, noisePlus, upperPlus, lowerPlus);
        columnsAt(tr - ratioStep, logRelaxations - logStep, noiseMinus, upperMinus, lowerMinus);
        const double width = 2 * (ratioStep + logStep);
        for (std::size_t i = 0; i < n; ++i) {
            drift.noiseGradient.push_back((noisePlus[i] - noiseMinus[i]) / width);
            drift.upperGradient.push_back((upperPlus[i] - upperMinus[i]) / width);
            drift.lowerGradient.push_back((lowerPlus[i] - lowerMinus[i]) / width);
        }
        ++drift.parameters;
    };
    if (!temperatureRatio)
        difference(1e-6, 0);
    difference(0, 1e-4);
    return drift;
}

} // namespace hysgraf
