#pragma once
// Drift corrections of a gridded loop (see HighFieldSlope.h for the grid):
// fields ascending and symmetric, upper[i] and lower[i] at fields[i]. The
// noise curve is e[i] = upper[i] + lower[n-1-i], the upper branch minus the
// inverted lower branch at fields[i].
//
// Measurement order on the grid: the upper branch is measured from +Bmax
// down, so its point i is the (n-1-i)-th; the lower branch follows from
// -Bmax up, its point i the (n+i)-th.

#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "curves/LoopProcessing.h"

namespace hysgraf {

std::vector<double> noiseCurve(std::span<const double> upper, std::span<const double> lower);

// A local quadratic (loess) smoothing of the noise curve with tricube
// weights over `span` neighbours, span odd in [7, 15]: the number of grid
// points in a tenth of Bmax. `residualShare` receives the share of a white
// noise's variance that survives in e - smoothed at an interior point, so
// that the noise's own variance can be told from the residual.
std::vector<double> smoothNoise(std::span<const double> noise, double* residualShare);

// Median |smoothed| at |B| >= 0.75 Bmax over the median below.
double driftRatio(std::span<const double> smoothed, std::span<const double> fields);

// The smoothing corrections, for carrying uncertainties through them.
enum class SmoothingStep { None, PositiveField, UpperBranch, Symmetric };

// A statistic linear in the corrected branches, with weights upperWeight
// and lowerWeight on them, is linear in the branches before the correction:
// the weights are replaced by those (the transposed correction applied).
void propagateThroughDrift(SmoothingStep step, std::span<const double> fields, std::vector<double>& upperWeight,
    std::vector<double>& lowerWeight);

void correctPositiveField(std::span<const double> fields, std::span<const double> smoothed, std::vector<double>& upper,
    std::vector<double>& lower);
void correctUpperBranch(std::span<const double> smoothed, std::vector<double>& upper);
void correctSymmetric(std::vector<double>& upper, std::vector<double>& lower);

// The paramagnetic thermal drift model: Curie's law with the specimen's
// temperature relaxing to the ambient one after Newton's law, so the
// paramagnetic moment chi B of a point measured at time t (its index in the
// order of measurement, from the first point of the file) is multiplied by
// T0/T(t) = Tr / (1 + (Tr - 1) exp(-k t)), Tr = T0/TA. upperTime[i] and
// lowerTime[i] are the times of the branches' grid points (interpolated
// from the measured points like their moments). Tr (unless given) and k are
// fitted to the smoothed noise curve of a loop centred without the drift;
// `deviation` receives what the model adds to each branch point,
// `modelNoise` the model's noise curve. `startRate`, the rate of a fit to
// nearly the same curve, narrows the search for the rate to about it.
struct ThermalDrift {
    bool fitted = false;
    double temperatureRatio = notApplicable;
    double rate = notApplicable; // per measurement
    double chiHf = notApplicable;
    // What the model adds to a point measured at `field` (from the centre
    // of the loop) at `time`.
    double deviation(double field, double time) const
    {
        return chiHf * field * (temperatureRatio / (1 + (temperatureRatio - 1) * std::exp(-rate * time)) - 1);
    }
    std::vector<double> upperDeviation, lowerDeviation, modelNoise;
    // For the error of the fit: the derivatives, by each fitted parameter
    // (T0/TA where it is fitted, log10 of the relaxation times over the
    // loop), of the model's noise curve and of what the model takes off
    // each branch point. Each holds `parameters` columns of n values, one
    // after the other.
    std::size_t parameters = 0;
    std::vector<double> noiseGradient, upperGradient, lowerGradient;
};
ThermalDrift fitThermalDrift(std::span<const double> fields, std::span<const double> smoothed,
    std::span<const double> upperTime, std::span<const double> lowerTime, double chiHf,
    std::optional<double> temperatureRatio, std::optional<double> startRate = std::nullopt);

} // namespace hysgraf
