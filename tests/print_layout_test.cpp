// The print figure's layout: the label placer on dense random marks, which
// tick values stay, the layout options as the run plan takes them, and the
// page they give, on a recording surface and in whole runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "ProcessRunner.h"
#include "RecordingSurface.h"
#include "driver/CommandLine.h"
#include "driver/RunPlan.h"
#include "figure/Figure.h"
#include "input/SampleTable.h"
#include "plot/DayDiagram.h"
#include "print/LabelPlacement.h"
#include "print/PrintFigure.h"
#include "print/TextWidths.h"
#include "print/TickLabels.h"

namespace hysgraf {
namespace {

using test::readFile;
using test::runCommand;
using test::runHysgraf;
using test::TemporaryDirectory;

bool inside(const PageRect& box, const PageRect& area)
{
    return box.left >= area.left && box.top >= area.top && box.left + box.width <= area.left + area.width
        && box.top + box.height <= area.top + area.height;
}

// Marks at random (a fixed seed), each with a name of random width, and a
// few fixed boxes standing for field names and a legend: whatever the
// density, no two names overlap, none leaves the area or covers a mark or
// a fixed box, and the names left out are exactly the ones not placed.
TEST(LabelPlacerTest, DenseRandomNamesNeverOverlapNorCoverAMark)
{
    enum Placed { All, Some, None };
    struct Case {
        int marks;
        Placed placed;
    };
    // 12 on a lattice, sparse enough that every name finds room; 10 000
    // rings cover the area twice over, leaving room for none.
    const Case cases[] = {{12, All}, {300, Some}, {3000, Some}, {10000, None}};
    const PageRect area{20, 13, 134, 90};
    const PageRect fixed[] = {{40, 20, 6, 2.3}, {90, 40, 8, 2.3}, {140, 95, 6, 2.3}, {120, 15, 30, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.marks << " marks");
        std::mt19937 random(7);
        std::uniform_real_distribution<double> across(area.left, area.left + area.width);
        std::uniform_real_distribution<double> down(area.top, area.top + area.height);
        std::uniform_real_distribution<double> width(3, 14);
        LabelPlacer placer(area);
        std::vector<PageRect> obstacles(std::begin(fixed), std::end(fixed));
        std::vector<LabelRequest> requests;
        for (int i = 0; i < c.marks; ++i) {
            const PagePoint at = c.placed == All ? PagePoint{area.left + 10 + 30 * (i % 4), area.top + 8 + 25 * (i / 4)}
                                             : PagePoint{across(random), down(random)};
            obstacles.push_back({at.x - 0.825, at.y - 0.825, 1.65, 1.65});
            requests.push_back({at, 0.95, width(random), 2.3});
        }
        for (const PageRect& obstacle : obstacles)
            placer.addObstacle(obstacle);
        struct Spot : LabelSpot {
            PagePoint anchor;
        };
        std::vector<Spot> spots;
        std::size_t leftOut = 0;
        std::size_t leaders = 0;
        for (const LabelRequest& request : requests) {
            if (const std::optional<LabelSpot> spot = placer.place(request)) {
                EXPECT_DOUBLE_EQ(spot->box.width, request.width);
                spots.push_back({*spot, request.anchor});
                leaders += spot->leader ? 1 : 0;
            } else
                ++leftOut;
        }
        EXPECT_EQ(spots.size() + leftOut, requests.size());
        EXPECT_EQ(leftOut == 0, c.placed == All);
        EXPECT_EQ(spots.empty(), c.placed == None);
        if (c.placed == Some)
            EXPECT_GT(leaders, 0u);
        // Every pair, so that the grid's shortcut is checked against none.
        std::size_t faults = 0;
        for (std::size_t i = 0; i < spots.size() && faults < 5; ++i) {
            const PageRect& box = spots[i].box;
            if (!inside(box, area))
                ++faults, ADD_FAILURE() << "outside: " << box.left << ", " << box.top;
            for (std::size_t j = i + 1; j < spots.size(); ++j)
                if (boxesOverlap(box, spots[j].box))
                    ++faults, ADD_FAILURE() << "names " << i << " and " << j << " overlap";
            for (const PageRect& obstacle : obstacles)
                if (boxesOverlap(box, obstacle))
                    ++faults, ADD_FAILURE() << "name " << i << " covers an obstacle at " << obstacle.left << ", " << obstacle.top;
            // A leader crosses no other name and no mark but those at its start.
            if (const std::optional<PageSegment>& leader = spots[i].leader) {
                for (std::size_t j = 0; j < spots.size(); ++j)
                    if (j != i && segmentMeetsBox(leader->from, leader->to, spots[j].box))
                        ++faults, ADD_FAILURE() << "the leader of name " << i << " crosses name " << j;
                for (std::size_t k = std::size(fixed); k < obstacles.size(); ++k) {
                    const PageRect& ring = obstacles[k];
                    // Its own, or one over it, where the leader must start.
                    const PagePoint anchor = spots[i].anchor;
                    const bool own = anchor.x >= ring.left && anchor.x <= ring.left + ring.width && anchor.y >= ring.top
                        && anchor.y <= ring.top + ring.height;
                    if (!own && segmentMeetsBox(leader->from, leader->to, ring))
                        ++faults, ADD_FAILURE() << "the leader of name " << i << " crosses a mark";
                }
            }
        }
        EXPECT_EQ(faults, 0u);
    }
}

// Marks given to the placer together, in their few numbers, answer every
// query as their boxes given one by one do: the same counts for boxes
// anywhere (across the area's edge too), the same spots and leaders for
// the same names. Marks off the area's edge and far off the page, with
// long bars, short bars and none, open rings among them.
TEST(LabelPlacerTest, MarksGivenTogetherActAsTheirBoxes)
{
    struct Case {
        int marks;
        double barLength; // mm, at most
    };
    const Case cases[] = {{40, 0}, {400, 3}, {4000, 30}};
    const PageRect area{20, 13, 134, 90};
    const MarkSizes sizes{0.825, 1.925, 0.18, 0.59};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.marks << " marks");
        std::mt19937 random(11);
        std::uniform_real_distribution<double> across(area.left - 5, area.left + area.width + 5);
        std::uniform_real_distribution<double> down(area.top - 5, area.top + area.height + 5);
        std::uniform_real_distribution<double> bar(0, c.barLength);
        std::uniform_int_distribution<int> kind(0, 7);
        LabelPlacer one(area);
        LabelPlacer together(area);
        std::vector<MarkObstacle> marks;
        for (int i = 0; i < c.marks; ++i) {
            MarkObstacle mark;
            const int k = kind(random);
            mark.centre = k == 7 ? PagePoint{-10000, 10000} : PagePoint{across(random), down(random)};
            mark.openRing = k == 1;
            mark.xBars = c.barLength > 0 && k != 2;
            mark.yBars = c.barLength > 0 && k != 3;
            mark.xEnds[0] = mark.centre.x - bar(random);
            mark.xEnds[1] = mark.centre.x + bar(random);
            mark.yEnds[0] = mark.centre.y + bar(random);
            mark.yEnds[1] = mark.centre.y - bar(random);
            const double reach = mark.openRing ? sizes.openRingReach : sizes.ringReach;
            one.addObstacle({mark.centre.x - reach, mark.centre.y - reach, 2 * reach, 2 * reach});
            if (mark.xBars)
                for (const double x : mark.xEnds)
                    one.addObstacle({x - sizes.barWidth / 2, mark.centre.y - sizes.capReach, sizes.barWidth, 2 * sizes.capReach});
            if (mark.yBars)
                for (const double y : mark.yEnds)
                    one.addObstacle({mark.centre.x - sizes.capReach, y - sizes.barWidth / 2, 2 * sizes.capReach, sizes.barWidth});
            marks.push_back(mark);
        }
        together.setMarks(marks, sizes);
        std::uniform_real_distribution<double> size(0.5, 25);
        for (int i = 0; i < 300; ++i) {
            const PageRect box{across(random), down(random), size(random), size(random) / 4};
            ASSERT_EQ(one.countMet(box), together.countMet(box)) << box.left << ", " << box.top;
            ASSERT_EQ(one.countMet(box, LinesKept::All, 2), together.countMet(box, LinesKept::All, 2));
            ASSERT_EQ(one.isFree(box), together.isFree(box));
        }
        std::uniform_real_distribution<double> width(3, 14);
        for (std::size_t i = 0; i < marks.size(); i += 3) {
            const LabelRequest request{marks[i].centre, 0.95, width(random), 2.3};
            const std::optional<LabelSpot> a = one.place(request);
            const std::optional<LabelSpot> b = together.place(request);
            ASSERT_EQ(a.has_value(), b.has_value()) << "name " << i;
            if (!a)
                continue;
            EXPECT_EQ(a->box.left, b->box.left);
            EXPECT_EQ(a->box.top, b->box.top);
            ASSERT_EQ(a->leader.has_value(), b->leader.has_value()) << "name " << i;
            if (a->leader)
                EXPECT_EQ(a->leader->to.x, b->leader->to.x);
        }
    }
}

// Near positions in their order; a mark hemmed in on every side gets its
// name farther off, with a leader from the ring's edge to the box; with
// LabelReach::Near it is left out.
TEST(LabelPlacerTest, NearPositionsFirstThenALeaderLine)
{
    const PageRect area{0, 0, 100, 100};
    const PagePoint mark{50, 50};
    LabelPlacer placer(area);
    const LabelRequest name{mark, 1.0, 6.0, 2.0};
    const std::optional<LabelSpot> first = placer.place(name);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->leader);
    EXPECT_DOUBLE_EQ(first->box.left, 51.0); // above right
    EXPECT_DOUBLE_EQ(first->box.top, 47.0);
    const std::optional<LabelSpot> second = placer.place(name);
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(second->box.left, 43.0); // above left
    EXPECT_DOUBLE_EQ(second->box.top, 47.0);

    // At the area's right edge the row above slides left, still above the mark.
    LabelPlacer edge(area);
    const std::optional<LabelSpot> slid = edge.place({{98, 50}, 1.0, 6.0, 2.0});
    ASSERT_TRUE(slid);
    EXPECT_DOUBLE_EQ(slid->box.left, 94.0);
    EXPECT_DOUBLE_EQ(slid->box.top, 47.0);

    LabelPlacer hemmed(area);
    hemmed.addObstacle({40, 44, 20, 12}); // every near position meets it
    hemmed.addObstacle({49.2, 49.2, 1.6, 1.6});
    EXPECT_FALSE(hemmed.place(name, LabelReach::Near));
    const std::optional<LabelSpot> far = hemmed.place(name);
    ASSERT_TRUE(far);
    ASSERT_TRUE(far->leader);
    EXPECT_FALSE(boxesOverlap(far->box, {40, 44, 20, 12}));
    EXPECT_NEAR(std::hypot(far->leader->from.x - mark.x, far->leader->from.y - mark.y), 1.0, 1e-9);
    const PagePoint to = far->leader->to;
    EXPECT_TRUE(to.x >= far->box.left - 1e-9 && to.x <= far->box.left + far->box.width + 1e-9);
    EXPECT_TRUE(to.y >= far->box.top - 1e-9 && to.y <= far->box.top + far->box.height + 1e-9);
}

// The quick answer that auto takes before placing anything: false only
// where placing every name in turn does leave one out.
TEST(LabelPlacerTest, RoomForAllIsRefusedOnlyWhereSomeNameIsLeftOut)
{
    const PageRect area{0, 0, 40, 20}; // 800 mm²
    struct Case {
        const char* what;
        int names;
        double width, height;
        bool might;
    };
    const Case cases[] = {
        {"none", 0, 0, 0, true},
        {"a few", 4, 6, 2, true},
        {"just the area", 20, 20, 2, true}, // 800 mm², though they do not fit round their marks
        {"more than the area", 41, 10, 2, false},
        {"one wider than the area", 1, 40.5, 2, false},
        {"one taller than the area", 1, 2, 20.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LabelRequest> requests;
        for (int i = 0; i < c.names; ++i)
            requests.push_back({{4.0 + 8 * (i % 5), 3.0 + 4 * (i / 5 % 4)}, 0.5, c.width, c.height});
        LabelPlacer placer(area);
        EXPECT_EQ(placer.mightHoldAll(requests), c.might);
        if (!c.might)
            EXPECT_FALSE(std::all_of(requests.begin(), requests.end(),
                [&](const LabelRequest& request) { return placer.place(request).has_value(); }));
    }
}

TEST(TickLabelsTest, ReferenceValuesFirstRoundValuesThinnedEvenly)
{
    constexpr TickRole R = TickRole::Round;
    constexpr TickRole F = TickRole::Reference;
    struct Case {
        const char* what;
        std::vector<TickLabelSlot> slots;
        std::vector<bool> shown;
    };
    const Case cases[] = {
        // "1.5" (4.5 mm wide) and "2" 3 mm apart: the round value gives way.
        {"1.5 beside 2", {{0, 0.9, R}, {13, 0.9, R}, {10, 2.24, F}}, {true, false, true}},
        // Far enough: both stay (2.24 + 0.9 + 0.8 = 3.94).
        {"1.5 clear of 2", {{0, 0.9, R}, {13.95, 0.9, R}, {10, 2.24, F}}, {true, true, true}},
        // Upright on the y axis: "0" and "0.05" 1 mm apart.
        {"0 beside 0.05", {{100, 1.02, R}, {80, 1.02, R}, {99, 1.02, F}}, {false, true, true}},
        // Two reference values that meet: the second keeps its tick only.
        {"4 beside 1.5", {{10, 2.24, F}, {12, 0.9, F}}, {true, false}},
        // Seven round values 3 mm apart, 4 mm wide: every second stays.
        {"crowded", {{0, 2, R}, {3, 2, R}, {6, 2, R}, {9, 2, R}, {12, 2, R}, {15, 2, R}, {18, 2, R}},
            {true, false, true, false, true, false, true}},
        // 1 mm apart: every fifth (every second would be 2 mm).
        {"very crowded", {{0, 1.5, R}, {1, 1.5, R}, {2, 1.5, R}, {3, 1.5, R}, {4, 1.5, R}, {5, 1.5, R}},
            {true, false, false, false, false, true}},
        // Thinning first, then a reference value takes its place.
        {"thinned, then beside 0.5", {{0, 2, R}, {3, 2, R}, {6, 2, R}, {7, 1, F}}, {true, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tickLabelsShown(c.slots, 0.8), c.shown);
    }
}

TEST(PrintLayoutOptionsTest, GoodValuesShapeThePageAndBadOnesAreRefused)
{
    struct Case {
        std::vector<std::string_view> arguments;
        const char* problem; // nullptr: a plan
    };
    const Case cases[] = {
        {{"--names", "all", "x"}, nullptr},
        {{"--names=none", "x"}, nullptr},
        {{"--title", "", "x"}, nullptr},
        {{"--xrange", "1,20", "--yrange", "-0.05,0.7", "x"}, nullptr},
        {{"--log", "--xrange", "1,100", "x"}, nullptr},
        {{"--size", "120x90", "x"}, nullptr},
        {{"--size", "60X50", "x"}, nullptr},
        {{"--size", "1000x1000", "x"}, nullptr},
        {{"--names", "some", "x"}, "--names precisa de all, none ou auto: some"},
        {{"--xrange", "20,1", "x"}, "--xrange precisa de dois números BAIXO,ALTO com BAIXO menor que ALTO (como 1,20): 20,1"},
        {{"--xrange", "1,1", "x"}, "--xrange precisa de dois números BAIXO,ALTO com BAIXO menor que ALTO (como 1,20): 1,1"},
        {{"--xrange", "1;20", "x"}, "--xrange precisa de dois números BAIXO,ALTO com BAIXO menor que ALTO (como 1,20): 1;20"},
        {{"--xrange", "1,inf", "x"}, "--xrange precisa de dois números BAIXO,ALTO com BAIXO menor que ALTO (como 1,20): 1,inf"},
        {{"--yrange", "0,0,5", "x"}, "--yrange precisa de dois números BAIXO,ALTO com BAIXO menor que ALTO (como 0,0.6): 0,0,5"},
        {{"--yrange", ",1", "x"}, "--yrange precisa de dois números BAIXO,ALTO com BAIXO menor que ALTO (como 0,0.6): ,1"},
        {{"--log", "--yrange", "0,1", "x"},
            "--yrange precisa de dois números BAIXO,ALTO com BAIXO menor que ALTO (como 0,0.6, acima de 0 com --log): 0,1"},
        {{"--size", "59x90", "x"}, "--size precisa de LARGURAxALTURA em mm, de 60x50 a 1000x1000 (como 120x90): 59x90"},
        {{"--size", "120x1001", "x"}, "--size precisa de LARGURAxALTURA em mm, de 60x50 a 1000x1000 (como 120x90): 120x1001"},
        {{"--size", "120", "x"}, "--size precisa de LARGURAxALTURA em mm, de 60x50 a 1000x1000 (como 120x90): 120"},
        {{"--size", "ax90", "x"}, "--size precisa de LARGURAxALTURA em mm, de 60x50 a 1000x1000 (como 120x90): ax90"},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (std::string_view argument : c.arguments)
            trace += std::string(argument) + " ";
        SCOPED_TRACE(trace);
        const CommandLine line = parseCommandLine(c.arguments);
        ASSERT_EQ(line.action, Action::Run) << line.problem;
        const PlanChoice choice = planRun(line);
        if (c.problem) {
            EXPECT_FALSE(choice.plan);
            EXPECT_EQ(choice.problem, c.problem);
        } else {
            ASSERT_TRUE(choice.plan) << choice.problem;
        }
    }
    const auto planOf = [](std::vector<std::string_view> arguments) {
        return *planRun(parseCommandLine(arguments)).plan;
    };
    EXPECT_EQ(planOf({"x"}).print.names, NameMode::Auto);
    EXPECT_FALSE(planOf({"x"}).print.title);
    EXPECT_EQ(planOf({"--names", "none", "x"}).print.names, NameMode::None);
    EXPECT_EQ(planOf({"--title", "", "x"}).print.title, std::optional<std::string>(""));
    const RunPlan ranges = planOf({"--xrange", "1,20", "--yrange", "-0.05,0.7", "--size", "120x90.5", "x"});
    ASSERT_TRUE(ranges.print.xRange && ranges.print.yRange);
    EXPECT_EQ(ranges.print.xRange->low, 1);
    EXPECT_EQ(ranges.print.xRange->high, 20);
    EXPECT_EQ(ranges.print.yRange->low, -0.05);
    EXPECT_EQ(ranges.print.page.width, 120);
    EXPECT_EQ(ranges.print.page.height, 90.5);
}

using test::RecordingSurface;

constexpr double nameSize = 2.3;

void addSample(SampleTable& table, std::string_view name, float x, float dx, float y, float dy)
{
    table.nameSample(name);
    table.addParRecord(x, dx, 1.0f, 0.0f, y, dy, 1.0f, 0.0f);
}

// Forty names on one spot: auto writes none and says so, all writes those
// that fit and counts the rest, none writes none.
TEST(PrintLayoutTest, NamesThatCannotAllBePlaced)
{
    SampleTable table;
    addSample(table, "Isolada", 1.0f, 0.0f, 0.6f, 0.0f);
    for (int i = 0; i < 40; ++i)
        addSample(table, "Amostra " + std::to_string(i), 3.0f, 0.0f, 0.25f, 0.0f);
    const SampleSet samples = std::move(table).finish();
    const DayDiagram diagram = describeDayDiagram(samples, "CHEIO.VSM");
    struct Case {
        NameMode names;
        bool withheld;
        bool allLeftOut;
    };
    const Case cases[] = {{NameMode::Auto, true, true}, {NameMode::All, false, false}, {NameMode::None, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.names));
        PrintLayout layout;
        layout.names = c.names;
        RecordingSurface surface;
        const PrintOutcome outcome = drawPrintFigure(diagram, surface, layout);
        EXPECT_EQ(outcome.names, 41u);
        EXPECT_EQ(outcome.namesWithheld, c.withheld);
        EXPECT_EQ(surface.count(nameSize), outcome.names - outcome.namesLeftOut);
        if (c.allLeftOut)
            EXPECT_EQ(outcome.namesLeftOut, 41u);
        else {
            EXPECT_GT(outcome.namesLeftOut, 0u);
            EXPECT_GT(surface.count(nameSize), 4u) << "more than the four corners around the spot: some farther off";
        }
    }
}

// The window padded where a mark touches the frame, a round value there;
// untouched edges and asked ranges stay as they are.
TEST(PrintLayoutTest, WindowPaddedWhereAMarkTouchesTheFrame)
{
    struct Case {
        const char* what;
        float x, dx, y, dy;
        std::optional<AxisRange> xRange;
        PlotExtents window; // ratios
    };
    const Case cases[] = {
        {"well inside", 2.0f, 0.1f, 0.3f, 0.01f, std::nullopt, {0, 5, 0, 0.66f}},
        {"at the right edge", 8.3f, 0.0f, 0.3f, 0.0f, std::nullopt, {0, 8.7f, 0, 0.66f}},
        {"bar at the right edge", 7.0f, 1.3f, 0.3f, 0.0f, std::nullopt, {0, 8.7f, 0, 0.66f}},
        {"on the x axis", 2.0f, 0.0f, 0.0f, 0.0f, std::nullopt, {0, 5, -0.03f, 0.66f}},
        {"a range asked", 8.3f, 0.0f, 0.3f, 0.0f, AxisRange{1, 10}, {1, 10, 0, 0.66f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleTable table;
        addSample(table, "S", c.x, c.dx, c.y, c.dy);
        const SampleSet samples = std::move(table).finish();
        const DayDiagram screen = describeDayDiagram(samples, "BORDA.VSM");
        PrintLayout layout;
        layout.xRange = c.xRange;
        const DayDiagram print = describePrintDiagram(screen, samples, "BORDA.VSM", layout);
        EXPECT_FLOAT_EQ(print.window.xMin, c.window.xMin);
        EXPECT_FLOAT_EQ(print.window.xMax, c.window.xMax);
        EXPECT_FLOAT_EQ(print.window.yMin, c.window.yMin);
        EXPECT_FLOAT_EQ(print.window.yMax, c.window.yMax);
        // The ring and the bars' ends stay clear of the frame.
        const SampleMark mark = print.sample(0);
        const double right = std::max(pagePosition(print, mark.xMid, mark.yMid).x + 0.825, pagePosition(print, mark.xHigh, mark.yMid).x);
        if (!c.xRange)
            EXPECT_LT(right, printPlotArea.left + printPlotArea.width - 0.6);
        // Round ticks of the padded window, and fields that fill it.
        RecordingSurface surface;
        drawPrintFigure(print, surface, layout);
        for (const PageRect& fill : surface.fills) {
            EXPECT_GT(fill.width, 0);
            EXPECT_GT(fill.height, 0);
        }
    }
}

// On log axes the padding is a share of the decades, not rounded.
TEST(PrintLayoutTest, LogWindowPaddedByAShareOfItsDecades)
{
    SampleTable table;
    addSample(table, "S", 100.0f, 0.0f, 0.3f, 0.0f);
    const SampleSet samples = std::move(table).finish();
    DiagramOptions options;
    options.axes = AxisScale::Logarithmic;
    const DayDiagram screen = describeDayDiagram(samples, "LOG.VSM", options);
    ASSERT_FLOAT_EQ(screen.window.xMax, 2.0f);
    const DayDiagram print = describePrintDiagram(screen, samples, "LOG.VSM", {});
    EXPECT_NEAR(print.window.xMax, 2.08, 1e-5);
    EXPECT_FLOAT_EQ(print.window.xMin, screen.window.xMin);
    EXPECT_FLOAT_EQ(print.window.yMin, screen.window.yMin);
    EXPECT_FLOAT_EQ(print.window.yMax, screen.window.yMax);
    EXPECT_EQ(print.xTicks.front().text, "1");
}

// A page of another size, a title of one's own or none, and the Dunlop
// marks' shares: every text stays on the page.
TEST(PrintLayoutTest, PageSizeTitleAndDunlopShares)
{
    SampleTable table;
    addSample(table, "Basalto", 2.0f, 0.1f, 0.3f, 0.02f);
    const SampleSet samples = std::move(table).finish();
    DiagramOptions options;
    options.mixingCurves = true;
    const DayDiagram diagram = describeDayDiagram(samples, "PAGINA.VSM", options);
    struct Case {
        std::optional<std::string> title;
        PageExtent page;
        const char* titleShown; // nullptr: no title line
    };
    const Case cases[] = {
        {std::nullopt, {160, 120}, "Colecao PAGINA.VSM - Diagrama de Day: Mrs/Ms = f(Hcr/Hc)"},
        {"Perfil B, Bacia do Paran\xE1", {120, 90}, "Perfil B, Bacia do Paran\xC3\xA1"},
        {"", {60, 50}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page.width << "x" << c.page.height);
        PrintLayout layout;
        layout.title = c.title;
        layout.page = c.page;
        RecordingSurface surface;
        drawPrintFigure(diagram, surface, layout);
        ASSERT_FALSE(surface.fills.empty());
        EXPECT_DOUBLE_EQ(surface.fills.front().width, c.page.width);
        EXPECT_DOUBLE_EQ(surface.fills.front().height, c.page.height);
        const auto title = std::find_if(surface.texts.begin(), surface.texts.end(), [](const auto& t) { return t.at.y == 8.0; });
        if (c.titleShown) {
            ASSERT_NE(title, surface.texts.end());
            EXPECT_EQ(title->text, c.titleShown);
            EXPECT_DOUBLE_EQ(title->at.x, c.page.width / 2);
        } else
            EXPECT_EQ(title, surface.texts.end());
        for (const auto& text : surface.texts) {
            EXPECT_GE(text.at.x, 0) << text.text;
            EXPECT_LE(text.at.x, c.page.width) << text.text;
            EXPECT_GE(text.at.y, 0) << text.text;
            EXPECT_LE(text.at.y, c.page.height) << text.text;
        }
        const PageRect plot = plotAreaOf(c.page);
        EXPECT_DOUBLE_EQ(plot.left + plot.width, c.page.width - 6);
        EXPECT_DOUBLE_EQ(plot.top + plot.height, c.page.height - 17);
    }
    RecordingSurface surface;
    drawPrintFigure(diagram, surface);
    for (const char* share : {"80%", "40%", "10%"})
        EXPECT_TRUE(std::any_of(surface.texts.begin(), surface.texts.end(), [&](const auto& t) { return t.text == share; }))
            << share;
}

class PrintLayoutRunTest : public ::testing::Test {
protected:
    TemporaryDirectory directory;
};

// Forty samples of one spot in a file.
std::string crowdedFile()
{
    std::string bytes = "AMO,Isolada,1,g\r\nPAR,chi,0,0,Mr,0,0,Hcr,1.0,0,Hc,1,0,Mrs,0.6,0,Ms,1,0\r\n";
    for (int i = 0; i < 40; ++i)
        bytes += "AMO,Amostra " + std::to_string(i) + ",1,g\r\nPAR,chi,0,0,Mr,0,0,Hcr,3.0,0,Hc,1,0,Mrs,0.25,0,Ms,1,0\r\n";
    return bytes;
}

TEST_F(PrintLayoutRunTest, NamesLeftOutAreCountedOnStandardError)
{
    directory.write("CHEIO.VSM", crowdedFile());
    struct Case {
        std::vector<std::string> options;
        std::string err; // a regular expression
    };
    const Case cases[] = {
        {{}, "hysgraf: os 41 nomes de amostra não cabem todos sem se sobrepor: nenhum foi escrito na figura "
             "\\(--names all escreve os que cabem, --names none nenhum\\)\n"},
        {{"--names", "all"}, "hysgraf: [0-9]+ de 41 nomes de amostra ficaram fora da figura: não cabem sem cobrir outro nome ou marca\n"},
        {{"--names", "none"}, ""},
    };
    for (const Case& c : cases) {
        for (const char* kind : {"svg", "pdf"}) {
            SCOPED_TRACE(testing::Message() << c.options.size() << " " << kind);
            std::vector<std::string> arguments = c.options;
            arguments.insert(arguments.end(), {"-o", std::string("cheio.") + kind, "cheio"});
            const test::ProcessResult run = runHysgraf(arguments, directory.path());
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << run.err;
        }
    }
}

TEST_F(PrintLayoutRunTest, SizeAndTitleReachBothKindsAndTheScreenIgnoresThem)
{
    directory.write("CHEIO.VSM", crowdedFile());
    const std::vector<std::string> layout = {"--size", "120x90", "--title", "Meu perfil", "--xrange", "0,10"};
    for (const char* kind : {"svg", "pdf"}) {
        std::vector<std::string> arguments = layout;
        arguments.insert(arguments.end(), {"--names", "none", "-o", std::string("x.") + kind, "cheio"});
        ASSERT_EQ(runHysgraf(arguments, directory.path()).exitStatus, 0);
    }
    const std::string svg = readFile(directory.path() / "x.svg");
    EXPECT_NE(svg.find("width=\"120mm\" height=\"90mm\""), std::string::npos) << svg.substr(0, 300);
    EXPECT_NE(svg.find(">Meu perfil<"), std::string::npos);
    EXPECT_EQ(svg.find("Colecao"), std::string::npos);
    const test::ProcessResult info = runCommand({"pdfinfo", "x.pdf"}, directory.path());
    EXPECT_TRUE(std::regex_search(info.out, std::regex("\nPage size: +340.157 x 255.118 pts"))) << info.out;
    const test::ProcessResult text = runCommand({"pdftotext", "-raw", "x.pdf", "-"}, directory.path());
    EXPECT_NE(text.out.find("Meu perfil"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("10"), std::string::npos) << "the range's end is a round tick";

    std::vector<std::string> withLayout = layout;
    withLayout.insert(withLayout.end(), {"-o", "com.png", "cheio"});
    ASSERT_EQ(runHysgraf(withLayout, directory.path()).exitStatus, 0);
    ASSERT_EQ(runHysgraf({"-o", "sem.png", "cheio"}, directory.path()).exitStatus, 0);
    EXPECT_EQ(readFile(directory.path() / "com.png"), readFile(directory.path() / "sem.png"));
}

} // namespace
} // namespace hysgraf

namespace hysgraf {
namespace {

// Samples measured in mT, in two groups, with their processed loops: every
// kind other than Day has marks for all of them.
SampleSet measuredSamples(int perGroup)
{
    SampleTable table;
    for (int group = 0; group < 2; ++group) {
        table.beginFile(group == 0 ? GroupChange::SameGroup : GroupChange::NextGroup, group == 0 ? "norte" : "sul");
        for (int i = 0; i < perGroup; ++i) {
            const float hc = 5.0f + 2.0f * static_cast<float>(i) + static_cast<float>(group);
            table.nameSample("S" + std::to_string(group) + "-" + std::to_string(i));
            table.addParRecord(2.5f * hc, 0.5f, hc, 0.5f, 0.2f + 0.01f * static_cast<float>(i), 0.01f, 1.0f, 0.0f);
            table.describeLastLoop({1.5f * hc, 0.1f, 0.1f * static_cast<float>(i % 3) - 0.1f, LoopVerdict::Passes});
        }
    }
    return std::move(table).finish();
}

// Each kind on the print: the range asked for in its own axis units, its
// own title line, and no mark on the frame where none is asked.
TEST(PrintLayoutTest, EveryKindTakesItsRangesInItsOwnUnitsAndItsTitle)
{
    const SampleSet samples = measuredSamples(3);
    struct Case {
        PlotKind kind;
        AxisRange xRange;
        const char* title;
    };
    const Case cases[] = {
        {PlotKind::SquarenessCoercivity, {0, 40}, "Colecao LAB - Mrs/Ms = f(Bc)"},
        {PlotKind::SquarenessBcr, {10, 100}, "Colecao LAB - Mrs/Ms = f(Bcr)"},
        {PlotKind::SquarenessBrh, {1, 2}, "Colecao LAB - Mrs/Ms = f(Brh/Bc)"},
        {PlotKind::Shape, {2, 3}, "Colecao LAB - sigmaHYS = f(Bcr/Bc)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const Figure screen = describeFigure(c.kind, samples, "LAB");
        PrintLayout layout;
        layout.xRange = c.xRange;
        layout.yRange = AxisRange{-0.5, 1.5};
        const Figure ranged = describePrintFigure(screen, samples, "LAB", {}, layout);
        EXPECT_FLOAT_EQ(ranged.window.xMin, static_cast<float>(c.xRange.low));
        EXPECT_FLOAT_EQ(ranged.window.xMax, static_cast<float>(c.xRange.high));
        EXPECT_FLOAT_EQ(ranged.window.yMin, -0.5f);
        EXPECT_FLOAT_EQ(ranged.window.yMax, 1.5f);
        RecordingSurface surface;
        drawPrintFigure(ranged, surface, layout);
        const auto title = std::find_if(surface.texts.begin(), surface.texts.end(), [](const auto& t) { return t.at.y == 8.0; });
        ASSERT_NE(title, surface.texts.end());
        EXPECT_EQ(title->text, c.title);

        const Figure padded = describePrintFigure(screen, samples, "LAB", {}, {});
        for (std::size_t i = 0; i < padded.markCount(); ++i) {
            const DataMark mark = padded.mark(i);
            const PagePoint low = pagePosition(padded, mark.xLow, mark.yLow);
            const PagePoint high = pagePosition(padded, mark.xHigh, mark.yHigh);
            EXPECT_GT(std::min(low.x, pagePosition(padded, mark.xMid, mark.yMid).x - 0.825), printPlotArea.left + 0.6) << i;
            EXPECT_LT(high.x, printPlotArea.left + printPlotArea.width - 0.6) << i;
            EXPECT_GT(high.y, printPlotArea.top + 0.6) << i;
            EXPECT_LT(low.y, printPlotArea.top + printPlotArea.height - 0.6) << i;
        }
    }
}

// A ring next to Bc = 0 touches the frame of a window from 0, and the
// ring of the highest Bc its right end: the print pads those ends out to
// round values, once; the top (Mrs/Ms 1, far above the marks) stays.
TEST(PrintLayoutTest, AKindsMarkOnItsFrameIsPaddedOff)
{
    SampleTable table;
    table.nameSample("Borda");
    table.addParRecord(1.0f, 0.0f, 0.1f, 0.0f, 0.3f, 0.0f, 1.0f, 0.0f);
    table.nameSample("Longe");
    table.addParRecord(50.0f, 0.0f, 20.0f, 0.0f, 0.3f, 0.0f, 1.0f, 0.0f);
    const SampleSet samples = std::move(table).finish();
    const Figure screen = describeFigure(PlotKind::SquarenessCoercivity, samples, "BORDA");
    ASSERT_EQ(screen.markCount(), 2u);
    ASSERT_FLOAT_EQ(screen.window.xMin, 0.0f);
    const Figure print = describePrintFigure(screen, samples, "BORDA", {}, {});
    ASSERT_EQ(print.markCount(), 2u);
    EXPECT_LT(print.window.xMin, 0.0f);
    EXPECT_FLOAT_EQ(print.window.xMax, 20.8f) << "20 mT and 4 % of the range (0.8), in tenths";
    EXPECT_FLOAT_EQ(print.window.yMax, screen.window.yMax) << "the untouched edge stays";
    EXPECT_NEAR(print.window.xMin, std::round(print.window.xMin * 10) / 10, 1e-6) << "a round value";
    EXPECT_GT(pagePosition(print, print.mark(0).xMid, 0.3f).x - 0.825, printPlotArea.left + 0.6);
}

// With two groups the legend box is an obstacle: no name of a crowded
// corner is set over it.
TEST(PrintLayoutTest, NamesKeepOffTheGroupLegend)
{
    const SampleSet samples = measuredSamples(12);
    const Figure figure = describeFigure(PlotKind::SquarenessCoercivity, samples, "LAB");
    ASSERT_EQ(figure.legend.size(), 2u);
    PrintLayout layout;
    layout.names = NameMode::All;
    layout.yRange = AxisRange{0, 0.35};
    RecordingSurface surface;
    const PrintOutcome outcome = drawPrintFigure(describePrintFigure(figure, samples, "LAB", {}, layout), surface, layout);
    EXPECT_EQ(outcome.names, 24u);
    // The legend's white box is the last area filled.
    ASSERT_FALSE(surface.fills.empty());
    const PageRect legend = surface.fills.back();
    std::size_t names = 0;
    for (const auto& text : surface.texts) {
        if (text.style.size != nameSize || text.text.rfind("S", 0) != 0)
            continue;
        ++names;
        const PageRect box{text.at.x, text.at.y - 0.76 * nameSize, textWidthInEms(text.text) * nameSize, nameSize};
        EXPECT_FALSE(boxesOverlap(box, legend)) << text.text;
    }
    EXPECT_EQ(names, outcome.names - outcome.namesLeftOut);
}


// The tick values of the kinds other than Day on the print, thinned so
// that no two touch: a range on one axis of a kind in, on a page, the
// texts written out. Mrs/Ms axes keep the Tauxe et al. (2002) values 0.5
// and 0.87 before the round ones; log axes write decades.
TEST(PrintLayoutTest, TheKindsTickValuesAreThinnedApart)
{
    const SampleSet samples = measuredSamples(3);
    constexpr PageExtent small = smallestPage;
    struct Case {
        const char* what;
        PlotKind kind;
        AxisScale scale;
        Axis axis;
        PlotExtents window; // in the kind's units
        PageExtent page;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"Bc 0 to 44", PlotKind::SquarenessCoercivity, AxisScale::Linear, Axis::X, {0, 44, 0, 1}, {},
            {"0", "10", "20", "30", "40"}},
        {"Bc 0 to 44, small page", PlotKind::SquarenessCoercivity, AxisScale::Linear, Axis::X, {0, 44, 0, 1}, small,
            {"0", "10", "20", "30", "40"}},
        {"Bcr -3 to 1250", PlotKind::SquarenessBcr, AxisScale::Linear, Axis::X, {-3, 1250, 0, 1}, {},
            {"0", "200", "400", "600", "800", "1000", "1200"}},
        {"Bcr -3 to 1250, small page", PlotKind::SquarenessBcr, AxisScale::Linear, Axis::X, {-3, 1250, 0, 1}, small,
            {"0", "400", "800", "1200"}},
        {"Bc 0 to 0.9, small page", PlotKind::SquarenessCoercivity, AxisScale::Linear, Axis::X, {0, 0.9f, 0, 1}, small,
            {"0", "0.2", "0.4", "0.6", "0.8"}},
        {"Bc 1 to 1000 mT, log", PlotKind::SquarenessCoercivity, AxisScale::Logarithmic, Axis::X, {1, 1000, 0, 1}, {},
            {"1", "10", "100", "1000"}},
        {"Brh/Bc 1 to 2.3", PlotKind::SquarenessBrh, AxisScale::Linear, Axis::X, {1, 2.3f, 0, 1}, small,
            {"1", "1.4", "1.8", "2.2"}},
        {"Mrs/Ms -0.04 to 1", PlotKind::SquarenessCoercivity, AxisScale::Linear, Axis::Y, {0, 44, -0.04f, 1}, {},
            {"0", "0.2", "0.4", "0.5", "0.6", "0.8", "0.87", "1"}},
        {"Mrs/Ms 0 to 1, small page", PlotKind::SquarenessBcr, AxisScale::Linear, Axis::Y, {0, 44, 0, 1}, small,
            {"0", "0.2", "0.5", "0.87"}},
        {"sigma HYS -0.3 to 0.45", PlotKind::Shape, AxisScale::Linear, Axis::Y, {0, 5, -0.3f, 0.45f}, small,
            {"-0.2", "0", "0.2", "0.4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiagramOptions options;
        options.axes = c.scale;
        options.ratioWindow = c.window;
        PrintLayout layout;
        layout.page = c.page;
        const std::vector<std::string> texts = printTickTexts(describeFigure(c.kind, samples, "T", options), c.axis, layout);
        EXPECT_EQ(texts, c.texts);
    }
}

} // namespace
} // namespace hysgraf
