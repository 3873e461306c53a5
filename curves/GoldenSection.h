#pragma once
// goldenMinimum: the minimum of a function of one variable on [a, b] by
// golden-section search, for the one-dimensional fits of loop processing
// (the thermal drift's temperature ratio, the centring offset).
//
//     const double x = goldenMinimum(0.9, 1.1, 48, [&](double t) { return misfit(t); });
//
// The bracket shrinks by the golden ratio each of `iterations` steps; the
// result is the middle of the last bracket. `f` is assumed unimodal on
// [a, b]; where it is not, a local minimum is found. A maximum is the
// minimum of -f: the comparisons are then the same, so the result is too.

#include <cmath>

namespace hysgraf {

template<typename Function>
double goldenMinimum(double a, double b, int iterations, Function f)
{
    const double inverse = (std::sqrt(5.0) - 1) / 2;
    double c = b - inverse * (b - a), d = a + inverse * (b - a);
    double fc = f(c), fd = f(d);
    for (int i = 0; i < iterations; ++i) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - inverse * (b - a);
            fc = f(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + inverse * (b - a);
            fd = f(d);
        }
    }
    return (a + b) / 2;
}

} // namespace hysgraf
