// Dunlop's (2002) mixing curves and the log-axis arithmetic, against values
// worked out here from the published end members, independently of the
// code's table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "input/SampleTable.h"
#include "plot/DayDiagram.h"
#include "plot/LogAxes.h"
#include "plot/MixingCurves.h"

namespace hysgraf {
namespace {

// Magnetite after Dunlop (2002), written out again.
constexpr double sdMrs = 0.5, mdMrs = 0.019;
constexpr double sdHc = 400, mdHc = 43, sdHcr = 500, mdHcr = 230;
constexpr double sdChi = 0.6, mdChi = 0.209, sdChiR = 0.48, mdChiR = 0.039;

struct Expected {
    double x, y;
};

Expected sdMd(double f)
{
    const double hc = (f * sdChi * sdHc + (1 - f) * mdChi * mdHc) / (f * sdChi + (1 - f) * mdChi);
    const double hcr = (f * sdChiR * sdHcr + (1 - f) * mdChiR * mdHcr) / (f * sdChiR + (1 - f) * mdChiR);
    return {hcr / hc, f * sdMrs + (1 - f) * mdMrs};
}

// mu0 V Ms^2 / (3 k T) for a sphere of d nm, Ms 478 kA/m, 300 K.
double chiSp(double nanometres)
{
    const double d = nanometres * 1e-9;
    const double volume = 3.14159265358979 / 6 * d * d * d;
    return 1.25663706e-6 * volume * 478e3 * 478e3 / (3 * 1.380649e-23 * 300);
}

Expected spSd(double chi, double fSd) { return {1.25 * (fSd * 3 + (1 - fSd) * chi) / (fSd * 3), 0.5 * fSd}; }

Expected envelope(double fSp) { return {1.25 / (1 - 2 * fSp / (1 - fSp)), 0.5 * (1 - fSp)}; }

void expectPoint(const DayPoint& actual, Expected expected, double relative)
{
    EXPECT_NEAR(double(actual.coercivityRatio), expected.x, expected.x * relative);
    EXPECT_NEAR(double(actual.remanenceRatio), expected.y, expected.y * relative);
}

void expectPoint(const CurvePoint& actual, Expected expected, double relative)
{
    EXPECT_NEAR(actual.coercivityRatio, expected.x, expected.x * relative);
    EXPECT_NEAR(actual.remanenceRatio, expected.y, expected.y * relative);
}

TEST(MixingCurves, EndPointsAndInnerPointsOfEachFamily)
{
    // SD+MD: f = 1 and f = 0 are the end members, (1.25, 0.5) and (5.35, 0.019).
    expectPoint(sdMdMixture(1), {1.25, 0.5}, 1e-12);
    expectPoint(sdMdMixture(0), {230.0 / 43.0, 0.019}, 1e-12);
    EXPECT_NEAR(double(sdMdMixture(0).coercivityRatio), 5.35, 0.005);
    for (const double f : {0.5, 0.2})
        expectPoint(sdMdMixture(f), sdMd(f), 1e-9);

    // The SP susceptibilities as published: about 12.1, 40.9, 189 and 327.
    const std::pair<int, double> published[] = {{10, 12.1}, {15, 40.9}, {25, 189.0}, {30, 327.0}};
    for (const auto& [diameter, chi] : published) {
        SCOPED_TRACE(testing::Message() << diameter << " nm");
        EXPECT_NEAR(double(spSusceptibility(diameter)), chiSp(diameter), chiSp(diameter) * 1e-7);
        EXPECT_NEAR(double(spSusceptibility(diameter)), chi, chi * 0.003);
        const Extended chiOfCurve = spSusceptibility(diameter);
        expectPoint(spSdMixture(chiOfCurve, 1), {1.25, 0.5}, 1e-12);
        for (const double fSd : {0.6, 0.1, 0.01})
            expectPoint(spSdMixture(chiOfCurve, fSd), spSd(chiSp(diameter), fSd), 1e-6);
    }
    // 10 nm at fSD = 0.6: Hcr/Hc = 1.25 (1.8 + 0.4 x 12.1) / 1.8 = 4.61, Mrs/Ms = 0.3.
    const DayPoint tenNanometres = spSdMixture(spSusceptibility(10), 0.6L);
    EXPECT_NEAR(double(tenNanometres.coercivityRatio), 4.61, 0.005);
    EXPECT_NEAR(double(tenNanometres.remanenceRatio), 0.3, 1e-12);

    // The envelope from the SD point; at fSP = 0.25 Hcr/Hc is 3.75.
    expectPoint(spSaturationEnvelope(0), {1.25, 0.5}, 1e-12);
    for (const double fSp : {0.1, 0.25, 0.33})
        expectPoint(spSaturationEnvelope(fSp), envelope(fSp), 1e-9);
    EXPECT_NEAR(double(spSaturationEnvelope(0.25L).coercivityRatio), 3.75, 1e-12);
}

// The world coordinate and output length of a step, written out again.
double stepOnOutput(const CurveFrame& frame, const CurvePoint& a, const CurvePoint& b)
{
    const auto world = [&](double ratio) { return frame.scale == AxisScale::Logarithmic ? std::log10(ratio) : ratio; };
    return std::hypot((world(b.coercivityRatio) - world(a.coercivityRatio)) * double(frame.lengthPerUnitX),
        (world(b.remanenceRatio) - world(a.remanenceRatio)) * double(frame.lengthPerUnitY));
}

// Every traced point lies on its curve, and consecutive points lie no
// farther apart on the output than asked.
void expectOnCurvesAndFine(const CurveFrame& frame, const std::vector<MixingCurve>& curves)
{
    const double diameters[] = {10, 15, 25, 30};
    for (std::size_t c = 0; c < curves.size(); ++c) {
        const MixingCurve& curve = curves[c];
        SCOPED_TRACE(curve.label);
        ASSERT_GE(curve.points.size(), 2u);
        double longest = 0;
        for (std::size_t i = 0; i < curve.points.size(); ++i) {
            const CurvePoint& p = curve.points[i];
            const double y = p.remanenceRatio;
            if (curve.family == CurveFamily::SdMd) {
                EXPECT_NEAR(p.coercivityRatio, sdMd((y - mdMrs) / (sdMrs - mdMrs)).x, p.coercivityRatio * 2e-5);
            } else if (curve.family == CurveFamily::SpSd) {
                EXPECT_NEAR(p.coercivityRatio, spSd(chiSp(diameters[c - 1]), y / 0.5).x, p.coercivityRatio * 2e-5);
            } else {
                // From x: fSP = (x - 1.25) / (3x - 1.25), well conditioned near 1/3.
                const double x = p.coercivityRatio;
                EXPECT_NEAR(y, envelope((x - 1.25) / (3 * x - 1.25)).y, 1e-6);
            }
            if (i > 0)
                longest = std::max(longest, stepOnOutput(frame, curve.points[i - 1], p));
        }
        EXPECT_LE(longest, double(frame.longestStep) * (1 + 1e-5));
        EXPECT_LT(curve.points.size(), 5000u) << "sampled far more finely than asked";
    }
}

TEST(MixingCurves, TracedWholeInAWideWindow)
{
    // Wide enough that only the envelope, which runs off to infinity, leaves it.
    CurveFrame frame{AxisScale::Logarithmic, {1.0f, 1e5f, 0.001f, 1.0f}, 150.0L, 150.0L, 2.5L};
    const std::vector<MixingCurve> curves = traceMixingCurves(frame);
    ASSERT_EQ(curves.size(), 6u);
    const char* labels[] = {"SD+MD", "10 nm", "15 nm", "25 nm", "30 nm", "SP envelope"};
    const double diameters[] = {10, 15, 25, 30};
    for (std::size_t c = 0; c < curves.size(); ++c) {
        SCOPED_TRACE(labels[c]);
        EXPECT_EQ(curves[c].label, labels[c]);
        expectPoint(curves[c].points.front(), {1.25, 0.5}, 1e-6);
        if (c == 0)
            expectPoint(curves[c].points.back(), sdMd(0), 1e-6);
        else if (c <= 4)
            expectPoint(curves[c].points.back(), spSd(chiSp(diameters[c - 1]), 0.01), 1e-5);
        else
            EXPECT_NEAR(curves[c].points.back().coercivityRatio, 1e5, 1e5 * 1e-5) << "cut at the window's right edge";
    }
    expectOnCurvesAndFine(frame, curves);

    const double marks[] = {0.8, 0.6, 0.4, 0.2, 0.1, 0.05, 0.02};
    ASSERT_EQ(curves[0].marks.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_FLOAT_EQ(curves[0].marks[i].sdFraction, float(marks[i]));
        expectPoint(curves[0].marks[i].point, sdMd(marks[i]), 1e-6);
    }
    for (std::size_t c = 1; c < curves.size(); ++c)
        EXPECT_TRUE(curves[c].marks.empty());
}

TEST(MixingCurves, CutWhereTheyLeaveThePlotWindow)
{
    // An SP+SD curve meets Hcr/Hc = X at fSD = chi / (2.4 X - 3 + chi).
    const auto spExit = [](double chi, double x) { return spSd(chi, chi / (2.4 * x - 3 + chi)); };
    // The envelope meets Hcr/Hc = X at fSP = (X - 1.25) / (3X - 1.25).
    const auto envelopeExit = [](double x) { return envelope((x - 1.25) / (3 * x - 1.25)); };

    struct Case {
        const char* name;
        CurveFrame frame;
        double rightEdge;
    };
    const Case cases[] = {
        // The plain diagram without samples: 0..5, 0..0.66, 4 pixels a step.
        {"linear", {AxisScale::Linear, {0.0f, 5.0f, 0.0f, 0.66000003f}, 125.4L, 707.0L, 2.5L}, 5.0},
        // The log window of a plain file: 1..100, 0.005..1.
        {"log", {AxisScale::Logarithmic, {1.0f, 100.0f, 0.005f, 1.0f}, 313.5L, 203.0L, 2.5L}, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MixingCurve> curves = traceMixingCurves(c.frame);
        ASSERT_EQ(curves.size(), 6u);
        expectOnCurvesAndFine(c.frame, curves);
        for (std::size_t i = 1; i <= 4; ++i) {
            SCOPED_TRACE(curves[i].label);
            expectPoint(curves[i].points.back(), spExit(chiSp(i == 1 ? 10 : i == 2 ? 15 : i == 3 ? 25 : 30), c.rightEdge),
                1e-5);
        }
        expectPoint(curves[5].points.back(), envelopeExit(c.rightEdge), 1e-5);
    }

    // In the linear window SD+MD leaves at Hcr/Hc = 5 before f = 0, and the
    // marks all lie inside; in the log window it ends at the MD point.
    const std::vector<MixingCurve> linear = traceMixingCurves(cases[0].frame);
    EXPECT_NEAR(linear[0].points.back().coercivityRatio, 5.0, 5e-5);
    EXPECT_EQ(linear[0].marks.size(), 7u);
    const std::vector<MixingCurve> log = traceMixingCurves(cases[1].frame);
    expectPoint(log[0].points.back(), sdMd(0), 1e-6);

    // A window below the SD point (Mrs/Ms up to 0.4): no curve starts in it,
    // and only the marks that lie inside are kept.
    const std::vector<MixingCurve> low = traceMixingCurves({AxisScale::Linear, {0.0f, 5.0f, 0.0f, 0.4f}, 125.0L, 1100.0L, 2.5L});
    for (const MixingCurve& curve : low)
        EXPECT_TRUE(curve.points.empty()) << curve.label;
    EXPECT_EQ(low[0].marks.size(), 6u) << "f = 0.8 lies at Mrs/Ms 0.404";
}

TEST(LogAxes, WindowFromTheSamples)
{
    struct Case {
        const char* name;
        std::vector<std::array<float, 4>> samples; // hcr, dHcr, mrs, dMrs (Hc = Ms = 1)
        PlotExtents expected;
    };
    const Case cases[] = {
        {"no sample", {}, {1.0f, 100.0f, 0.005f, 1.0f}},
        {"inside the plain window", {{2.0f, 0.1f, 0.2f, 0.01f}}, {1.0f, 100.0f, 0.005f, 1.0f}},
        {"wider: Hcr/Hc up to 250, Mrs/Ms down to 0.001",
            {{240.0f, 10.0f, 0.0015f, 0.0005f}}, {1.0f, 250.0f, 0.001f, 1.0f}},
        // A lower bound of 0 has no logarithm: it is drawn on the axis and
        // does not move the window.
        {"lower bound 0", {{3.0f, 0.1f, 0.001f, 0.002f}}, {1.0f, 100.0f, 0.005f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleTable table;
        for (const auto& s : c.samples)
            table.addParRecord(s[0], s[1], 1.0f, 0.0f, s[2], s[3], 1.0f, 0.0f);
        const SampleSet samples = std::move(table).finish();
        const PlotExtents ratios = logarithmicExtents(samples);
        EXPECT_FLOAT_EQ(ratios.xMin, c.expected.xMin);
        EXPECT_FLOAT_EQ(ratios.xMax, c.expected.xMax);
        EXPECT_FLOAT_EQ(ratios.yMin, c.expected.yMin);
        EXPECT_FLOAT_EQ(ratios.yMax, c.expected.yMax);
        const PlotExtents world = logarithmicWorld(ratios);
        EXPECT_EQ(world.xMin, 0.0f);
        EXPECT_EQ(world.yMax, 0.0f);
        EXPECT_FLOAT_EQ(world.xMax, float(std::log10(double(c.expected.xMax))));
        EXPECT_FLOAT_EQ(world.yMin, float(std::log10(double(c.expected.yMin))));
    }
}

TEST(LogAxes, CoordinatesTicksAndTexts)
{
    constexpr Location here{0x3000, 0x00FF};
    EXPECT_EQ(logCoordinate(100.0f, -2.3f, here), 2.0f);
    EXPECT_EQ(logCoordinate(1.0f, -2.3f, here), 0.0f);
    EXPECT_FLOAT_EQ(logCoordinate(0.05f, -2.3f, here), -1.30103f);
    EXPECT_EQ(logCoordinate(0.0f, -2.3f, here), -2.3f) << "no logarithm: on the axis";
    EXPECT_EQ(logCoordinate(-0.5f, -2.3f, here), -2.3f);

    const float yLow = float(std::log10(0.005));
    EXPECT_EQ(decadesBetween(yLow, 0.0f), (std::vector<int>{-2, -1, 0}));
    EXPECT_EQ(decadesBetween(0.0f, 2.0f), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(decadesBetween(float(std::log10(0.01f)), float(std::log10(100.0f))), (std::vector<int>{-2, -1, 0, 1, 2}))
        << "decades at the window's edges count";
    EXPECT_EQ(decadesBetween(0.1f, 0.9f), std::vector<int>{});

    // From 0.0056 to 1: 6 to 9 times 0.001, then 2 to 9 times 0.01 and 0.1.
    const std::vector<Extended> minor = minorTicksBetween(-2.25f, 0.0f);
    ASSERT_EQ(minor.size(), 4u + 8u + 8u);
    EXPECT_NEAR(double(minor.front()), std::log10(0.006), 1e-12);
    EXPECT_NEAR(double(minor.back()), std::log10(0.9), 1e-12);

    const std::pair<int, const char*> screen[] = {{-5, "1E-5"}, {-3, ".001"}, {-2, ".01"}, {-1, ".1"}, {0, "1"},
        {1, "10"}, {2, "100"}, {3, "1000"}, {4, "1E4"}, {38, "1E38"}};
    for (const auto& [exponent, text] : screen)
        EXPECT_EQ(decadeText(exponent), text);
    const std::pair<int, const char*> print[] = {{-5, "1e-05"}, {-4, "0.0001"}, {-1, "0.1"}, {0, "1"}, {2, "100"},
        {5, "100000"}, {6, "1e+06"}, {-12, "1e-12"}};
    for (const auto& [exponent, text] : print)
        EXPECT_EQ(decadePrintText(exponent), text);
}

// What the options change in the one description that every output draws.
TEST(DiagramOptions, LogAxesAndCurvesInTheDescription)
{
    SampleTable table;
    table.nameSample("A");
    table.addParRecord(10.0f, 1.0f, 1.0f, 0.0f, 0.1f, 0.04f, 1.0f, 0.0f); // 10 +- 1, 0.1 +- 0.04
    const SampleSet samples = std::move(table).finish();

    const DayDiagram plain = describeDayDiagram(samples, "A.VSM");
    EXPECT_TRUE(plain.curves.empty());
    EXPECT_EQ(plain.window.xMax, samples.extents().xMax);
    EXPECT_EQ(plain.sample(0).xMid, 10.0f);

    const DayDiagram log = describeDayDiagram(samples, "A.VSM", {AxisScale::Logarithmic, true, {}});
    const float yLow = float(std::log10(0.005L));
    EXPECT_EQ(log.window.xMin, 0.0f);
    EXPECT_EQ(log.window.xMax, 2.0f);
    EXPECT_EQ(log.window.yMin, yLow);
    EXPECT_EQ(log.window.yMax, 0.0f);
    const float references[] = {0.05f, 0.5f, 1.5f, 4.0f};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(log.referenceLines[i].position, float(std::log10(double(references[i]))));

    // The centre is log10 of the sample's ratios; the bars' ends the
    // logarithms of the bounds, so the bars are not symmetric about it.
    const SampleMark mark = log.sample(0);
    EXPECT_EQ(mark.xMid, 1.0f);
    EXPECT_FLOAT_EQ(mark.yMid, -1.0f);
    EXPECT_FLOAT_EQ(mark.xLow, float(std::log10(9.0)));
    EXPECT_FLOAT_EQ(mark.yHigh, float(std::log10(0.14)));

    // Decades labelled, 2 to 9 times each decade as minor ticks.
    std::vector<std::string> majors;
    int minors = 0;
    for (const AxisTick& tick : log.xTicks) {
        if (tick.kind == TickKind::Major)
            majors.push_back(tick.text);
        else
            ++minors;
    }
    EXPECT_EQ(majors, (std::vector<std::string>{"1", "10", "100"}));
    EXPECT_EQ(minors, 16);
    majors.clear();
    for (const AxisTick& tick : log.yTicks)
        if (tick.kind == TickKind::Major)
            majors.push_back(tick.text);
    EXPECT_EQ(majors, (std::vector<std::string>{"0.01", "0.1", "1"}));

    // Every field seed inside its field; the curves in log10 units.
    for (const DiagramField& field : log.fields) {
        EXPECT_GT(field.seed.x, field.area.left) << field.name;
        EXPECT_LT(field.seed.x, field.area.right) << field.name;
        EXPECT_GT(field.seed.y, field.area.bottom) << field.name;
        EXPECT_LT(field.seed.y, field.area.top) << field.name;
    }
    ASSERT_EQ(log.curves.size(), 6u);
    EXPECT_NEAR(log.curves[0].points.front().x, std::log10(1.25), 1e-6);
    EXPECT_NEAR(log.curves[0].points.back().x, std::log10(230.0 / 43.0), 1e-6);
    EXPECT_NEAR(log.curves[0].points.back().y, std::log10(0.019), 1e-6);
    EXPECT_EQ(log.curves[0].marks.size(), 7u);
    const char* legends[] = {"SD+MD", "SP+SD", "SP+SD", "SP+SD", "SP+SD", "SP envelope"};
    const char* labels[] = {"SD+MD", "10 nm", "15 nm", "25 nm", "30 nm", ""};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(log.curves[i].legendName, legends[i]);
        EXPECT_EQ(log.curves[i].label, labels[i]);
    }
}

} // namespace
} // namespace hysgraf
