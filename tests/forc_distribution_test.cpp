// The FORC distribution against distributions that are known: a quadratic
// moment surface, whose mixed derivative every fit must give to rounding
// at every defined node, whole window or not; and Gaussians in (Bc, Bu)
// with noise of known size, where the error of rho at a node with a whole
// window is bounded by the smoothing bias, (K dB^2 / 6) |laplacian of rho|
// with K = sum(w x^4 y^2) / sum(w x^2 y^2) over the window (in steps), taken
// twice for the terms of higher order, plus five standard deviations of the
// noise carried through the fit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ForcSynthetic.h"
#include "common/FatalError.h"
#include "curves/ForcDistribution.h"
#include "curves/ForcStatistics.h"

namespace hysgraf {
namespace {

ForcPreparation plainPreparation()
{
    ForcPreparation preparation;
    preparation.drift = DriftCorrection::None;
    preparation.firstPoint = FirstPoint::Keep;
    return preparation;
}

ForcSmoothing smoothingOf(SmoothingKind kind, int factor)
{
    ForcSmoothing smoothing;
    smoothing.kind = kind;
    smoothing.factor = factor;
    return smoothing;
}

// Curves on the lattice k mT (k = 0 .. 32), reversal fields 0 .. 29 mT,
// moment M = 3 + 0.2 Ba - 5 Ba^2 + 7 Bb + 11 Bb^2 - 2 c Ba Bb: rho = c.
std::vector<ForcCurve> quadraticCurves(double c)
{
    std::vector<ForcCurve> curves;
    for (int r = 29; r >= 0; --r) {
        ForcCurve curve;
        curve.reversalField = r * 1e-3;
        for (int k = r; k <= 32; ++k) {
            const double ba = r * 1e-3, bb = k * 1e-3;
            curve.points.push_back({bb, 3 + 0.2 * ba - 5 * ba * ba + 7 * bb + 11 * bb * bb - 2 * c * ba * bb});
        }
        curves.push_back(curve);
    }
    return curves;
}

TEST(ForcDistribution, QuadraticMomentGivesItsMixedDerivativeEverywhere)
{
    constexpr double c = 4000;
    ForcSmoothing variforc = smoothingOf(SmoothingKind::Variforc, 3);
    variforc.variforc = {2, 5, 2, 4, 0.2};
    const struct {
        const char* name;
        ForcSmoothing smoothing;
    } cases[] = {
        {"Pike SF 1", smoothingOf(SmoothingKind::Pike, 1)},
        {"Pike SF 3", smoothingOf(SmoothingKind::Pike, 3)},
        {"Pike SF 5", smoothingOf(SmoothingKind::Pike, 5)},
        {"Loess SF 3", smoothingOf(SmoothingKind::Loess, 3)},
        {"Variforc 2,5,2,4,0.2", variforc},
    };
    const ForcGrid grid = prepareForcGrid(quadraticCurves(c), plainPreparation());
    ASSERT_EQ(grid.rows, 30u);
    ASSERT_EQ(grid.columns, 33u);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const ForcDistribution rho = computeForcDistribution(grid, row.smoothing, 2);
        std::size_t defined = 0;
        for (std::size_t i = 0; i < rho.rows; ++i)
            for (std::size_t j = 0; j < rho.columns; ++j) {
                if (!rho.defined(i, j))
                    continue;
                ++defined;
                ASSERT_GE(rho.bb(j), rho.ba(i) - 1e-9) << i << "," << j;
                ASSERT_NEAR(rho.rho(i, j), c, 1e-6 * c) << i << "," << j;
                // The residual sum of squares is sum(w v^2) - a'b, v the
                // moments less the centre's: a rounding floor of about 1e-16
                // of sum(w v^2), here some 1e-6 of rho in the widest windows.
                ASSERT_LE(rho.standardError(i, j), 1e-5 * c) << i << "," << j;
            }
        // Every node of the triangle more than a window from its edges.
        EXPECT_GE(defined, 15u * 16u / 2);
    }
}

struct WindowNumbers {
    double k = 0;        // the bias factor, in steps^2
    double noiseGain = 0; // sd(a6) / sd(noise)
};

WindowNumbers windowNumbers(SmoothingKind kind, int sf)
{
    double x4y2 = 0, x2y2 = 0, w2x2y2 = 0;
    for (int x = -sf; x <= sf; ++x)
        for (int y = -sf; y <= sf; ++y) {
            double w = 1;
            if (kind == SmoothingKind::Loess) {
                const double u = std::hypot(x, y) / sf;
                if (u >= 1)
                    continue;
                w = std::pow(1 - u * u * u, 3);
            }
            x4y2 += w * x * x * x * x * y * y;
            x2y2 += w * x * x * y * y;
            w2x2y2 += w * w * x * x * y * y;
        }
    return {x4y2 / x2y2, std::sqrt(w2x2y2) / x2y2};
}

TEST(ForcDistribution, GaussianRecoveredWithinTheBiasOfTheSmoothingAndTheNoise)
{
    const struct {
        const char* name;
        SmoothingKind kind;
        int sf;
        double noise;
    } cases[] = {
        {"Pike SF 2, no noise", SmoothingKind::Pike, 2, 0},
        {"Pike SF 3, noise 1e-7", SmoothingKind::Pike, 3, 1e-7},
        {"Pike SF 5, noise 1e-7", SmoothingKind::Pike, 5, 1e-7},
        {"Loess SF 4, noise 1e-7", SmoothingKind::Loess, 4, 1e-7},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        synthetic::ForcSpecimen specimen;
        // Ba from -0.075 T, Bb to 0.08 T: the Gaussian and four of its
        // widths around it.
        specimen.top = 0.08;
        specimen.curves = 155;
        specimen.components = {{1.0, 0.03, 0.0, 0.006, 0.006}};
        specimen.noise = row.noise;
        const double step = specimen.step;
        const ForcGrid grid = prepareForcGrid(synthetic::makeForcs(specimen), plainPreparation());
        const ForcDistribution rho = computeForcDistribution(grid, smoothingOf(row.kind, row.sf), 3);

        const WindowNumbers window = windowNumbers(row.kind, row.sf);
        // Isotropic in (Bc, Bu) is isotropic in (Ba, Bb) with twice the
        // variance: the laplacian is largest at the centre, 1 / sigma^2.
        const double laplacian = 1.0 / (0.006 * 0.006);
        const double bias = window.k * step * step / 6 * laplacian;
        const double noise = row.noise * window.noiseGain / (2 * step * step);
        const double tolerance = 2 * bias + 5 * noise;
        double worst = 0;
        std::size_t compared = 0;
        const int sf = row.sf;
        for (std::size_t i = sf; i + sf < rho.rows; ++i)
            for (std::size_t j = sf; j + sf < rho.columns; ++j) {
                // Whole windows only: every node of the square defined.
                if (grid.bb(j - sf) < grid.ba(i + sf) - 1e-9)
                    continue;
                ASSERT_TRUE(rho.defined(i, j)) << i << "," << j;
                worst = std::max(worst, std::fabs(rho.rho(i, j) - synthetic::rhoAt(specimen, rho.ba(i), rho.bb(j))));
                ++compared;
            }
        EXPECT_GT(compared, 2000u);
        EXPECT_LE(worst, tolerance) << "bias " << bias << ", noise " << noise;

        const ForcSummary summary = summarizeForc(rho);
        ASSERT_TRUE(summary.peakFound);
        EXPECT_LE(std::fabs(summary.peakBc - 0.03), step);
        EXPECT_LE(std::fabs(summary.peakBu - 0.0), step);
        // The integral over the (Ba, Bb) plane: twice that over (Bc, Bu).
        EXPECT_NEAR(summary.sum, 2 * 2 * M_PI * 0.006 * 0.006, 0.02 * 2 * 2 * M_PI * 0.006 * 0.006);
    }
}

TEST(ForcDistribution, StandardErrorFollowsTheNoise)
{
    // A reversible part that the quadratic follows exactly, so the residuals
    // are the noise alone.
    synthetic::ForcSpecimen specimen;
    specimen.curves = 80;
    specimen.top = 0.08;
    specimen.tanhSize = 0;
    specimen.noise = 1e-7;
    const ForcGrid grid = prepareForcGrid(synthetic::makeForcs(specimen), plainPreparation());
    for (const int sf : {2, 3, 5}) {
        SCOPED_TRACE(sf);
        const ForcDistribution rho = computeForcDistribution(grid, smoothingOf(SmoothingKind::Pike, sf), 1);
        const double expected = specimen.noise * windowNumbers(SmoothingKind::Pike, sf).noiseGain
            / (2 * specimen.step * specimen.step);
        std::vector<double> errors;
        for (std::size_t i = 0; i < rho.rows; ++i)
            for (std::size_t j = 0; j < rho.columns; ++j)
                if (rho.defined(i, j) && rho.bc(i, j) > 0.02)
                    errors.push_back(rho.standardError(i, j));
        ASSERT_GT(errors.size(), 100u);
        std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
        EXPECT_NEAR(errors[errors.size() / 2], expected, 0.1 * expected);
    }
}

TEST(ForcDistribution, RidgeHalfWidthAndPeakOfAnElongatedDistribution)
{
    // A single-domain-like ridge: wide along Bc, narrow across Bu, on a
    // reversible part that is not quadratic.
    synthetic::ForcSpecimen specimen;
    specimen.top = 0.11;
    specimen.curves = 225;
    specimen.components = {{1.0, 0.05, -0.004, 0.01, 0.005}};
    const ForcGrid grid = prepareForcGrid(synthetic::makeForcs(specimen), plainPreparation());
    const ForcDistribution rho = computeForcDistribution(grid, smoothingOf(SmoothingKind::Pike, 2), 0);
    const ForcSummary summary = summarizeForc(rho);
    ASSERT_TRUE(summary.peakFound);
    EXPECT_LE(std::fabs(summary.peakBc - 0.05), specimen.step);
    EXPECT_LE(std::fabs(summary.peakBu + 0.004), specimen.step);
    ASSERT_TRUE(summary.halfWidthFound);
    // Half the full width at half maximum of a Gaussian of 5 mT; the
    // smoothing (K = 3.4 steps^2 at SF 2) widens it by a few per cent.
    const double halfWidth = 0.005 * std::sqrt(2 * std::log(2.0));
    EXPECT_NEAR(summary.ridgeHalfWidth, halfWidth, 0.05 * halfWidth);
    EXPECT_NEAR(summary.sum, 2 * 2 * M_PI * 0.01 * 0.005, 0.02 * 2 * 2 * M_PI * 0.01 * 0.005);
}

TEST(ForcDistribution, SameBytesOnOneThreadAndOnMany)
{
    // Large enough for several threads (one a few thousand nodes).
    synthetic::ForcSpecimen specimen;
    specimen.curves = 150;
    specimen.top = 0.08;
    specimen.noise = 1e-7;
    const ForcGrid grid = prepareForcGrid(synthetic::makeForcs(specimen), plainPreparation());
    ASSERT_GT(grid.rows * grid.columns, 5 * 4096u);
    ForcSmoothing variforc = smoothingOf(SmoothingKind::Variforc, 3);
    variforc.variforc = {2, 4, 2, 4, 0.1};
    for (const ForcSmoothing& smoothing : {smoothingOf(SmoothingKind::Pike, 3), smoothingOf(SmoothingKind::Loess, 4), variforc}) {
        const std::string one = forcGridCsv(computeForcDistribution(grid, smoothing, 1));
        EXPECT_EQ(forcGridCsv(computeForcDistribution(grid, smoothing, 7)), one);
        EXPECT_EQ(forcGridCsv(computeForcDistribution(grid, smoothing, 0)), one);
        // The grid written while the fits go on: the same bytes, in whole
        // lines, and the same distribution.
        for (const unsigned threads : {1u, 7u, availableCores()}) {
            SCOPED_TRACE(threads);
            WorkerPool pool(threads);
            pool.awaitStarted();
            std::string written;
            const ForcDistribution rho = computeForcDistributionWithGrid(grid, smoothing,
                [&](std::string_view piece) {
                    EXPECT_EQ(piece.back(), '\n');
                    written += piece;
                }, pool);
            EXPECT_EQ(written, one);
            EXPECT_EQ(forcGridCsv(rho), one);
        }
    }
}

// A sink that fails (a full disk) while the fits go on ends them with its
// error, and is called no more.
TEST(ForcDistribution, FailingSinkEndsTheFits)
{
    synthetic::ForcSpecimen specimen;
    specimen.curves = 150;
    specimen.top = 0.08;
    const ForcGrid grid = prepareForcGrid(synthetic::makeForcs(specimen), plainPreparation());
    for (const unsigned threads : {1u, 4u, availableCores()}) {
        SCOPED_TRACE(threads);
        WorkerPool pool(threads);
        std::size_t taken = 0;
        const auto sink = [&](std::string_view) {
            if (++taken == 3)
                throw std::runtime_error("disk full");
        };
        EXPECT_THROW(computeForcDistributionWithGrid(grid, smoothingOf(SmoothingKind::Pike, 3), sink, pool),
            std::runtime_error);
        EXPECT_EQ(taken, 3u);
    }
}

TEST(ForcDistribution, SmoothingOutOfRangeIsReported)
{
    const ForcGrid grid = prepareForcGrid(quadraticCurves(1), plainPreparation());
    const auto variforcOf = [](VariforcFactors f) {
        ForcSmoothing s = smoothingOf(SmoothingKind::Variforc, 3);
        s.variforc = f;
        return s;
    };
    const std::string sf = "Illegal function call in the FORC smoothing: SF ";
    const std::string vf = "Illegal function call in the VARIFORC smoothing: factors 1 to 50 with Sc0 <= Sc1, Sb0 <= Sb1, lambda 0 to 1";
    const struct {
        const char* name;
        ForcSmoothing smoothing;
        std::string message;
        std::uint16_t offset;
    } cases[] = {
        {"SF 0", smoothingOf(SmoothingKind::Pike, 0), sf + "0, not 1 to 50", 0x0010},
        {"SF 51", smoothingOf(SmoothingKind::Loess, 51), sf + "51, not 1 to 50", 0x0010},
        {"Sc0 above Sc1", variforcOf({5, 4, 2, 3, 0.1}), vf, 0x0011},
        {"a factor NaN", variforcOf({2, NAN, 2, 3, 0.1}), vf, 0x0011},
        {"lambda above 1", variforcOf({2, 4, 2, 3, 1.5}), vf, 0x0011},
        {"a factor below 1", variforcOf({0.5, 4, 2, 3, 0.1}), vf, 0x0011},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            computeForcDistribution(grid, row.smoothing, 1);
            ADD_FAILURE() << "no error";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.code(), ErrorCode::IllegalFunctionCall);
            EXPECT_EQ(e.location(), (Location{0x8100, row.offset}));
            EXPECT_EQ(e.message(), row.message);
        }
    }
}

} // namespace
} // namespace hysgraf
