// The Day diagram on the screen canvas: window, frame, title and sample marks.
#include "plot/DayPlot.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "canvas/Canvas.h"
#include "canvas/TextOutput.h"
#include "common/Arithmetic.h"
#include "common/FatalError.h"
#include "font/MicroFont.h"
#include "plot/FigurePlot.h"
#include "plot/ScreenOverlays.h"

namespace hysgraf {
namespace {

constexpr Location windowLeftSite{0x3000, 0x0001};
constexpr Location windowBottomSite{0x3000, 0x0002};
constexpr Location lowTickXSite{0x3000, 0x0003};
constexpr Location highTickXSite{0x3000, 0x0004};
constexpr Location leftTickXSite{0x3000, 0x0005};
constexpr Location bottomTickYSite{0x3000, 0x0006};
constexpr Location nameXSite{0x3000, 0x0012};
constexpr Location nameYSite{0x3000, 0x0013};

// Colours of the diagram; -1 is the canvas's default foreground (white).
constexpr std::int16_t lineColour = -1;
constexpr float labelColour = 15.0f;
constexpr std::int16_t fieldFillColour = 8;
constexpr std::int16_t fieldBorderColour = 15;
constexpr std::int16_t errorBarColour = 7;
constexpr std::int16_t ringColour = -1;

constexpr int titleColumn = 16;

// Where the screen puts each reference line's tick label, in pixels, in the
// order of DayDiagram::referenceLines: ".05" and ".5" on their lines' rows,
// 2 and 8 columns left of the y axis (".05" runs over the axis); "1.5" and
// "4" 8 rows below the x axis, "1.5" 4 columns left of its line so that its
// point stands on the line's column.
constexpr float tickLabelLeft[4] = {2, 8, 4, 0};
constexpr float tickLabelDrop = 8;

} // namespace

void setPlotWindow(Canvas& canvas, const PlotExtents& extents)
{
    // 12 of 640 columns and 12 of 480 rows of margin, left and bottom, for
    // the tick labels; none right or at the top.
    const float windowLeft = storeSingle(
        Extended(extents.xMin) - ((Extended(extents.xMax) - extents.xMin) * 12) / 640, windowLeftSite);
    const float windowBottom = storeSingle(
        Extended(extents.yMin) - ((Extended(extents.yMax) - extents.yMin) * 12) / 480, windowBottomSite);
    canvas.setWorldWindow(windowLeft, windowBottom, extents.xMax, extents.yMax, YDirection::Up);
}

void drawFrame(Canvas& canvas, const MicroFont& font, const DayDiagram& diagram)
{
    const float xMin = diagram.window.xMin;
    const float xMax = diagram.window.xMax;
    const float yMin = diagram.window.yMin;
    const float yMax = diagram.window.yMax;
    const auto& lines = diagram.referenceLines;

    // The horizontal lines come before their labels, so that the bottom row
    // of ".05" lies over the line y = 0.05; the vertical lines come after
    // them, so that the y axis runs unbroken through the point of ".05".
    canvas.drawLine({xMin, yMin}, {xMax, yMin}, lineColour);
    for (int i : {0, 1})
        canvas.drawLine({xMin, lines[i].position}, {xMax, lines[i].position}, lineColour);

    // drawLabel advances the x it is handed: each call gets its own.
    for (int i : {0, 1}) {
        float x = storeSingle(Extended(xMin) - pixelWidthToWorld(canvas, tickLabelLeft[i]),
            i == 0 ? lowTickXSite : highTickXSite);
        drawLabel(canvas, font, x, lines[i].position, lines[i].screenLabel, labelColour);
    }

    canvas.drawLine({xMin, yMin}, {xMin, yMax}, lineColour);
    for (int i : {2, 3})
        canvas.drawLine({lines[i].position, yMin}, {lines[i].position, yMax}, lineColour);

    const float tickY = storeSingle(Extended(yMin) + pixelHeightToWorld(canvas, tickLabelDrop), bottomTickYSite);
    for (int i : {2, 3}) {
        float x = tickLabelLeft[i] == 0
            ? lines[i].position
            : storeSingle(Extended(lines[i].position) - pixelWidthToWorld(canvas, tickLabelLeft[i]), leftTickXSite);
        drawLabel(canvas, font, x, tickY, lines[i].screenLabel, labelColour);
    }

    if (diagram.options.axes == AxisScale::Logarithmic)
        drawDecadeLabels(canvas, font, diagram);

    // Last, so that every white line and label bounds the fields.
    for (const DiagramField& field : diagram.fields)
        canvas.fillRegion({field.seed.x, field.seed.y}, fieldFillColour, fieldBorderColour);
}

void drawTitle(TextOutput& text, std::string_view dataFileName)
{
    text.tabToColumn(titleColumn);
    text.printText("", LineEnd::None);
    text.printText(DiagramTitle::prefix, LineEnd::None);
    text.printText(dataFileName, LineEnd::None);
    text.printText(DiagramTitle::suffix, LineEnd::NewLine);
}

void drawSampleMarks(Canvas& canvas, const MicroFont& font, const DayDiagram& diagram)
{
    // The window is fixed from here on, so the pixel measures are too.
    const float ringRadius = pixelWidthToWorld(canvas, 2);
    const float openRingRadius = pixelWidthToWorld(canvas, 5);
    const float nameRaise = pixelHeightToWorld(canvas, 4);
    const std::size_t count = diagram.sampleCount();
    for (std::size_t index = 0; index < count; ++index) {
        const SampleMark mark = diagram.sample(index);
        canvas.drawLine({mark.xLow, mark.yMid}, {mark.xHigh, mark.yMid}, errorBarColour);
        canvas.drawLine({mark.xMid, mark.yLow}, {mark.xMid, mark.yHigh}, errorBarColour);
        // Group 0, every sample of a single input, keeps the plain ring.
        const std::int16_t ring = mark.group == 0 ? ringColour : screenGroupColour(mark.group);
        canvas.drawCircle({mark.xMid, mark.yMid}, ringRadius, ring);
        if (mark.openRing)
            canvas.drawCircle({mark.xMid, mark.yMid}, openRingRadius, ring);

        // The name starts on the centre's column, 4 rows above the centre.
        // On log axes the centre is not the middle of the bounds.
        float nameX = 0.0f;
        float nameY = 0.0f;
        if (diagram.options.axes == AxisScale::Linear) {
            nameX = storeSingle(Extended(mark.xLow) / 2 + Extended(mark.xHigh) / 2, nameXSite);
            nameY = storeSingle(Extended(mark.yLow) / 2 + (Extended(mark.yHigh) / 2 - nameRaise), nameYSite);
        } else {
            nameX = mark.xMid;
            nameY = storeSingle(Extended(mark.yMid) - nameRaise, nameYSite);
        }
        drawLabel(canvas, font, nameX, nameY, mark.name, labelColour);
    }
}

void drawDayDiagram(Canvas& canvas, TextOutput& text, const MicroFont& font, const DayDiagram& diagram)
{
    setPlotWindow(canvas, diagram.window);
    drawFrame(canvas, font, diagram);
    drawTitle(text, diagram.title.dataFileName);
    if (!diagram.curves.empty())
        drawMixingCurves(canvas, font, diagram);
    drawSampleMarks(canvas, font, diagram);
}

void drawDayDiagram(Canvas& canvas, TextOutput& text, const MicroFont& font,
    const SampleSet& table, std::string_view dataFileName)
{
    drawDayDiagram(canvas, text, font, describeDayDiagram(table, dataFileName));
}

} // namespace hysgraf
