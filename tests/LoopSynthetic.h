#pragma once
// Synthetic hysteresis loops with known truth, for the tests and the
// benchmark of loop processing: a ferromagnetic loop of tanh branches, a
// reversible part that approaches saturation as Ms2 + alpha |B|^beta above
// `approachFrom` (linear below it), a paramagnetic slope, a drift linear in
// measurement time and a paramagnetic thermal drift, field and moment
// offsets, Gaussian noise of known size, and a backfield remanence curve
// that crosses zero at a known Bcr.
//
//     SyntheticLoop truth;           // defaults: a clean, closed loop
//     truth.noise = 1e-3;
//     const SyntheticCurves c = makeLoop(truth, 42);   // seed
//     processLoop(c.loop, c.remanence, options);

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "input/LoopReduction.h"

namespace hysgraf::synthetic {

struct SyntheticLoop {
    double msFerro = 1.0;         // saturation of the tanh loop
    double bc = 0.04;             // T, the tanh branches' half separation
    double width = 0.08;          // T
    double msReversible = 0;      // Ms2
    double beta = -1.5;
    double approachFrom = 0.3;    // T
    double alpha = 0;             // of the reversible part above approachFrom, Am^2 T^-beta
    double chi = 0.3;             // moment per T
    double bMax = 1.0;            // T
    int pointsPerBranch = 200;    // steps from +Bmax to -Bmax
    bool initialCurve = false;
    bool fromNegative = false;
    double fieldOffset = 0;       // T
    double momentOffset = 0;
    double linearDrift = 0;       // moment per measurement
    double positiveFieldDrift = 0; // added to the lower branch above Bmax/2 as this times (2B/Bmax - 1)^2
    double upperBump = 0;         // added to the upper branch as this times exp(-((B - upperBumpField)/upperBumpWidth)^2)
    double upperBumpField = 0.45; // T
    double upperBumpWidth = 0.1;  // T
    double upperWave = 0;         // added to the upper branch as this times sin(2 pi B / 0.75 Bmax) within |B| < 0.75 Bmax
    // The thermal drift multiplies the paramagnetic moment chi B of the t-th
    // point (t from the first point, an initial curve included) by
    // T0/T(t) = Tr / (1 + (Tr - 1) exp(-k t)): Newton cooling from T0 to
    // TA, Curie's law. chi is therefore the slope at T0, what the model
    // corrects the loop to.
    double temperatureRatio = 1;  // T0/TA of the thermal drift
    double thermalRelaxations = 2; // k times the number of measurements
    double noise = 0;             // standard deviation of each moment
    double fieldJitter = 0;       // standard deviation of each field, T
    double bcr = 0.06;            // T
    int remanenceSteps = 40;      // over 0 .. 3 bcr
};

// The reversible part: exactly Ms2 + alpha |B|^beta (with the sign of B)
// from approachFrom up, a line through 0 below.
inline double reversible(const SyntheticLoop& s, double b)
{
    if (s.msReversible == 0 && s.alpha == 0)
        return 0;
    const double a = std::fabs(b);
    const double atFrom = s.msReversible + s.alpha * std::pow(s.approachFrom, s.beta);
    const double m = a >= s.approachFrom ? s.msReversible + s.alpha * std::pow(a, s.beta) : atFrom * a / s.approachFrom;
    return b < 0 ? -m : m;
}

// The ferromagnetic branches without slope, drift or offsets.
inline double upperTruth(const SyntheticLoop& s, double b) { return s.msFerro * std::tanh((b + s.bc) / s.width) + reversible(s, b); }
inline double lowerTruth(const SyntheticLoop& s, double b) { return s.msFerro * std::tanh((b - s.bc) / s.width) + reversible(s, b); }
inline double msTruth(const SyntheticLoop& s) { return s.msFerro + s.msReversible; }
inline double mrsTruth(const SyntheticLoop& s) { return upperTruth(s, 0); }
// Brh: where the remanent curve (upper - lower)/2 falls to half its value
// at 0, by bisection.
inline double brhTruth(const SyntheticLoop& s)
{
    const auto mrh = [&s](double b) { return (upperTruth(s, b) - lowerTruth(s, b)) / 2; };
    double a = 0, b = s.bMax;
    for (int i = 0; i < 200; ++i) {
        const double m = (a + b) / 2;
        (mrh(m) > mrh(0) / 2 ? a : b) = m;
    }
    return (a + b) / 2;
}
// The coercivity: where the lower branch crosses 0, by bisection.
inline double bcTruth(const SyntheticLoop& s)
{
    double a = 0, b = s.bMax;
    for (int i = 0; i < 200; ++i) {
        const double m = (a + b) / 2;
        (lowerTruth(s, m) < 0 ? a : b) = m;
    }
    return (a + b) / 2;
}

struct SyntheticCurves {
    std::vector<MeasuredPoint> loop;
    std::vector<MeasuredPoint> remanence;
};

inline SyntheticCurves makeLoop(const SyntheticLoop& s, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    SyntheticCurves c;
    // Field programme: (initial 0 -> +Bmax), +Bmax -> -Bmax, -Bmax -> +Bmax.
    std::vector<std::pair<double, int>> programme; // field, branch (0 initial, 1 upper, 2 lower)
    const int n = s.pointsPerBranch;
    const double step = 2 * s.bMax / n;
    if (s.initialCurve) {
        for (int k = 0; k < n / 2; ++k)
            programme.push_back({k * step, 0});
    }
    for (int k = 0; k <= n; ++k)
        programme.push_back({s.bMax - k * step, 1});
    for (int k = 1; k <= n; ++k)
        programme.push_back({-s.bMax + k * step, 2});
    const double total = static_cast<double>(programme.size());
    for (std::size_t t = 0; t < programme.size(); ++t) {
        const auto [nominal, branch] = programme[t];
        const double b = nominal + s.fieldJitter * gauss(random);
        const double bTrue = b - s.fieldOffset;
        double m = branch == 2 ? lowerTruth(s, bTrue) : upperTruth(s, bTrue);
        if (branch == 0)
            m = (upperTruth(s, bTrue) + lowerTruth(s, bTrue)) / 2;
        const double k = s.thermalRelaxations / total;
        const double ratio = s.temperatureRatio / (1 + (s.temperatureRatio - 1) * std::exp(-k * static_cast<double>(t)));
        m += s.chi * bTrue * ratio;
        m += s.linearDrift * static_cast<double>(t);
        if (branch == 2 && bTrue > s.bMax / 2)
            m += s.positiveFieldDrift * (2 * bTrue / s.bMax - 1) * (2 * bTrue / s.bMax - 1);
        if (branch == 1)
            m += s.upperBump * std::exp(-std::pow((bTrue - s.upperBumpField) / s.upperBumpWidth, 2));
        if (branch == 1 && std::fabs(bTrue) < 0.75 * s.bMax)
            m += s.upperWave * std::sin(2 * 3.141592653589793 * bTrue / (0.75 * s.bMax));
        m += s.momentOffset + s.noise * gauss(random);
        c.loop.push_back({b, m});
    }
    if (s.fromNegative) {
        for (MeasuredPoint& p : c.loop)
            p = {-p.field, -p.moment};
    }
    // A remanence curve Mr tanh((Bcr - B)/w) / tanh(Bcr/w), zero at Bcr.
    const double mr = mrsTruth(s), w = s.bcr;
    for (int k = 0; k <= s.remanenceSteps; ++k) {
        const double b = 3 * s.bcr * k / s.remanenceSteps;
        c.remanence.push_back({-b, mr * std::tanh((s.bcr - b) / w) / std::tanh(s.bcr / w) + s.noise * gauss(random)});
    }
    return c;
}

} // namespace hysgraf::synthetic
