// The print figure keeps its texts off its lines and marks: the label
// placer's lines against a plain count of every line, the fields' names
// moved off the rings, and on a dense Day diagram with Dunlop's curves no
// field name on a ring and no sample's name across a curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "RecordingSurface.h"
#include "figure/Figure.h"
#include "input/SampleTable.h"
#include "plot/DayDiagram.h"
#include "print/LabelPlacement.h"
#include "print/PrintFigure.h"
#include "print/TextWidths.h"

namespace hysgraf {
namespace {

constexpr double fieldNameSize = 3.2;
constexpr double nameSize = 2.3;
constexpr double ascent = 0.76;
// A ring's reach: its radius and half its stroke.
constexpr double ringReach = 0.825;

// A line of each kind through one box, and one along its edge; which of
// them keep the box from being free under each rule.
TEST(LabelLinesTest, WhichLinesAFreeBoxKeepsClearOf)
{
    struct Case {
        const char* what;
        PageSegment line;
        LineKind kind;
        LinesKept kept;
        bool free;
    };
    const PageRect box{40, 40, 10, 3};
    const PageSegment across{{30, 41}, {60, 42}};
    const PageSegment alongTheTop{{30, 40}, {60, 40}};
    const PageSegment diagonalFromFarOff{{-5000, -5000}, {5000, 5000}}; // through (41, 41)
    const Case cases[] = {
        {"a curve, all kept", across, LineKind::Curve, LinesKept::All, false},
        {"a curve, curves kept", across, LineKind::Curve, LinesKept::Curves, false},
        {"a curve, none kept", across, LineKind::Curve, LinesKept::None, true},
        {"a guide, all kept", across, LineKind::Guide, LinesKept::All, false},
        {"a guide, curves kept", across, LineKind::Guide, LinesKept::Curves, true},
        {"along the top edge", alongTheTop, LineKind::Curve, LinesKept::All, true},
        {"from far off the page", diagonalFromFarOff, LineKind::Curve, LinesKept::All, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabelPlacer placer({0, 0, 100, 100});
        placer.addLine(c.line.from, c.line.to, c.kind);
        EXPECT_EQ(placer.isFree(box, c.kept), c.free);
        EXPECT_EQ(placer.countMet(box, c.kept), c.free ? 0u : 1u);
    }
}

// Random lines, long and short, slanting and straight, some reaching off
// the area, and random boxes: the placer's grid finds exactly the lines a
// plain look at every one of them finds, and a name placed among them
// crosses none.
TEST(LabelLinesTest, TheGridFindsEveryLineABoxMeets)
{
    const PageRect area{20, 13, 134, 90};
    std::mt19937 random(11);
    std::uniform_real_distribution<double> across(area.left - 20, area.left + area.width + 20);
    std::uniform_real_distribution<double> down(area.top - 20, area.top + area.height + 20);
    std::uniform_real_distribution<double> step(-6, 6);
    std::uniform_real_distribution<double> size(0.5, 15);
    LabelPlacer placer(area);
    std::vector<PageSegment> lines;
    for (int i = 0; i < 400; ++i) {
        const PagePoint from{across(random), down(random)};
        PagePoint to;
        switch (i % 4) {
        case 0: to = {across(random), down(random)}; break; // long
        case 1: to = {from.x + step(random), from.y + step(random)}; break;
        case 2: to = {from.x + step(random) * 10, from.y}; break; // level
        default: to = {from.x, from.y + step(random) * 10}; break; // upright
        }
        lines.push_back({from, to});
        placer.addLine(from, to, LineKind::Curve);
    }
    std::size_t faults = 0;
    std::size_t met = 0;
    // Boxes inside the area, where every line counts.
    std::uniform_real_distribution<double> left(area.left, area.left + area.width - 15);
    std::uniform_real_distribution<double> top(area.top, area.top + area.height - 5);
    for (int i = 0; i < 3000 && faults < 5; ++i) {
        const PageRect box{left(random), top(random), size(random), size(random) / 3};
        const std::size_t expected = static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(),
            [&](const PageSegment& line) { return segmentMeetsBox(line.from, line.to, box); }));
        met += expected > 0 ? 1 : 0;
        if (placer.countMet(box) != expected)
            ++faults, ADD_FAILURE() << "box at " << box.left << ", " << box.top << ": " << placer.countMet(box)
                                    << " lines, not " << expected;
        if (expected > 0 && placer.countMet(box, LinesKept::All, 1) != 1)
            ++faults, ADD_FAILURE() << "the count does not stop at its limit";
    }
    EXPECT_GT(met, 100u) << "too few boxes meet a line to tell anything";
    for (int i = 0; i < 300; ++i) {
        const PagePoint anchor{across(random), down(random)};
        const std::optional<LabelSpot> spot = placer.place({anchor, 1.0, size(random), 2.3});
        if (!spot)
            continue;
        for (const PageSegment& line : lines)
            if (segmentMeetsBox(line.from, line.to, spot->box))
                ++faults, ADD_FAILURE() << "a name at " << spot->box.left << ", " << spot->box.top << " crosses a line";
    }
    EXPECT_EQ(faults, 0u);
}

using test::RecordingSurface;

// A field's name as drawn: centred on its x.
PageRect fieldNameBox(const RecordingSurface::Text& text)
{
    const double width = textWidthInEms(text.text) * fieldNameSize;
    return {text.at.x - width / 2, text.at.y - ascent * fieldNameSize, width, fieldNameSize};
}

PageRect nameBox(const RecordingSurface::Text& text)
{
    return {text.at.x, text.at.y - ascent * nameSize, textWidthInEms(text.text) * nameSize, nameSize};
}

PageRect ringBox(PagePoint centre)
{
    return {centre.x - ringReach, centre.y - ringReach, 2 * ringReach, 2 * ringReach};
}

// A field's area on the page, cut to the window.
PageRect fieldOnPage(const DayDiagram& diagram, const DiagramField& field)
{
    const PlotExtents& w = diagram.window;
    const PagePoint topLeft = pagePosition(diagram, std::max(field.area.left, w.xMin), std::min(field.area.top, w.yMax));
    const PagePoint bottomRight
        = pagePosition(diagram, std::min(field.area.right, w.xMax), std::max(field.area.bottom, w.yMin));
    return {topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
}

bool within(const PageRect& box, const PageRect& area)
{
    constexpr double slack = 1e-9;
    return box.left >= area.left - slack && box.top >= area.top - slack
        && box.left + box.width <= area.left + area.width + slack && box.top + box.height <= area.top + area.height + slack;
}

void addSample(SampleTable& table, std::string_view name, float x, float dx, float y, float dy)
{
    table.nameSample(name);
    table.addParRecord(x, dx, 1.0f, 0.0f, y, dy, 1.0f, 0.0f);
}

// "PSD" stands where it always stood while nothing is there; a ring on
// that place, or a window that leaves the place out but shows the field,
// puts it elsewhere inside its field, off every ring. A name right under
// a reference line goes where it does not cross it.
TEST(PrintFieldNamesTest, AFieldsNameMovesOffARingAndStaysInItsField)
{
    struct Case {
        const char* what;
        DiagramPoint sample; // ratios
        std::optional<AxisRange> xRange;
        bool atItsOwnPlace;
    };
    // The PSD field's own place: half across it, 0.9 of the way up (Hcr/Hc
    // 2.75, Mrs/Ms 0.455).
    const Case cases[] = {
        {"nothing near", {6.0f, 0.3f}, std::nullopt, true},
        {"a ring on its place", {2.75f, 0.455f}, std::nullopt, false},
        {"its place left of the window", {6.0f, 0.2f}, AxisRange{3, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleTable table;
        addSample(table, "Amostra", c.sample.x, 0.0f, c.sample.y, 0.0f);
        addSample(table, "Rente", 3.5f, 0.0f, 0.49f, 0.0f); // just under Mrs/Ms = 0.5
        const SampleSet samples = std::move(table).finish();
        PrintLayout layout;
        layout.names = NameMode::All;
        layout.xRange = c.xRange;
        const DayDiagram diagram = describePrintDiagram(describeDayDiagram(samples, "CAMPOS.VSM"), samples, "CAMPOS.VSM", layout);
        RecordingSurface surface;
        drawPrintFigure(diagram, surface, layout);

        const DiagramField& field = diagram.fields[1];
        ASSERT_EQ(field.name, "PSD");
        const RecordingSurface::Text* psd = surface.find("PSD", fieldNameSize);
        ASSERT_NE(psd, nullptr);
        const PagePoint own = pagePosition(diagram, field.labelAt.x, field.labelAt.y);
        EXPECT_EQ(psd->at.x == own.x, c.atItsOwnPlace) << psd->at.x << " against " << own.x;
        const PageRect box = fieldNameBox(*psd);
        if (!c.atItsOwnPlace) {
            EXPECT_TRUE(within(box, fieldOnPage(diagram, field)));
        }
        for (std::size_t i = 0; i < diagram.sampleCount(); ++i) {
            const SampleMark mark = diagram.sample(i);
            EXPECT_FALSE(boxesOverlap(box, ringBox(pagePosition(diagram, mark.xMid, mark.yMid)))) << mark.name;
        }

        const RecordingSurface::Text* close = surface.find("Rente", nameSize);
        ASSERT_NE(close, nullptr);
        const double line = pagePosition(diagram, 0.0f, diagram.toWorldY(0.5f)).y;
        const PageRect closeBox = nameBox(*close);
        EXPECT_FALSE(closeBox.top < line && line < closeBox.top + closeBox.height) << "across Mrs/Ms = 0.5";
    }
}

// The squareness-coercivity plot's "SD uniaxial" stands above the right
// end of its line while nothing is there; a ring there slides it along the
// line to where it covers none.
TEST(PrintFieldNamesTest, AGuidesLabelSlidesOffARing)
{
    struct Case {
        const char* what;
        float lastSquareness; // of the sample with the highest Bc
        bool atItsOwnPlace;
    };
    const Case cases[] = {
        {"nothing near", 0.3f, true},
        {"a ring above the line's end", 0.52f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleTable table;
        for (int i = 0; i < 12; ++i) {
            const float hc = 5.0f + 5.0f * static_cast<float>(i);
            table.nameSample("S" + std::to_string(i));
            table.addParRecord(2.5f * hc, 0.5f, hc, 0.5f, i == 11 ? c.lastSquareness : 0.2f, 0.01f, 1.0f, 0.0f);
        }
        const SampleSet samples = std::move(table).finish();
        const Figure figure = describeFigure(PlotKind::SquarenessCoercivity, samples, "GUIA");
        RecordingSurface surface;
        drawPrintFigure(figure, surface);
        const RecordingSurface::Text* label = surface.find("SD uniaxial", nameSize);
        ASSERT_NE(label, nullptr);
        const double line = pagePosition(figure, figure.window.xMin, 0.5f).y;
        const PagePoint own{printPlotArea.left + printPlotArea.width - 1.0, line - 0.8};
        EXPECT_EQ(label->at.x == own.x && label->at.y == own.y, c.atItsOwnPlace) << label->at.x << ", " << label->at.y;
        const double width = textWidthInEms(label->text) * nameSize;
        const PageRect box{label->at.x - width, label->at.y - ascent * nameSize, width, nameSize};
        for (std::size_t i = 0; i < figure.markCount(); ++i) {
            const DataMark mark = figure.mark(i);
            EXPECT_FALSE(boxesOverlap(box, ringBox(pagePosition(figure, mark.xMid, mark.yMid)))) << mark.name;
        }
        EXPECT_FALSE(box.top < line && line < box.top + box.height) << "across its line";
    }
}

// Three hundred samples at random over a Day diagram with Dunlop's curves,
// linear and log, every name asked for: no field's name covers a ring, and none that was
// moved leaves its field; no sample's name crosses a curve; and the
// fixture is dense enough that some field's name had to move.
TEST(PrintFieldNamesTest, OnADenseDiagramNoFieldNameOnARingNoNameAcrossACurve)
{
    for (const AxisScale axes : {AxisScale::Linear, AxisScale::Logarithmic}) {
        SCOPED_TRACE(axes == AxisScale::Linear ? "linear" : "log");
        std::mt19937 random(3);
        std::uniform_real_distribution<float> across(1.1f, 9.0f);
        std::uniform_real_distribution<float> up(0.01f, 0.7f);
        SampleTable table;
        for (int i = 0; i < 300; ++i)
            addSample(table, "Amostra " + std::to_string(i), across(random), 0.05f, up(random), 0.01f);
        const SampleSet samples = std::move(table).finish();
        DiagramOptions options;
        options.mixingCurves = true;
        options.axes = axes;
        PrintLayout layout;
        layout.names = NameMode::All;
        const DayDiagram diagram
            = describePrintDiagram(describeDayDiagram(samples, "DENSO.VSM", options), samples, "DENSO.VSM", layout);
        ASSERT_FALSE(diagram.curves.empty());
        RecordingSurface surface;
        const PrintOutcome outcome = drawPrintFigure(diagram, surface, layout);

        std::vector<PagePoint> centres;
        for (std::size_t i = 0; i < diagram.sampleCount(); ++i) {
            const SampleMark mark = diagram.sample(i);
            centres.push_back(pagePosition(diagram, mark.xMid, mark.yMid));
        }
        std::size_t moved = 0;
        for (const DiagramField& field : diagram.fields) {
            SCOPED_TRACE(field.name);
            const RecordingSurface::Text* text = surface.find(field.name, fieldNameSize);
            ASSERT_NE(text, nullptr);
            const PageRect box = fieldNameBox(*text);
            for (const PagePoint& centre : centres)
                EXPECT_FALSE(boxesOverlap(box, ringBox(centre))) << "a ring at " << centre.x << ", " << centre.y;
            if (text->at.x != pagePosition(diagram, field.labelAt.x, field.labelAt.y).x) {
                ++moved;
                EXPECT_TRUE(within(box, fieldOnPage(diagram, field)));
            }
        }
        EXPECT_GT(moved, 0u) << "no field's name had to move: the fixture shows nothing";

        std::size_t names = 0;
        std::size_t faults = 0;
        for (const RecordingSurface::Text& text : surface.texts) {
            if (text.style.size != nameSize || text.text.rfind("Amostra ", 0) != 0)
                continue;
            ++names;
            const PageRect box = nameBox(text);
            for (const PageSegment& segment : surface.polylineSegments())
                if (faults < 5 && segmentMeetsBox(segment.from, segment.to, box))
                    ++faults, ADD_FAILURE() << text.text << " crosses a curve";
        }
        EXPECT_EQ(names, outcome.names - outcome.namesLeftOut);
        EXPECT_GT(names, 10u) << "too few names to tell anything";
    }
}

} // namespace
} // namespace hysgraf
