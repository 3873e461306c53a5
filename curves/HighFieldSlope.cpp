/*
 * Turns the two branches of a gridded loop into high-field numbers: slope, intercept, curvature
 * terms, their uncertainties and the tests that choose between a straight line and a curved
 * approach. One folding rule feeds everything: each positive field gives four values, taken from
 * the highest field down, and the fits, the running sums and the weights depend on that order. The
 * fits check how many fields lie above the threshold, but not that the spans have equal length or
 * that the grid is symmetric, so callers must ensure both. Fits that cannot be made come back with
 * their default values instead of raising an error.
 */
#include "curves/HighFieldSlope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include <Eigen/Dense>
#include <boost/math/distributions/fisher_f.hpp>

namespace hysgraf {

// The negated comparisons also turn away NaN degrees of freedom. Zero, negative and infinite f are
// answered directly, so the distribution only sees finite positive values. The upper tail is taken
// through the complement because 1 - cdf would lose its digits for a very small p.
FTest fTest(double f, double df1, double df2)
{
    FTest test;
    if (!(df1 > 0) || !(df2 > 0) || std::isnan(f))
        return test;
    test.f = f;
    if (f <= 0)
        test.p = 1;
    else if (std::isinf(f))
        test.p = 0;
    else
        test.p = boost::math::cdf(boost::math::complement(boost::math::fisher_f_distribution<double>(df1, df2), f));
    return test;
}

// Extra elements of the longer span are ignored. The sums are centred on the means before the
// products are formed, and the negated tests on them also give notApplicable when the data hold a
// NaN.
double squaredCorrelation(std::span<const double> x, std::span<const double> y)
{
    const std::size_t n = std::min(x.size(), y.size());
    if (n < 2)
        return notApplicable;
    double meanX = 0, meanY = 0;
    for (std::size_t i = 0; i < n; ++i) {
        meanX += x[i];
        meanY += y[i];
    }
    meanX /= static_cast<double>(n);
    meanY /= static_cast<double>(n);
    double sxx = 0, syy = 0, sxy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = x[i] - meanX, dy = y[i] - meanY;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    if (!(sxx > 0) || !(syy > 0))
        return notApplicable;
    // Rounding can lift the quotient just above 1 for collinear data, which would make 1 - R^2
    // negative later on.
    return std::min(1.0, sxy * sxy / (sxx * syy));
}

// For example, R^2 = 0.99 leaves 0.01, whose root is 0.1, so the result is 1; each further factor
// of 100 in the unexplained share adds 1. The NaN test has to come first, since std::max with a
// NaN argument depends on the order of its arguments.
double qualityFromCorrelation(double r2)
{
    if (std::isnan(r2))
        return notApplicable;
    const double rest = std::max(1 - r2, 0x1p-52);
    return std::log10(1 / std::sqrt(rest));
}

// With fewer than two points, or no spread in x, only count is set. Two points give a line but no
// standard errors, because no degrees of freedom remain for the residual variance.
FittedLine fitLine(std::span<const double> x, std::span<const double> y)
{
    FittedLine line;
    const std::size_t n = std::min(x.size(), y.size());
    line.count = n;
    if (n < 2)
        return line;
    // Centred on the means, so that moments of 1e-9 on fields near 1 T lose
    // nothing to cancellation.
    const double meanX = std::accumulate(x.begin(), x.begin() + n, 0.0) / static_cast<double>(n);
    const double meanY = std::accumulate(y.begin(), y.begin() + n, 0.0) / static_cast<double>(n);
    double sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sxx += (x[i] - meanX) * (x[i] - meanX);
        sxy += (x[i] - meanX) * (y[i] - meanY);
    }
    if (!(sxx > 0))
        return line;
    line.slope = sxy / sxx;
    line.intercept = meanY - line.slope * meanX;
    double ssr = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = y[i] - line.intercept - line.slope * x[i];
        ssr += r * r;
    }
    line.residualSquares = ssr;
    if (n > 2) {
        const double s2 = ssr / static_cast<double>(n - 2);
        line.dSlope = std::sqrt(s2 / sxx);
        // The intercept is the line's value at x = 0, so its error grows with the distance of the
        // mean field from zero. High-field data lie wholly on one side, which makes the second
        // term matter.
        line.dIntercept = std::sqrt(s2 * (1 / static_cast<double>(n) + meanX * meanX / sxx));
    }
    return line;
}

namespace {

// The four folded values at grid index i (see the header).
struct FoldedValues {
    double field;
    std::array<double, 4> value; // pairs (0, 1) and (2, 3) are replicates
};

FoldedValues folded(std::span<const double> fields, std::span<const double> upper, std::span<const double> lower,
    std::size_t i)
{
    // j is the mirror of i: on a grid of 5, i = 4 pairs with j = 0. Inversion maps (B, M) to (-B,
    // -M), so values read at j change sign and swap branches.
    const std::size_t j = fields.size() - 1 - i;
    return {fields[i], {upper[i], -lower[j], lower[i], -upper[j]}};
}

// Grid indices at or above the threshold, highest field first.
std::size_t countAtOrAbove(std::span<const double> fields, double threshold)
{
    std::size_t m = 0;
    // Counting stops at the first field below the threshold, which is right only for ascending
    // fields. The decrement within the test keeps the unsigned index from wrapping when every
    // field qualifies.
    for (std::size_t i = fields.size(); i-- > 0 && fields[i] >= threshold;)
        ++m;
    return m;
}

// Replaces the contents of x and y with 4m points, so the same vectors can serve several calls.
// highFieldWeights numbers its rows by this order, so the two must change together.
void pooled(std::span<const double> fields, std::span<const double> upper, std::span<const double> lower,
    std::size_t m, std::vector<double>& x, std::vector<double>& y)
{
    x.clear();
    y.clear();
    for (std::size_t k = 0; k < m; ++k) {
        const FoldedValues v = folded(fields, upper, lower, fields.size() - 1 - k);
        for (double value : v.value) {
            x.push_back(v.field);
            y.push_back(value);
        }
    }
}

} // namespace

// Works in two passes: first a line and its lack-of-fit test for each threshold, then one sweep
// over the fields for the saturation model. Results keep the order of the thresholds. A threshold
// with fewer than 3 grid fields keeps its defaults apart from its field and count, and one with
// exactly 3 gets the line but no saturation test.
std::vector<HighFieldFit> fitHighField(std::span<const double> fields, std::span<const double> upper,
    std::span<const double> lower, std::span<const double> thresholds)
{
    std::vector<HighFieldFit> fits(thresholds.size());
    std::size_t widest = 0;
    for (std::size_t t = 0; t < thresholds.size(); ++t) {
        fits[t].threshold = thresholds[t];
        // Only positive fields fold; a threshold at or below 0 would fold a
        // point onto itself.
        fits[t].gridFields = thresholds[t] > 0 ? countAtOrAbove(fields, thresholds[t]) : 0;
        widest = std::max(widest, fits[t].gridFields);
    }
    if (widest < 3)
        return fits;

    std::vector<double> x, y;
    for (HighFieldFit& fit : fits) {
        if (fit.gridFields < 3)
            continue;
        pooled(fields, upper, lower, fit.gridFields, x, y);
        fit.line = fitLine(x, y);
        double pureError = 0;
        for (std::size_t k = 0; k < fit.gridFields; ++k) {
            const FoldedValues v = folded(fields, upper, lower, fields.size() - 1 - k);
            // Half the squared difference is the pair's sum of squares about its own mean: 3 and 1
            // have mean 2, giving 1 + 1 = 2 = 0.5 * 4.
            pureError += 0.5 * (v.value[0] - v.value[1]) * (v.value[0] - v.value[1]);
            pureError += 0.5 * (v.value[2] - v.value[3]) * (v.value[2] - v.value[3]);
        }
        // 2m pairs: 2m degrees of freedom of pure error, 2m groups less the
        // line's two parameters for the lack of fit.
        const double groups = 2.0 * static_cast<double>(fit.gridFields);
        // What the line leaves beyond the scatter within pairs. Rounding may make it slightly
        // negative, which fTest turns into p = 1.
        const double lackOfFit = fit.line.residualSquares - pureError;
        if (pureError > 0)
            fit.lackOfFit = fTest((lackOfFit / (groups - 2)) / (pureError / groups), groups - 2, groups);
    }

    // The approach to saturation for every beta on running sums, highest
    // field first, taken at each threshold's count. The moments are taken
    // relative to the widest line, so the sums hold residual-sized numbers
    // and the residual sum of squares loses no digits to cancellation.
    pooled(fields, upper, lower, widest, x, y);
    const FittedLine reference = fitLine(x, y);
    if (std::isnan(reference.slope))
        return fits;
    // sp, spp, sgp and spy hold, for each beta, the sums of p, p^2, g p and p r, where p = g^beta
    // and r is the residual from the reference line. Both models contain a line, so subtracting
    // one changes neither their residual squares nor the best beta.
    std::array<double, betaCount> sp {}, spp {}, sgp {}, spy {};
    double sn = 0, sg = 0, sgg = 0, sy = 0, sgy = 0, syy = 0;
    const double ratioExponent = -1.0 / (betaCount - 1);
    for (std::size_t k = 0; k < widest; ++k) {
        const FoldedValues v = folded(fields, upper, lower, fields.size() - 1 - k);
        const double g = v.field;
        double ySum = 0, ySquares = 0;
        for (double value : v.value) {
            const double r = value - reference.intercept - reference.slope * g;
            ySum += r;
            ySquares += r * r;
        }
        // The four values share one field, so sums of g and p alone take a factor 4, while those
        // with ySum already include all four.
        sn += 4;
        sg += 4 * g;
        sgg += 4 * g * g;
        sy += ySum;
        sgy += g * ySum;
        syy += ySquares;
        // g^beta for beta = -1 - k/99 by one multiplication a step.
        const double step = std::pow(g, ratioExponent);
        double p = 1 / g;
        for (int b = 0; b < betaCount; ++b) {
            sp[b] += 4 * p;
            spp[b] += 4 * p * p;
            sgp[b] += 4 * g * p;
            spy[b] += p * ySum;
            p *= step;
        }
        for (HighFieldFit& fit : fits) {
            // After step k the sums cover exactly the k + 1 highest fields, so each fit is read
            // off when its own count is reached. Thresholds with equal counts are all served in
            // the same step.
            if (fit.gridFields != k + 1 || fit.gridFields < 4)
                continue;
            // Centring the sums eliminates the intercept, leaving a 2 by 2 system in the slope and
            // alpha that is solved by determinants.
            const double cgg = sgg - sg * sg / sn;
            const double cgy = sgy - sg * sy / sn;
            const double cyy = syy - sy * sy / sn;
            const double linear = cyy - cgy * cgy / cgg;
            double best = notApplicable;
            for (int b = 0; b < betaCount; ++b) {
                const double cpp = spp[b] - sp[b] * sp[b] / sn;
                const double cgp = sgp[b] - sg * sp[b] / sn;
                const double cpy = spy[b] - sp[b] * sy / sn;
                const double det = cgg * cpp - cgp * cgp;
                // det / (cgg * cpp) is 1 less the squared correlation of g and g^beta. When the
                // two are nearly collinear the solution would be mostly rounding error, so that
                // beta is skipped.
                if (!(det > 1e-12 * cgg * cpp))
                    continue;
                const double a = (cgy * cpp - cpy * cgp) / det;
                const double c = (cpy * cgg - cgy * cgp) / det;
                const double ssd = std::max(0.0, cyy - a * cgy - c * cpy);
                // The strict comparison keeps the earlier beta, the one nearer -1, when two fit
                // equally well.
                if (std::isnan(best) || ssd < best) {
                    best = ssd;
                    fit.bestBeta = betaValue(b);
                }
            }
            // Two parameters more (alpha and beta) than the line.
            if (!std::isnan(best) && best > 0 && sn > 4)
                fit.linearVersusSaturation = fTest(((linear - best) / 2) / (best / (sn - 4)), 2, sn - 4);
        }
    }
    return fits;
}

namespace {

// Fits slope, constant and alpha with beta held fixed, hence n - 3 degrees of freedom; n must
// exceed 3. If the columns are not independent, the result has fitted false and squares is left
// untouched.
SaturationFit fitAtBeta(const std::vector<double>& x, const std::vector<double>& y, double beta, double* squares)
{
    SaturationFit fit;
    const Eigen::Index n = static_cast<Eigen::Index>(x.size());
    Eigen::MatrixXd design(n, 3);
    Eigen::VectorXd moments(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        design(i, 0) = x[static_cast<std::size_t>(i)];
        design(i, 1) = 1;
        design(i, 2) = std::pow(x[static_cast<std::size_t>(i)], beta);
        moments(i) = y[static_cast<std::size_t>(i)];
    }
    const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(design);
    if (qr.rank() < 3)
        return fit;
    const Eigen::Vector3d parameters = qr.solve(moments);
    const double ssr = (design * parameters - moments).squaredNorm();
    // The covariance s^2 (X^T X)^-1 = s^2 P R^-1 R^-T P^T.
    const Eigen::Matrix3d r = qr.matrixR().topLeftCorner(3, 3).triangularView<Eigen::Upper>();
    const Eigen::Matrix3d rInverse = r.triangularView<Eigen::Upper>().solve(Eigen::Matrix3d::Identity());
    const Eigen::Matrix3d permuted = rInverse * rInverse.transpose();
    // Column pivoting reorders the parameters inside R, so the permutation must be undone before
    // entries 0 and 1 can be read as the variances of chiHf and ms.
    const Eigen::Matrix3d covariance = qr.colsPermutation() * permuted * qr.colsPermutation().transpose()
        * (ssr / static_cast<double>(n - 3));
    fit.fitted = true;
    fit.chiHf = parameters(0);
    fit.ms = parameters(1);
    fit.alpha = parameters(2);
    fit.beta = beta;
    fit.dChiHf = std::sqrt(covariance(0, 0));
    fit.dMs = std::sqrt(covariance(1, 1));
    if (squares)
        *squares = ssr;
    return fit;
}

} // namespace

// The returned parameters belong to the beta passed in; the scan over the other betas only widens
// dMs and dChiHf. At least 4 grid fields are required, so there are 16 points or more and the
// divisor below is at least 12.
SaturationFit fitSaturation(std::span<const double> fields, std::span<const double> upper,
    std::span<const double> lower, double threshold, double beta)
{
    const std::size_t m = threshold > 0 ? countAtOrAbove(fields, threshold) : 0;
    if (m < 4)
        return {};
    std::vector<double> x, y;
    pooled(fields, upper, lower, m, x, y);
    double best = 0;
    SaturationFit fit = fitAtBeta(x, y, beta, &best);
    if (!fit.fitted)
        return fit;
    // beta is not known, and chi_HF, Ms and alpha trade off against it: the
    // spread of chi_HF and Ms over the betas whose residual sum of squares
    // is within one residual variance of the best (a change of 1 in
    // chi-square) joins their uncertainties.
    const double variance = best / static_cast<double>(x.size() - 4);
    // The ranges start at the fit itself, so the spread is zero when no other beta qualifies.
    // Betas that fit better than the given one also pass the test and count.
    double lowMs = fit.ms, highMs = fit.ms, lowChi = fit.chiHf, highChi = fit.chiHf;
    for (int k = 0; k < betaCount; ++k) {
        double squares = 0;
        const SaturationFit other = fitAtBeta(x, y, betaValue(k), &squares);
        if (!other.fitted || squares > best + variance)
            continue;
        lowMs = std::min(lowMs, other.ms);
        highMs = std::max(highMs, other.ms);
        lowChi = std::min(lowChi, other.chiHf);
        highChi = std::max(highChi, other.chiHf);
    }
    fit.msSpread = (highMs - lowMs) / 2;
    fit.chiSpread = (highChi - lowChi) / 2;
    // The two parts add in quadrature, so 3 and 4 would give 5.
    fit.dMs = std::hypot(fit.dMs, fit.msSpread);
    fit.dChiHf = std::hypot(fit.dChiHf, fit.chiSpread);
    return fit;
}

// Builds the least-squares pseudo-inverse, whose row 0 gives the slope and row 1 the constant as
// weighted sums of the data. It depends on the fields, threshold and beta but not on the moments.
// Fields between the thresholds keep weight 0, and with fewer than 3 fields above the threshold
// all weights are 0.
HighFieldWeights highFieldWeights(std::span<const double> fields, double threshold, double beta)
{
    const std::size_t n = fields.size();
    HighFieldWeights w {std::vector<double>(n, 0.0), std::vector<double>(n, 0.0), std::vector<double>(n, 0.0),
        std::vector<double>(n, 0.0)};
    const std::size_t m = threshold > 0 ? countAtOrAbove(fields, threshold) : 0;
    if (m < 3)
        return w;
    // The pooled data in the order of pooled(): per grid field, upper[i],
    // -lower[j], lower[i], -upper[j].
    const Eigen::Index rows = static_cast<Eigen::Index>(4 * m);
    const int parameters = std::isnan(beta) ? 2 : 3;
    Eigen::MatrixXd design(rows, parameters);
    for (std::size_t k = 0; k < m; ++k) {
        const double g = fields[n - 1 - k];
        for (int e = 0; e < 4; ++e) {
            const Eigen::Index row = static_cast<Eigen::Index>(4 * k) + e;
            design(row, 0) = g;
            design(row, 1) = 1;
            if (parameters == 3)
                design(row, 2) = std::pow(g, beta);
        }
    }
    // Columns scaled to unit length, so that the normal equations of
    // columns of very different size stay well conditioned.
    const Eigen::VectorXd scale = design.colwise().norm().cwiseInverse().transpose();
    // Scaling changes the unknowns as well as the columns, so the solution is multiplied by scale
    // once more to return to the unscaled parameters.
    const Eigen::MatrixXd scaled = design * scale.asDiagonal();
    const Eigen::MatrixXd pseudoInverse
        = scale.asDiagonal() * (scaled.transpose() * scaled).ldlt().solve(scaled.transpose());
    for (std::size_t k = 0; k < m; ++k) {
        const std::size_t i = n - 1 - k, j = k;
        const Eigen::Index row = static_cast<Eigen::Index>(4 * k);
        w.chiUpper[i] += pseudoInverse(0, row);
        // The fit sees -lower[j], so its weight changes sign to apply to lower[j] itself; the same
        // holds for upper[j]. A positive threshold keeps i in the positive half and j in the
        // negative half, so no element is written twice.
        w.chiLower[j] -= pseudoInverse(0, row + 1);
        w.chiLower[i] += pseudoInverse(0, row + 2);
        w.chiUpper[j] -= pseudoInverse(0, row + 3);
        w.msUpper[i] += pseudoInverse(1, row);
        w.msLower[j] -= pseudoInverse(1, row + 1);
        w.msLower[i] += pseudoInverse(1, row + 2);
        w.msUpper[j] -= pseudoInverse(1, row + 3);
    }
    return w;
}

} // namespace hysgraf
