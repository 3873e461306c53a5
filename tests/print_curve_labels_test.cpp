// The Dunlop curves' labels on the print figure stand by their own curves:
// on an example and on a dense diagram, linear and log, each label's box is
// nearer to its own curve than to any other and no two labels overlap;
// where two curves run too close to tell apart, their labels are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ProcessRunner.h"
#include "RecordingSurface.h"
#include "input/ByteSource.h"
#include "input/InputKind.h"
#include "input/SampleTable.h"
#include "plot/DayDiagram.h"
#include "print/LabelPlacement.h"
#include "print/PrintFigure.h"
#include "print/TextWidths.h"

namespace hysgraf {
namespace {

constexpr double curveLabelSize = 2.3;
constexpr double ascent = 0.76;

using test::RecordingSurface;

double pointToBox(PagePoint p, const PageRect& box)
{
    const double dx = std::max({box.left - p.x, 0.0, p.x - (box.left + box.width)});
    const double dy = std::max({box.top - p.y, 0.0, p.y - (box.top + box.height)});
    return std::hypot(dx, dy);
}

bool insidePlot(PagePoint p)
{
    const PageRect& a = printPlotArea;
    return p.x >= a.left && p.x <= a.left + a.width && p.y >= a.top && p.y <= a.top + a.height;
}

// How near the visible part of the curve comes to the box, measured on
// points a tenth of a mm apart along it.
double curveToBox(const DayDiagram& diagram, const DiagramCurve& curve, const PageRect& box)
{
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < curve.points.size(); ++i) {
        const PagePoint a = pagePosition(diagram, curve.points[i - 1].x, curve.points[i - 1].y);
        const PagePoint b = pagePosition(diagram, curve.points[i].x, curve.points[i].y);
        const int steps = std::clamp(static_cast<int>(std::hypot(b.x - a.x, b.y - a.y) / 0.1), 1, 20000);
        for (int k = 0; k <= steps; ++k) {
            const PagePoint p{a.x + (b.x - a.x) * k / steps, a.y + (b.y - a.y) * k / steps};
            if (insidePlot(p))
                nearest = std::min(nearest, pointToBox(p, box));
        }
    }
    return nearest;
}

// Each labelled curve's label box as drawn, or none where it was left out.
// A label that is also a legend entry ("SD+MD") is drawn twice, the
// curve's first.
std::vector<std::optional<PageRect>> curveLabelBoxes(const DayDiagram& diagram, const RecordingSurface& surface)
{
    std::vector<std::optional<PageRect>> boxes;
    for (const DiagramCurve& curve : diagram.curves) {
        if (curve.label.empty()) {
            boxes.emplace_back();
            continue;
        }
        const std::string label = printableName(curve.label);
        std::vector<const RecordingSurface::Text*> drawn;
        for (const RecordingSurface::Text& text : surface.texts)
            if (text.text == label && text.style.size == curveLabelSize)
                drawn.push_back(&text);
        const bool inLegend = std::any_of(diagram.curves.begin(), diagram.curves.end(),
            [&](const DiagramCurve& other) { return other.legendName == curve.label; });
        if (drawn.size() > (inLegend ? 1u : 0u))
            boxes.push_back(PageRect{drawn.front()->at.x, drawn.front()->at.y - ascent * curveLabelSize,
                textWidthInEms(label) * curveLabelSize, curveLabelSize});
        else
            boxes.emplace_back();
    }
    return boxes;
}

SampleSet perfilSamples()
{
    std::ifstream stream(test::sourceDirectory() / "examples" / "perfil.vsm", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    MemoryByteSource source(bytes);
    SampleTable table;
    readSamples(source, table);
    return std::move(table).finish();
}

// 120 samples at random over the curves' part of the diagram.
SampleSet denseSamples()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(1.2f, 20.0f);
    std::uniform_real_distribution<float> up(0.02f, 0.55f);
    SampleTable table;
    for (int i = 0; i < 120; ++i) {
        table.nameSample("Amostra " + std::to_string(i));
        table.addParRecord(across(random), 0.05f, 1.0f, 0.0f, up(random), 0.01f, 1.0f, 0.0f);
    }
    return std::move(table).finish();
}

TEST(PrintCurveLabelsTest, EachLabelIsNearerItsOwnCurveAndNoneOverlap)
{
    struct Case {
        const char* name;
        SampleSet samples;
        AxisScale axes;
        bool everyLabel; // whether each curve is known to have room by its end
    };
    const Case cases[] = {
        {"perfil, linear", perfilSamples(), AxisScale::Linear, true},
        {"perfil, log", perfilSamples(), AxisScale::Logarithmic, true},
        {"dense, linear", denseSamples(), AxisScale::Linear, false},
        {"dense, log", denseSamples(), AxisScale::Logarithmic, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.samples.sampleCount(), 5u);
        DiagramOptions options;
        options.mixingCurves = true;
        options.axes = c.axes;
        PrintLayout layout;
        layout.names = NameMode::All;
        const DayDiagram diagram
            = describePrintDiagram(describeDayDiagram(c.samples, "CURVAS.VSM", options), c.samples, "CURVAS.VSM", layout);
        RecordingSurface surface;
        drawPrintFigure(diagram, surface, layout);

        const std::vector<std::optional<PageRect>> boxes = curveLabelBoxes(diagram, surface);
        std::size_t drawn = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (!boxes[i]) {
                EXPECT_TRUE(!c.everyLabel || diagram.curves[i].label.empty()) << diagram.curves[i].label << " left out";
                continue;
            }
            ++drawn;
            const double own = curveToBox(diagram, diagram.curves[i], *boxes[i]);
            for (std::size_t j = 0; j < diagram.curves.size(); ++j) {
                if (j == i)
                    continue;
                EXPECT_LT(own, curveToBox(diagram, diagram.curves[j], *boxes[i]))
                    << diagram.curves[i].label << " beside curve " << j << " (" << diagram.curves[j].label << ")";
                if (j < i && boxes[j]) {
                    EXPECT_FALSE(boxesOverlap(*boxes[i], *boxes[j]))
                        << diagram.curves[i].label << " on " << diagram.curves[j].label;
                }
            }
        }
        EXPECT_GT(drawn, 0u) << "no label drawn: the case shows nothing";
    }
}

// Two labelled curves: apart, each label by its own; closer than a label's
// height along their whole length, neither label, as neither spot would
// tell which curve it names (the legend still names their kind).
TEST(PrintCurveLabelsTest, CurvesTooCloseToTellApartLoseTheirLabels)
{
    struct Case {
        const char* name;
        float gap; // Mrs/Ms between the two curves
        std::size_t labels;
    };
    const Case cases[] = {
        {"apart", 0.15f, 2},
        {"side by side", 0.004f, 0},
    };
    const SampleSet samples = SampleTable().finish();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DayDiagram diagram = describeDayDiagram(samples, "CURVAS.VSM");
        diagram.curves.push_back(
            {{{1.0f, 0.45f}, {4.9f, 0.25f}}, CurveStyle::Dashed, "A nm", "SP+SD", CurveFamily::SpSd, {}, {}});
        diagram.curves.push_back({{{1.0f, 0.45f - c.gap}, {4.9f, 0.25f - c.gap}}, CurveStyle::Dashed, "B nm", "SP+SD",
            CurveFamily::SpSd, {}, {}});
        RecordingSurface surface;
        drawPrintFigure(diagram, surface);
        const std::vector<std::optional<PageRect>> boxes = curveLabelBoxes(diagram, surface);
        EXPECT_EQ(static_cast<std::size_t>(std::count_if(boxes.begin(), boxes.end(),
                      [](const std::optional<PageRect>& box) { return box.has_value(); })),
            c.labels);
        EXPECT_TRUE(std::any_of(surface.texts.begin(), surface.texts.end(),
            [](const RecordingSurface::Text& text) { return text.text == "SP+SD"; }))
            << "the legend names them";
    }
}

} // namespace
} // namespace hysgraf
