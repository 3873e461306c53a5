// The plot kinds' descriptions for small inputs: what each puts on its
// axes, its range, its guides, the samples it leaves out, its legend.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "figure/Figure.h"
#include "input/SampleTable.h"

namespace hysgraf {
namespace {

// Three samples in two inputs: a processed loop in T (Hcr 50, Hc 20 mT),
// a measured one in mT without a loop, and one of ratios only.
SampleSet threeSamples()
{
    SampleTable table;
    table.beginFile(GroupChange::SameGroup, "laços");
    table.setFieldUnit(1000);
    table.nameSample("loop");
    table.addParRecord(0.05f, 0.0f, 0.02f, 0.0f, 3.0f, 0.0f, 10.0f, 0.0f);
    table.describeLastLoop({30.0f, 0.0f, 0.25f, LoopVerdict::OpenAtHighField});
    table.beginFile(GroupChange::NextGroup, "b.csv");
    table.nameSample("par");
    table.addParRecord(40.0f, 0.0f, 10.0f, 1.0f, 1.0f, 0.0f, 2.0f, 0.0f);
    table.nameSample("ratios");
    table.addRatioRecord(3.0f, 0.0f, 0.1f, 0.0f);
    return std::move(table).finish();
}

struct KindCase {
    PlotKind kind;
    std::string_view xTitle;
    std::vector<std::string_view> marked; // names, in order
    std::vector<float> xMid;
    std::vector<float> yMid;
    std::vector<std::size_t> leftOut;
    std::vector<float> guides; // y positions
    float xMin, xMax, yMin, yMax;
};

TEST(FigureTest, EachKindPutsItsValuesOnTheAxes)
{
    const SampleSet samples = threeSamples();
    const KindCase cases[] = {
        {PlotKind::SquarenessCoercivity, "Bc (mT)", {"loop", "par"}, {20.0f, 10.0f}, {0.3f, 0.5f}, {2}, {0.5f, 0.87f},
            0.0f, 21.6f, 0.0f, 1.15f},
        {PlotKind::SquarenessBcr, "Bcr (mT)", {"loop", "par"}, {50.0f, 40.0f}, {0.3f, 0.5f}, {2}, {0.5f, 0.87f}, 0.0f,
            54.0f, 0.0f, 1.15f},
        {PlotKind::SquarenessBrh, "Brh/Bc", {"loop"}, {1.5f}, {0.3f}, {1, 2}, {0.5f, 0.87f}, 0.0f, 1.62f, 0.0f, 1.15f},
        {PlotKind::Shape, "Bcr/Bc", {"loop"}, {2.5f}, {0.25f}, {1, 2}, {0.0f}, 0.0f, 2.7f, -0.02f, 0.2875f},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(std::string(c.xTitle));
        const Figure figure = describeFigure(c.kind, samples, "x");
        EXPECT_EQ(figure.x.title, c.xTitle);
        ASSERT_EQ(figure.markCount(), c.marked.size());
        for (std::size_t i = 0; i < c.marked.size(); ++i) {
            const DataMark mark = figure.mark(i);
            EXPECT_EQ(mark.name, c.marked[i]);
            EXPECT_FLOAT_EQ(mark.xMid, c.xMid[i]);
            EXPECT_FLOAT_EQ(mark.yMid, c.yMid[i]);
        }
        EXPECT_EQ(figure.leftOut, c.leftOut);
        std::vector<float> guides;
        for (const GuideLine& guide : figure.guides)
            guides.push_back(guide.position);
        EXPECT_EQ(guides, c.guides);
        EXPECT_FLOAT_EQ(figure.window.xMin, c.xMin);
        EXPECT_FLOAT_EQ(figure.window.xMax, c.xMax);
        EXPECT_FLOAT_EQ(figure.window.yMin, c.yMin);
        EXPECT_FLOAT_EQ(figure.window.yMax, c.yMax);
    }
}

// Bc's error bar, the open ring of the failing loop, the group of each mark.
TEST(FigureTest, MarksKeepErrorsRingAndGroup)
{
    const SampleSet samples = threeSamples();
    const Figure figure = describeFigure(PlotKind::SquarenessCoercivity, samples, "x");
    const DataMark loop = figure.mark(0);
    const DataMark par = figure.mark(1);
    EXPECT_TRUE(loop.openRing);
    EXPECT_FALSE(par.openRing);
    EXPECT_EQ(loop.group, 0u);
    EXPECT_EQ(par.group, 1u);
    EXPECT_FLOAT_EQ(par.xLow, 9.0f);
    EXPECT_FLOAT_EQ(par.xHigh, 11.0f);
    EXPECT_EQ(figure.title, "Colecao x - Mrs/Ms = f(Bc)");
    ASSERT_EQ(figure.legend.size(), 2u);
    EXPECT_EQ(figure.legend[0].name, "laços");
    EXPECT_EQ(figure.legend[1].name, "b.csv");
    EXPECT_EQ(figure.legend[1].colour, 1u);
}

// On a log axis Bc runs over whole decades around the values.
TEST(FigureTest, LogAxisRunsOverDecades)
{
    const SampleSet samples = threeSamples();
    DiagramOptions options;
    options.axes = AxisScale::Logarithmic;
    const Figure figure = describeFigure(PlotKind::SquarenessCoercivity, samples, "x", options);
    EXPECT_FLOAT_EQ(figure.window.xMin, 0.0f); // 1 mT
    EXPECT_FLOAT_EQ(figure.window.xMax, 2.0f); // 100 mT
    EXPECT_FLOAT_EQ(figure.mark(1).xMid, 1.0f);
    EXPECT_EQ(figure.y.scale, AxisScale::Linear);
}

// The Day figure is the Day diagram: the same window and marks, the
// reference values as guides labelled on the axis; one group, no legend.
TEST(FigureTest, DayFigureIsTheDayDiagram)
{
    SampleTable table;
    table.beginFile(GroupChange::SameGroup, "AMOSTRAS");
    table.nameSample("Basalt 12");
    table.addParRecord(45.2f, 1.1f, 20.3f, 0.4f, 0.0031f, 0.0001f, 0.0145f, 0.0002f);
    const SampleSet samples = std::move(table).finish();
    const DayDiagram diagram = describeDayDiagram(samples, "AMOSTRAS");
    const Figure figure = describeFigure(PlotKind::Day, samples, "AMOSTRAS");
    EXPECT_EQ(figure.window.xMax, diagram.window.xMax);
    EXPECT_EQ(figure.window.yMax, diagram.window.yMax);
    ASSERT_EQ(figure.markCount(), 1u);
    const SampleMark expected = diagram.sample(0);
    const DataMark mark = figure.mark(0);
    EXPECT_EQ(mark.xLow, expected.xLow);
    EXPECT_EQ(mark.xMid, expected.xMid);
    EXPECT_EQ(mark.yHigh, expected.yHigh);
    EXPECT_EQ(mark.name, "Basalt 12");
    ASSERT_EQ(figure.guides.size(), 4u);
    EXPECT_EQ(figure.guides[2].axisLabel, "1.5");
    EXPECT_EQ(figure.regions.size(), 3u);
    EXPECT_EQ(figure.title, diagram.title.text());
    EXPECT_TRUE(figure.legend.empty());
    EXPECT_TRUE(figure.leftOut.empty());
}

TEST(FigureTest, GroupMarkersDiffer)
{
    // The first ten groups: no two alike in shape and fill.
    for (std::size_t a = 0; a < 10; ++a)
        for (std::size_t b = a + 1; b < 10; ++b) {
            const Marker ma = groupMarker(a);
            const Marker mb = groupMarker(b);
            EXPECT_FALSE(ma.shape == mb.shape && ma.fill == mb.fill) << a << " " << b;
        }
    EXPECT_EQ(groupMarker(0).shape, MarkerShape::Circle);
    EXPECT_EQ(groupMarker(0).fill, MarkerFill::Open);
}

} // namespace
} // namespace hysgraf
