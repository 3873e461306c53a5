#pragma once
// FORC measurements made from a known distribution, for the tests and the
// benchmark.
//
// rho(Ba, Bb) is a sum of Gaussians with axes along Bc and Bu. The moment
//     M(Ba, Bb) = R(Bb) - 2 F(Ba, Bb),  F = integral from Ba to U of da
//                                          integral from Bb of rho(a, b) db
// has -1/2 d2M/dBa dBb = rho whatever the reversible part R(Bb) and the
// upper limit U (here the top field, so that every curve ends at R(top)
// when the distribution lies below it). The inner integral is a Gaussian integral (an erf), the
// outer one composite Simpson with 16 intervals a field step, good to
// about 1e-9 of the peak for widths of a step or more.
//
// The curves: reversal fields top - k step for k = 1 .. curves, each curve
// from its reversal field to `top` in field steps; optionally the
// calibration point (top, R(top)) before each; optionally a drift
// added to every moment, calibration points included, that grows linearly
// with the position in the measurement sequence; optionally Gaussian noise.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "curves/ForcCurves.h"

namespace hysgraf::synthetic {

struct Gaussian {
    double amplitude = 1; // rho at the centre
    double bc = 0.02, bu = 0; // T
    double sigmaBc = 0.01, sigmaBu = 0.005;
};

struct ForcSpecimen {
    double step = 0.001; // T
    double top = 0.1;    // T, the field every curve ends at
    int curves = 100;
    std::vector<Gaussian> components{Gaussian{}};
    double reversibleSlope = 0.5;       // R(Bb) = slope Bb + tanhSize tanh(Bb / tanhField)
    double tanhSize = 2e-4, tanhField = 0.03;
    bool calibration = false;
    double driftPerPoint = 0; // added to the moment of the p-th measurement: p * driftPerPoint
    double noise = 0;         // standard deviation of the moments' noise
    std::uint64_t seed = 1;
};

inline double rhoAt(const ForcSpecimen& s, double ba, double bb)
{
    double rho = 0;
    for (const Gaussian& g : s.components) {
        const double c = (bb - ba) / 2 - g.bc, u = (ba + bb) / 2 - g.bu;
        rho += g.amplitude * std::exp(-0.5 * (c * c / (g.sigmaBc * g.sigmaBc) + u * u / (g.sigmaBu * g.sigmaBu)));
    }
    return rho;
}

// The integral of rho(a, b) over b from bb on, at fixed a.
inline double innerIntegral(const ForcSpecimen& s, double a, double bb)
{
    double sum = 0;
    for (const Gaussian& g : s.components) {
        // With h = b / 2: c - bc = h - p and u - bu = h - q.
        const double p = a / 2 + g.bc, q = g.bu - a / 2;
        const double vc = g.sigmaBc * g.sigmaBc, vu = g.sigmaBu * g.sigmaBu;
        const double alpha = 1 / vc + 1 / vu;
        const double m = (p / vc + q / vu) / alpha;
        const double rest = (p - q) * (p - q) / (vc + vu);
        const double z = (bb / 2 - m) * std::sqrt(alpha);
        // db = 2 dh; the Gaussian integral in h from bb / 2 on.
        sum += 2 * g.amplitude * std::exp(-rest / 2) * std::sqrt(2 * std::numbers::pi / alpha) * 0.5
            * std::erfc(z / std::numbers::sqrt2);
    }
    return sum;
}

inline double reversible(const ForcSpecimen& s, double bb)
{
    return s.reversibleSlope * bb + s.tanhSize * std::tanh(bb / s.tanhField);
}

inline std::vector<ForcCurve> makeForcs(const ForcSpecimen& s)
{
    const int n = s.curves;
    const auto field = [&](int k) { return s.top - k * s.step; }; // lattice node k steps below the top
    // F at (lattice a = field(r), lattice b = field(c)) for r >= c, by columns.
    std::vector<double> f(static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(n + 1), 0.0);
    const auto index = [&](int r, int c) { return static_cast<std::size_t>(r) * static_cast<std::size_t>(n + 1) + static_cast<std::size_t>(c); };
    constexpr int intervals = 16;
    for (int c = 0; c <= n; ++c) {
        double cumulative = 0;
        for (int r = 1; r <= n; ++r) {
            const double a1 = field(r), a0 = field(r - 1);
            const double h = (a0 - a1) / intervals;
            double simpson = innerIntegral(s, a1, field(c)) + innerIntegral(s, a0, field(c));
            for (int k = 1; k < intervals; ++k)
                simpson += (k % 2 ? 4 : 2) * innerIntegral(s, a1 + k * h, field(c));
            cumulative += simpson * h / 3;
            f[index(r, c)] = cumulative;
        }
    }
    std::mt19937_64 random(s.seed);
    std::normal_distribution<double> noise(0, s.noise > 0 ? s.noise : 1);
    double position = 0;
    const auto measured = [&](double m) {
        double value = m + s.driftPerPoint * position;
        position += 1;
        if (s.noise > 0)
            value += noise(random);
        return value;
    };
    std::vector<ForcCurve> curves;
    for (int r = 1; r <= n; ++r) {
        ForcCurve curve;
        curve.reversalField = field(r);
        if (s.calibration)
            curve.calibration = MeasuredPoint{s.top, measured(reversible(s, s.top))};
        for (int c = r; c >= 0; --c)
            curve.points.push_back({field(c), measured(reversible(s, field(c)) - 2 * f[index(r, c)])});
        curves.push_back(std::move(curve));
    }
    return curves;
}

} // namespace hysgraf::synthetic
