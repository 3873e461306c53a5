// --curves and --log on the screen canvas: pixels that the formulas fix,
// with the window mapping worked out here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "canvas/Canvas.h"
#include "canvas/CanvasText.h"
#include "canvas/TextOutput.h"
#include "font/MicroFont.h"
#include "input/SampleTable.h"
#include "plot/DayDiagram.h"
#include "plot/DayPlot.h"
#include "plot/MixingCurves.h"
#include "plot/ScreenOverlays.h"

namespace hysgraf {
namespace {

// The screen's mapping of a world window with 12-pixel margins, left and
// bottom: xMin on column 12, xMax on 639, yMax on row 0, yMin on row 467.
struct ScreenMapping {
    long double xMin, xMax, yMin, yMax;

    int column(long double x) const
    {
        const long double left = xMin - ((xMax - xMin) * 12) / 640;
        return int(std::nearbyint((x - float(left)) * (639.0L / (xMax - float(left)))));
    }
    int row(long double y) const
    {
        const long double bottom = yMin - ((yMax - yMin) * 12) / 480;
        return int(std::nearbyint((yMax - y) * (479.0L / (yMax - float(bottom)))));
    }
};

class ScreenOverlaysTest : public ::testing::Test {
protected:
    void addSample(std::string_view name, float x, float dx, float y, float dy)
    {
        table.nameSample(name);
        table.addParRecord(x, dx, 1.0f, 0.0f, y, dy, 1.0f, 0.0f);
    }

    DayDiagram draw(DiagramOptions options)
    {
        samples.emplace(std::move(table).finish());
        canvas.setGraphicsMode();
        canvas.setWorldWindow(0.0f, 0.0f, 639.0f, 479.0f, YDirection::Up);
        font.build();
        GridTextOutput text(canvas);
        DayDiagram diagram = describeDayDiagram(*samples, "DADOS.VSM", options);
        drawDayDiagram(canvas, text, font, diagram);
        return diagram;
    }

    // Whether a pixel of the colour lies within one pixel of (column, row).
    bool nearby(int column, int row, int colour) const
    {
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc)
                if (canvas.pixel(column + dc, row + dr) == colour)
                    return true;
        return false;
    }

    SampleTable table;
    std::optional<SampleSet> samples;
    Canvas canvas;
    MicroFont font;
};

// The micro font's "1", as toText shows it in colour c.
std::string glyphOne(char c)
{
    const std::string dot(1, '.'), ink(1, c);
    return dot + ink + dot + "\n" + ink + ink + dot + "\n" + dot + ink + dot + "\n" + dot + ink + dot + "\n" + ink
        + ink + ink + "\n";
}

// Dunlop's SP susceptibility mu0 V Ms^2 / (3 k T), worked out for 10 nm.
constexpr double chi10 = 12.0987;
double spX(double fSd) { return 1.25 * (fSd * 3 + (1 - fSd) * chi10) / (fSd * 3); }

TEST_F(ScreenOverlaysTest, CurvesOnThePlainDiagram)
{
    const DayDiagram diagram = draw({AxisScale::Linear, true, {}});
    const ScreenMapping screen{0.0L, 5.0L, 0.0L, 0.66000003L};
    ASSERT_EQ(diagram.curves.size(), 6u);

    // All curves start at the SD point (1.25, 0.5); the envelope, drawn
    // last, is on top there.
    EXPECT_EQ(canvas.pixel(screen.column(1.25L), screen.row(0.5L)), curveColour(CurveFamily::SpEnvelope));

    // The SD+MD marks: 3 by 3 yellow squares on the mixtures of 80 % to 2 % SD.
    for (const double f : {0.8, 0.6, 0.4, 0.2, 0.1, 0.05, 0.02}) {
        const double hc = (f * 0.6 * 400 + (1 - f) * 0.209 * 43) / (f * 0.6 + (1 - f) * 0.209);
        const double hcr = (f * 0.48 * 500 + (1 - f) * 0.039 * 230) / (f * 0.48 + (1 - f) * 0.039);
        const int column = screen.column(hcr / hc);
        const int row = screen.row(f * 0.5 + (1 - f) * 0.019);
        EXPECT_EQ(toText(canvas, column - 1, row - 1, column + 1, row + 1), "eee\neee\neee\n") << "f = " << f;
    }

    // The 10 nm curve through its inner points, and to the right edge,
    // which it meets at fSD = chi / (9 + chi).
    // (It crosses the envelope, drawn after it, near fSD = 0.8.)
    for (const double fSd : {0.9, 0.7, 0.6}) {
        EXPECT_TRUE(nearby(screen.column(spX(fSd)), screen.row(0.5 * fSd), curveColour(CurveFamily::SpSd)))
            << "fSD " << fSd;
    }
    const int endRow = screen.row(0.5 * chi10 / (9 + chi10));
    EXPECT_EQ(canvas.pixel(639, endRow), curveColour(CurveFamily::SpSd));
    // Its label cannot go right of the end: it stands left and below, 2
    // pixels clear of it, "10 NM" from column 639 - 2 - 19 = 618.
    EXPECT_EQ(toText(canvas, 618, endRow + 3, 620, endRow + 7), glyphOne('b'));

    // No segment is longer than 4 pixels.
    for (const DiagramCurve& curve : diagram.curves) {
        for (std::size_t i = 1; i < curve.points.size(); ++i) {
            const int dc = canvas.worldToPixelX(curve.points[i].x) - canvas.worldToPixelX(curve.points[i - 1].x);
            const int dr = canvas.worldToPixelY(curve.points[i].y) - canvas.worldToPixelY(curve.points[i - 1].y);
            ASSERT_LE(dc * dc + dr * dr, 16) << curve.legendName << " " << curve.label << " point " << i;
        }
    }
}

TEST_F(ScreenOverlaysTest, SamplesLinesAndLabelsOnLogAxes)
{
    addSample("A", 10.0f, 1.0f, 0.1f, 0.04f);  // bars 9..11 and 0.06..0.14
    addSample("B", 2.0f, 0.1f, 0.01f, 0.02f);  // its lower Mrs/Ms bound is 0
    draw({AxisScale::Logarithmic, false, {}});
    const ScreenMapping screen{0.0L, 2.0L, std::log10(0.005f), 0.0L};
    const auto column = [&](double ratio) { return screen.column(std::log10(ratio)); };
    const auto row = [&](double ratio) { return screen.row(std::log10(ratio)); };

    // Sample A: the bars' ends and the ring around the centre (10, 0.1).
    const int c = column(10), r = row(0.1);
    EXPECT_EQ(c, 325);
    EXPECT_EQ(canvas.pixel(c, r), 7) << "the centre keeps the bars' grey";
    for (const auto& [dc, dr] : {std::pair{2, 0}, {-2, 0}, {0, 2}, {0, -2}})
        EXPECT_EQ(canvas.pixel(c + dc, r + dr), 15) << "ring pixel " << dc << ", " << dr;
    EXPECT_EQ(canvas.pixel(column(9), r), 7);
    EXPECT_EQ(canvas.pixel(column(9) - 1, r), 0);
    EXPECT_EQ(canvas.pixel(column(11), r), 7);
    EXPECT_EQ(canvas.pixel(column(11) + 1, r), 0);
    EXPECT_EQ(canvas.pixel(c, row(0.14)), 7);
    EXPECT_EQ(canvas.pixel(c, row(0.14) - 1), 0);
    EXPECT_EQ(canvas.pixel(c, row(0.06)), 7);
    EXPECT_EQ(canvas.pixel(c, row(0.06) + 1), 0);
    // Its name starts on the centre's column, 4 rows above the centre.
    EXPECT_EQ(toText(canvas, c, r - 8, c + 2, r - 4), ".#.\n#.#\n###\n#.#\n#.#\n");

    // Sample B: the lower bound 0 lies on the x axis, row 467.
    EXPECT_EQ(canvas.pixel(column(2), 467), 7);
    EXPECT_EQ(canvas.pixel(column(2), 468), 0);

    // The reference lines and the fields, in log10 units.
    EXPECT_EQ(canvas.pixel(column(1.5), 300), 15);
    EXPECT_EQ(canvas.pixel(column(4), 300), 15);
    EXPECT_EQ(canvas.pixel(100, row(0.05)), 15);
    EXPECT_EQ(canvas.pixel(100, row(0.5)), 15);
    EXPECT_EQ(canvas.pixel(column(1.2), row(0.7)), 8) << "SD";
    EXPECT_EQ(canvas.pixel(column(2.5), row(0.2)), 8) << "PSD";
    EXPECT_EQ(canvas.pixel(column(20), row(0.02)), 8) << "MD";
    EXPECT_EQ(canvas.pixel(column(20), row(0.2)), 0);

    // Decade labels: "10" centred under x = 10, from column 325 - 3; ".01"
    // and ".1" on their rows left of the y axis, as ".05" and ".5" stand.
    EXPECT_EQ(toText(canvas, 322, 471, 324, 475), glyphOne('#'));
    EXPECT_EQ(toText(canvas, 18, row(0.01) - 4, 20, row(0.01)), glyphOne('#')) << "\".01\" from column 10";
    EXPECT_EQ(toText(canvas, 8, row(0.1) - 4, 10, row(0.1)), glyphOne('#')) << "\".1\" from column 4";
    // "100" at the right edge is moved left to fit: it ends on column 639.
    EXPECT_EQ(toText(canvas, 629, 471, 631, 475), glyphOne('#'));
}

} // namespace
} // namespace hysgraf
