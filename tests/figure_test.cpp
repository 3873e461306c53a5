// The plot kinds' descriptions for small inputs: what each puts on its
// axes, its range, its guides, the samples it leaves out, its legend.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "figure/Figure.h"
#include "input/SampleTable.h"
#include "plot/FigurePlot.h"
#include "print/PrintFigure.h"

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

// The window is the extent of the marks (from 0, Mrs/Ms to 1 at least):
// the surfaces pad it where a mark would touch the frame.
TEST(FigureTest, EachKindPutsItsValuesOnTheAxes)
{
    const SampleSet samples = threeSamples();
    const KindCase cases[] = {
        {PlotKind::SquarenessCoercivity, "Bc (mT)", {"loop", "par"}, {20.0f, 10.0f}, {0.3f, 0.5f}, {2}, {0.5f, 0.87f},
            0.0f, 20.0f, 0.0f, 1.0f},
        {PlotKind::SquarenessBcr, "Bcr (mT)", {"loop", "par"}, {50.0f, 40.0f}, {0.3f, 0.5f}, {2}, {0.5f, 0.87f}, 0.0f,
            50.0f, 0.0f, 1.0f},
        {PlotKind::SquarenessBrh, "Brh/Bc", {"loop"}, {1.5f}, {0.3f}, {1, 2}, {0.5f, 0.87f}, 0.0f, 1.5f, 0.0f, 1.0f},
        {PlotKind::Shape, "Bcr/Bc", {"loop"}, {2.5f}, {0.25f}, {1, 2}, {}, 0.0f, 2.5f, 0.0f, 0.25f},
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


// The screen pads a kind's window once, by the rule of every surface: an
// end where a ring or a bar would touch moves out by 4 % of the range to a
// round value, the others stay; the print pads the same window by its own
// measure. A ring at Mrs/Ms 0.98 is within the screen's title rows but
// clear of the print's frame.
TEST(FigureTest, EachSurfacePadsTheWindowOnce)
{
    SampleTable table;
    table.nameSample("alto");
    table.addParRecord(30.0f, 0.0f, 10.0f, 0.0f, 0.98f, 0.0f, 1.0f, 0.0f);
    table.nameSample("baixo");
    table.addParRecord(90.0f, 0.0f, 40.0f, 2.0f, 0.2f, 0.0f, 1.0f, 0.0f);
    const SampleSet high = std::move(table).finish();
    const SampleSet three = threeSamples();
    struct Case {
        const char* what;
        const SampleSet* samples;
        PlotKind kind;
        PlotExtents screen;
        PlotExtents print;
    };
    const Case cases[] = {
        {"Bc", &three, PlotKind::SquarenessCoercivity, {0, 20.8f, 0, 1}, {0, 20.8f, 0, 1}},
        {"Bcr", &three, PlotKind::SquarenessBcr, {0, 52, 0, 1}, {0, 52, 0, 1}},
        {"sigma HYS", &three, PlotKind::Shape, {0, 2.6f, 0, 0.26f}, {0, 2.6f, 0, 0.26f}},
        {"Bc, a ring near the top", &high, PlotKind::SquarenessCoercivity, {0, 44, 0, 1.04f}, {0, 44, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Figure figure = describeFigure(c.kind, *c.samples, "x");
        for (const auto& [surface, window, expected] :
            {std::tuple {"screen", screenFigure(figure, *c.samples, "x", {}).window, c.screen},
                std::tuple {"print", describePrintFigure(figure, *c.samples, "x", {}, {}).window, c.print}}) {
            SCOPED_TRACE(surface);
            EXPECT_FLOAT_EQ(window.xMin, expected.xMin);
            EXPECT_FLOAT_EQ(window.xMax, expected.xMax);
            EXPECT_FLOAT_EQ(window.yMin, expected.yMin);
            EXPECT_FLOAT_EQ(window.yMax, expected.yMax);
        }
    }
}


// The screen's y labels in its margin of three characters: never cut,
// thinned by round steps until each kept one fits.
TEST(FigureTest, ScreenYLabelsFitTheirMargin)
{
    struct Case {
        std::vector<std::string> labels;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {{"0", ".2", ".4", ".6", ".8", "1"}, {"0", ".2", ".4", ".6", ".8", "1"}},
        {{"-.1", "-.05", "0", ".05", ".1", ".15"}, {"-.1", "", "0", "", ".1", ""}},
        {{"-.05", "0", ".05", ".1"}, {"", "0", "", ".1"}},
        {{"-1.5", "-1", "-.5", "0", ".5"}, {"", "-1", "", "0", ""}},
        {{"-.25", "0", ".25"}, {"", "0", ""}},
        {{"1000", "2000", "3000"}, {"", "", ""}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screenMarginLabels(c.labels), c.kept);

    // sigma HYS from -0.1 to 0.15: ticks every 0.05, labels every 0.1.
    const SampleSet samples = threeSamples();
    DiagramOptions options;
    options.ratioWindow = PlotExtents{0, 5, -0.1f, 0.15f};
    EXPECT_EQ(screenYTickLabels(describeFigure(PlotKind::Shape, samples, "x", options)),
        (std::vector<std::string> {"-.1", "", "0", "", ".1", ""}));
}

} // namespace
} // namespace hysgraf
