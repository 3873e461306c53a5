// Pike's extension of the curves below Bb = Ba: the grid filled with the
// moment at each reversal point, and the reversible ridge it gives along
// Bc = 0, whose integral across the diagonal is half the reversible
// susceptibility dM/dBb at the reversal point (Pike 2003):
//     rho = 1/2 delta(Bb - Ba) dM/dBb(Ba, Ba) + the irreversible part.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ForcSynthetic.h"
#include "curves/ForcDistribution.h"
#include "curves/ForcStatistics.h"

namespace hysgraf {
namespace {

synthetic::ForcSpecimen specimen()
{
    synthetic::ForcSpecimen s;
    s.curves = 120;
    s.step = 0.001;
    s.top = 0.06;
    s.components = {synthetic::Gaussian{1.0, 0.02, 0.0, 0.005, 0.004}};
    s.reversibleSlope = 0.05;
    return s;
}

ForcPreparation preparation(std::size_t columns)
{
    ForcPreparation p;
    p.drift = DriftCorrection::None;
    p.firstPoint = FirstPoint::Keep;
    p.extension.columns = columns;
    return p;
}

TEST(ForcExtension, EachRowIsFilledBelowItsReversalPointWithItsMoment)
{
    const std::vector<ForcCurve> curves = synthetic::makeForcs(specimen());
    const ForcGrid plain = prepareForcGrid(curves, preparation(0));
    const ForcGrid extended = prepareForcGrid(curves, preparation(4));
    ASSERT_EQ(plain.rows, extended.rows);
    ASSERT_EQ(plain.columns, extended.columns);
    for (std::size_t i = 0; i < plain.rows; ++i) {
        std::size_t first = 0;
        while (first < plain.columns && !std::isfinite(plain.at(i, first)))
            ++first;
        ASSERT_LT(first, plain.columns) << i;
        for (std::size_t j = 0; j < plain.columns; ++j) {
            SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
            if (j >= first)
                EXPECT_EQ(extended.at(i, j), plain.at(i, j));
            else if (j + 4 >= first)
                EXPECT_EQ(extended.at(i, j), plain.at(i, first));
            else
                EXPECT_FALSE(std::isfinite(extended.at(i, j)));
        }
    }
}

TEST(ForcExtension, TheRidgeAtBcZeroHoldsHalfTheReversibleSusceptibility)
{
    const synthetic::ForcSpecimen s = specimen();
    const std::vector<ForcCurve> curves = synthetic::makeForcs(s);
    const int sf = 3;
    const ForcGrid grid = prepareForcGrid(curves, preparation(3 * sf + 1));
    ForcSmoothing smoothing;
    smoothing.factor = sf;
    const ForcDistribution rho = computeForcDistribution(grid, smoothing, 1);
    // Rows far from the grid's edges. The ridge spreads over twice the
    // smoothing factor on either side of the diagonal; the grid is extended
    // by three times it and one, so that every node of the ridge has its
    // whole window (with less, the fits at its edge see the end of the
    // extension and the ridge comes out too large: by 9 % at twice the
    // factor and one, 43 % at the factor and one).
    int rows = 0;
    for (std::size_t i = 10; i + 10 < rho.rows; ++i) {
        const double ba = rho.ba(i);
        if (ba > 0.03)
            continue;
        double integral = 0;
        for (std::size_t j = 0; j < rho.columns; ++j)
            if (rho.defined(i, j) && std::abs(rho.bb(j) - ba) <= 2 * sf * rho.bbStep + 1e-12)
                integral += rho.rho(i, j) * rho.bbStep;
        // dM/dBb at the reversal point: the reversible part's slope, less
        // twice the (here negligible, Bc far from 0) irreversible density
        // integrated over Ba at Bb = Ba.
        const double susceptibility
            = s.reversibleSlope + s.tanhSize / s.tanhField / std::pow(std::cosh(ba / s.tanhField), 2);
        EXPECT_NEAR(integral, susceptibility / 2, 1e-2 * susceptibility / 2) << "Ba = " << ba;
        ++rows;
    }
    EXPECT_GT(rows, 50);
    // The peak is still the irreversible one once the ridge's reach is passed over.
    const ForcSummary summary = summarizeForc(rho, (sf + 1) * rho.bbStep);
    EXPECT_NEAR(summary.peakBc, 0.02, 0.001);
    EXPECT_NEAR(summary.peakBu, 0.0, 0.001);
    EXPECT_LT(summarizeForc(rho).peakBc, 0.002); // without it, the ridge
}

} // namespace
} // namespace hysgraf
