#pragma once
// The statistics of loop processing that work on plain numbers: F tests,
// squared correlation, least-squares lines, and the high-field fits of a
// gridded loop (a line, and the approach to saturation
// M = chiHf B + Ms + alpha B^beta with beta over [-2, -1]).
//
// A gridded loop here is three spans of one length n: fields ascending and
// symmetric (fields[n-1-i] == -fields[i]), the upper and the lower branch at
// those fields. Its high-field data above a field Bs are four segments
// folded onto positive fields by the loop's inversion symmetry, at each
// grid field g >= Bs:
//     upper(g), -lower(-g)   the branch coming down from saturation, twice
//     lower(g), -upper(-g)   the branch going up to saturation, twice
// so each pair is a replicate for the lack-of-fit test (Jackson & Solheid
// 2010; as HystLab pairs them).

#include <cstddef>
#include <span>
#include <vector>

#include "curves/LoopProcessing.h"

namespace hysgraf {

// p = P(F(df1, df2) >= f); a negative f (a fit better than the pure error)
// gives p = 1. NaN where the degrees of freedom are not both positive.
FTest fTest(double f, double df1, double df2);

// The squared Pearson correlation of x and y (same length, at least 2);
// NaN where either has no spread.
double squaredCorrelation(std::span<const double> x, std::span<const double> y);

// log10(1/sqrt(1 - R^2)), Paterson et al. (2018) eq. 4; R^2 = 1 is taken as
// 1 - 2^-52 so that a perfect loop gives a finite 7.8.
double qualityFromCorrelation(double r2);

// M = intercept + slope B by least squares, with the standard errors of
// both from the residuals.
struct FittedLine {
    std::size_t count = 0;
    double intercept = notApplicable, slope = notApplicable;
    double dIntercept = notApplicable, dSlope = notApplicable;
    double residualSquares = notApplicable;
};
FittedLine fitLine(std::span<const double> x, std::span<const double> y);

// The fits and tests of the high-field data above one field.
struct HighFieldFit {
    double threshold = 0;           // T
    std::size_t gridFields = 0;     // grid fields at or above it (the data are four times as many)
    FittedLine line;
    FTest lackOfFit;
    double bestBeta = notApplicable;
    FTest linearVersusSaturation;
};

// One fit per threshold (any order). The 100 values of beta are tried on
// running sums over the high-field points, one pass for all thresholds.
std::vector<HighFieldFit> fitHighField(std::span<const double> fields, std::span<const double> upper,
    std::span<const double> lower, std::span<const double> thresholds);

// The approach-to-saturation model at one beta, fitted by QR, with the
// uncertainties of chiHf and Ms: their standard errors at that beta joined
// with their spread over the betas that fit within a change of 1 in
// chi-square.
struct SaturationFit {
    bool fitted = false;
    double chiHf = notApplicable, ms = notApplicable, alpha = notApplicable, beta = notApplicable;
    double dChiHf = notApplicable, dMs = notApplicable;
    double chiSpread = 0, msSpread = 0; // half the spread over the betas that fit
};
SaturationFit fitSaturation(std::span<const double> fields, std::span<const double> upper,
    std::span<const double> lower, double threshold, double beta);

// The weights of Ms and chi_HF on the gridded branches (msUpper[i] on
// upper[i], ...): the estimates of a line (beta NaN) or of the
// approach-to-saturation model at beta through the data above the
// threshold are these weighted sums, so their variances under independent
// noise follow from the weights.
struct HighFieldWeights {
    std::vector<double> msUpper, msLower, chiUpper, chiLower;
};
HighFieldWeights highFieldWeights(std::span<const double> fields, double threshold, double beta);

// The 100 values of beta, evenly spaced from -1 to -2.
constexpr int betaCount = 100;
inline double betaValue(int k) { return -1.0 - static_cast<double>(k) / (betaCount - 1); }

} // namespace hysgraf
