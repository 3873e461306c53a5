// The numbers of a FORC distribution, on distributions set node by node:
// the grid's CSV rows to the byte, the peak, the profiles and the ridge's
// half width of a tent-shaped ridge, and what is left out where the
// distribution is undefined.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ShortestNumber.h"
#include "curves/ForcStatistics.h"

namespace hysgraf {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

ForcDistribution squareGrid(std::size_t size, double first, double step)
{
    ForcDistribution d;
    d.rows = d.columns = size;
    d.baFirst = d.bbFirst = first;
    d.baStep = d.bbStep = step;
    d.rhoValues.assign(size * size, nan);
    d.standardErrors.assign(size * size, nan);
    return d;
}

TEST(ForcStatistics, GridRowsAsCsv)
{
    ForcDistribution d = squareGrid(2, 0, 0.5);
    d.columns = 3;
    d.rhoValues = {1.5, -2.25, 1e-300, nan, 3, 0.1};
    d.standardErrors = {0.125, 0.5, 2, nan, 0, 0.2};
    EXPECT_EQ(forcGridCsv(d),
        "bc_T,bu_T,ba_T,bb_T,rho,rho_se\n"
        "0,0,0,0,1.5,0.125\n"
        "0.25,0.25,0,0.5,-2.25,0.5\n"
        "0.5,0.5,0,1,1e-300,2\n"
        "0,0.5,0.5,0.5,3,0\n"
        "0.25,0.75,0.5,1,0.1,0.2\n");
    EXPECT_EQ(forcGridCsv(squareGrid(3, 0, 1)), "bc_T,bu_T,ba_T,bb_T,rho,rho_se\n");
}

TEST(ForcStatistics, LargeGridHandedOnInWholeLines)
{
    ForcDistribution d = squareGrid(300, -0.15, 0.001);
    for (std::size_t n = 0; n < d.rhoValues.size(); ++n) {
        d.rhoValues[n] = std::sin(0.001 * static_cast<double>(n)) / 3;
        d.standardErrors[n] = 1e-3 / static_cast<double>(n + 1);
    }
    std::string whole;
    for (const unsigned threads : {1u, 4u, 0u}) {
        SCOPED_TRACE(threads);
        std::vector<std::string> pieces;
        writeForcGrid(d, [&](std::string_view piece) { pieces.emplace_back(piece); }, threads);
        ASSERT_GT(pieces.size(), 10u);
        std::string joined;
        for (const std::string& piece : pieces) {
            EXPECT_EQ(piece.back(), '\n');
            EXPECT_LE(piece.size(), 1u << 17);
            joined += piece;
        }
        if (whole.empty())
            whole = joined;
        EXPECT_EQ(joined, whole);
        EXPECT_EQ(forcGridCsv(d, threads), whole);
    }
    // Every number reads back to the double it was written from.
    std::size_t line = whole.find('\n') + 1;
    for (std::size_t n = 0; n < 1000; ++n) {
        const std::size_t end = whole.find('\n', line);
        const std::string row = whole.substr(line, end - line);
        const std::size_t rhoAt = row.find(',', row.find(',', row.find(',', row.find(',') + 1) + 1) + 1) + 1;
        EXPECT_EQ(std::stod(row.substr(rhoAt)), d.rhoValues[n]) << row;
        EXPECT_EQ(std::stod(row.substr(row.rfind(',') + 1)), d.standardErrors[n]) << row;
        line = end + 1;
    }
}

// Steps that are no short decimals give tens of thousands of distinct
// coordinates: every one written is the shortest form of its own value,
// whatever values went before it.
TEST(ForcStatistics, EveryCoordinateItsOwnShortestForm)
{
    ForcDistribution d = squareGrid(230, -0.0413, 0.00071);
    d.bbFirst = -0.04129;
    d.bbStep = 0.000713;
    d.rhoValues.assign(d.rhoValues.size(), 0.5);
    d.standardErrors.assign(d.standardErrors.size(), 0.25);
    const std::string csv = forcGridCsv(d, 4);
    std::size_t line = csv.find('\n') + 1;
    for (std::size_t i = 0; i < d.rows; ++i)
        for (std::size_t j = 0; j < d.columns; ++j) {
            const std::size_t end = csv.find('\n', line);
            ASSERT_NE(end, std::string::npos);
            const std::string expected = shortestText(d.bc(i, j)) + "," + shortestText(d.bu(i, j)) + ","
                + shortestText(d.ba(i)) + "," + shortestText(d.bb(j)) + ",0.5,0.25";
            ASSERT_EQ(csv.substr(line, end - line), expected) << i << " " << j;
            line = end + 1;
        }
    EXPECT_EQ(line, csv.size());
}

// A sink that fails (a full disk) ends the writing with its error, at once
// and with no thread left behind, however many format the pieces.
TEST(ForcStatistics, FailingSinkStopsTheWriting)
{
    ForcDistribution d = squareGrid(300, -0.15, 0.001);
    d.rhoValues.assign(d.rhoValues.size(), 1.5);
    d.standardErrors.assign(d.standardErrors.size(), 0.5);
    for (const unsigned threads : {1u, 4u, 0u}) {
        SCOPED_TRACE(threads);
        std::size_t taken = 0;
        const auto sink = [&](std::string_view) {
            if (++taken == 3)
                throw std::runtime_error("disk full");
        };
        EXPECT_THROW(writeForcGrid(d, sink, threads), std::runtime_error);
        EXPECT_EQ(taken, 3u);
    }
}

// A ridge along Bc: a tent across Bu of half base 8 mT centred on Bu = 2 mT
// times a tent along Bc of half base 12 mT centred on Bc = 15 mT; defined
// where Bb >= Ba.
ForcDistribution tentRidge()
{
    ForcDistribution d = squareGrid(81, -0.04, 0.001);
    for (std::size_t i = 0; i < d.rows; ++i)
        for (std::size_t j = i; j < d.columns; ++j) {
            const double bc = d.bc(i, j), bu = d.bu(i, j);
            const double across = std::max(0.0, 1 - std::fabs(bu - 0.002) / 0.008);
            const double along = std::max(0.0, 1 - std::fabs(bc - 0.015) / 0.012);
            d.rhoValues[i * d.columns + j] = 2.5 * across * along;
            d.standardErrors[i * d.columns + j] = 0.01;
        }
    return d;
}

TEST(ForcStatistics, PeakProfilesAndHalfWidthOfARidge)
{
    const ForcSummary s = summarizeForc(tentRidge());
    ASSERT_TRUE(s.peakFound);
    EXPECT_DOUBLE_EQ(s.peakRho, 2.5);
    EXPECT_NEAR(s.peakBc, 0.015, 1e-12);
    EXPECT_NEAR(s.peakBu, 0.002, 1e-12);
    EXPECT_NEAR(s.peakBa, -0.013, 1e-12);
    EXPECT_NEAR(s.peakBb, 0.017, 1e-12);
    // Half the base at half the height; the samples between nodes cross
    // the fold of the tent along Bc, which lowers them by up to 2.5 %.
    ASSERT_TRUE(s.halfWidthFound);
    EXPECT_NEAR(s.ridgeHalfWidth, 0.004, 0.03 * 0.004);
    // The volume under the tents, 2.5 x 16 mT x 24 mT / 4, over the
    // (Bc, Bu) plane; twice that over (Ba, Bb).
    EXPECT_NEAR(s.sum, 2 * 2.5 * 0.016 * 0.024 / 4, 1e-3 * 2 * 2.5 * 0.016 * 0.024 / 4);

    // The ridge: Bc from 0 in half steps as long as the grid holds Bu = 0.
    ASSERT_FALSE(s.ridge.empty());
    EXPECT_EQ(s.ridge.front().coordinate, 0);
    EXPECT_NEAR(s.ridge.back().coordinate, 0.04, 1e-12);
    EXPECT_EQ(s.ridge.size(), 81u);
    // At Bc = 10 mT on Bu = 0, a node: 2.5 x (1 - 2/8) x (1 - 5/12).
    EXPECT_NEAR(s.ridge[20].coordinate, 0.01, 1e-12);
    EXPECT_NEAR(s.ridge[20].rho, 2.5 * 0.75 * (1 - 5.0 / 12), 1e-12);
    EXPECT_NEAR(s.ridge[20].standardError, 0.01, 1e-12);
    // The cut: Bu in half steps through the peak, over the grid at Bc = 15 mT.
    ASSERT_FALSE(s.cut.empty());
    for (std::size_t k = 1; k < s.cut.size(); ++k)
        EXPECT_NEAR(s.cut[k].coordinate - s.cut[k - 1].coordinate, 0.0005, 1e-12);
    EXPECT_NEAR(s.cut.front().coordinate, -0.04 + 0.015, 1e-12);
    EXPECT_NEAR(s.cut.back().coordinate, 0.04 - 0.015, 1e-12);
}

TEST(ForcStatistics, WhatCannotBeFound)
{
    const struct {
        const char* name;
        std::function<void(ForcDistribution&)> change;
        bool peak, halfWidth;
        std::size_t ridge; // samples on Bu = 0
    } cases[] = {
        {"nothing defined", [](ForcDistribution& d) { d.rhoValues.assign(d.rhoValues.size(), nan); }, false, false, 0},
        {"nothing positive",
            [](ForcDistribution& d) {
                for (double& r : d.rhoValues)
                    r = -std::fabs(r);
            },
            false, false, 81},
        {"the cut cut short above the peak",
            [](ForcDistribution& d) {
                // Undefined at Bu = 4 mT, Bc = 15 mT, before the cut falls
                // to half: the node Ba = -11 mT, Bb = 19 mT.
                d.rhoValues[29 * d.columns + 59] = nan;
            },
            true, false, 81},
        {"a hole on the ridge",
            [](ForcDistribution& d) {
                // Bc = 5 mT on Bu = 0: the node Ba = -5 mT, Bb = 5 mT.
                d.rhoValues[35 * d.columns + 45] = nan;
            },
            true, true, 78},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ForcDistribution d = tentRidge();
        row.change(d);
        const ForcSummary s = summarizeForc(d);
        EXPECT_EQ(s.peakFound, row.peak);
        EXPECT_EQ(s.halfWidthFound, row.halfWidth);
        EXPECT_EQ(s.ridge.size(), row.ridge);
        if (!row.peak) {
            EXPECT_TRUE(s.cut.empty());
        }
    }
}

} // namespace
} // namespace hysgraf
