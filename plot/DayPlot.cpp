// The Day diagram: window, frame, title and sample marks.
#include "plot/DayPlot.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "canvas/Canvas.h"
#include "canvas/TextOutput.h"
#include "common/Arithmetic.h"
#include "common/FatalError.h"
#include "font/MicroFont.h"

namespace hysgraf {
namespace {

constexpr Location windowLeftSite{0x3000, 0x0001};
constexpr Location windowBottomSite{0x3000, 0x0002};
constexpr Location lowTickXSite{0x3000, 0x0003};
constexpr Location highTickXSite{0x3000, 0x0004};
constexpr Location leftTickXSite{0x3000, 0x0005};
constexpr Location bottomTickYSite{0x3000, 0x0006};
constexpr Location centreXSite{0x3000, 0x0010};
constexpr Location centreYSite{0x3000, 0x0011};
constexpr Location nameXSite{0x3000, 0x0012};
constexpr Location nameYSite{0x3000, 0x0013};

// Colours of the diagram; -1 is the canvas's default foreground (white).
constexpr std::int16_t lineColour = -1;
constexpr float labelColour = 15.0f;
constexpr std::int16_t fieldFillColour = 8;
constexpr std::int16_t fieldBorderColour = 15;
constexpr std::int16_t errorBarColour = 7;
constexpr std::int16_t ringColour = -1;

// The reference values of a Day diagram.
constexpr float lowRemanenceRatio = 0.05f;  // below: multi-domain
constexpr float highRemanenceRatio = 0.5f;  // above: single-domain
constexpr float lowCoercivityRatio = 1.5f;  // below: single-domain
constexpr float highCoercivityRatio = 4.0f; // above: multi-domain

constexpr std::string_view titlePrefix = "Colecao ";
constexpr std::string_view titleSuffix = " - Diagrama de Day: Mrs/Ms = f(Hcr/Hc)";
constexpr int titleColumn = 16;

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

void drawFrame(Canvas& canvas, const MicroFont& font, const PlotExtents& extents)
{
    const float xMin = extents.xMin;
    const float xMax = extents.xMax;
    const float yMin = extents.yMin;
    const float yMax = extents.yMax;

    // The horizontal lines come before their labels, so that the bottom row
    // of ".05" lies over the line y = 0.05; the vertical lines come after
    // them, so that the y axis runs unbroken through the point of ".05".
    canvas.drawLine({xMin, 0.0f}, {xMax, 0.0f}, lineColour);
    canvas.drawLine({xMin, lowRemanenceRatio}, {xMax, lowRemanenceRatio}, lineColour);
    canvas.drawLine({xMin, highRemanenceRatio}, {xMax, highRemanenceRatio}, lineColour);

    // drawLabel advances the x it is handed: each call gets its own.
    float x = storeSingle(Extended(xMin) - pixelWidthToWorld(canvas, 2), lowTickXSite);
    drawLabel(canvas, font, x, lowRemanenceRatio, ".05", labelColour);
    x = storeSingle(Extended(xMin) - pixelWidthToWorld(canvas, 8), highTickXSite);
    drawLabel(canvas, font, x, highRemanenceRatio, ".5", labelColour);

    canvas.drawLine({0.0f, yMin}, {0.0f, yMax}, lineColour);
    canvas.drawLine({lowCoercivityRatio, yMin}, {lowCoercivityRatio, yMax}, lineColour);
    canvas.drawLine({highCoercivityRatio, yMin}, {highCoercivityRatio, yMax}, lineColour);

    // 8 rows below the x axis; "1.5" starts 4 columns left of its line, so
    // that its point stands on the line's column.
    const float tickY = storeSingle(Extended(yMin) + pixelHeightToWorld(canvas, 8), bottomTickYSite);
    x = storeSingle(Extended(lowCoercivityRatio) - pixelWidthToWorld(canvas, 4), leftTickXSite);
    drawLabel(canvas, font, x, tickY, "1.5", labelColour);
    x = highCoercivityRatio;
    drawLabel(canvas, font, x, tickY, "4", labelColour);

    // Last, so that every white line and label bounds the fields. The seeds
    // lie in the single-domain, pseudo-single-domain and multi-domain fields.
    canvas.fillRegion({1.0f, 0.6f}, fieldFillColour, fieldBorderColour);
    canvas.fillRegion({2.0f, 0.4f}, fieldFillColour, fieldBorderColour);
    canvas.fillRegion({5.0f, 0.04f}, fieldFillColour, fieldBorderColour);
}

void drawTitle(TextOutput& text, std::string_view dataFileName)
{
    text.tabToColumn(titleColumn);
    text.printText("", LineEnd::None);
    text.printText(titlePrefix, LineEnd::None);
    text.printText(dataFileName, LineEnd::None);
    text.printText(titleSuffix, LineEnd::NewLine);
}

void drawSampleMarks(Canvas& canvas, const MicroFont& font, const SampleSet& table)
{
    // The window is fixed from here on, so the pixel measures are too.
    const float ringRadius = pixelWidthToWorld(canvas, 2);
    const float nameRaise = pixelHeightToWorld(canvas, 4);
    const std::size_t count = table.sampleCount();
    for (std::size_t index = 0; index < count; ++index) {
        const SampleEntry sample = table.entry(index);
        const float xLow = sample.xLow();
        const float xHigh = sample.xHigh();
        const float yLow = sample.yLow();
        const float yHigh = sample.yHigh();
        const float xMid = storeSingle((Extended(xLow) + xHigh) / 2, centreXSite);
        const float yMid = storeSingle((Extended(yLow) + yHigh) / 2, centreYSite);

        canvas.drawLine({xLow, yMid}, {xHigh, yMid}, errorBarColour);
        canvas.drawLine({xMid, yLow}, {xMid, yHigh}, errorBarColour);
        canvas.drawCircle({xMid, yMid}, ringRadius, ringColour);

        // The name starts on the centre's column, 4 rows above the centre.
        float nameX = storeSingle(Extended(xLow) / 2 + Extended(xHigh) / 2, nameXSite);
        const float nameY = storeSingle(Extended(yLow) / 2 + (Extended(yHigh) / 2 - nameRaise), nameYSite);
        drawLabel(canvas, font, nameX, nameY, sample.sampleName, labelColour);
    }
}

void drawDayDiagram(Canvas& canvas, TextOutput& text, const MicroFont& font,
    const SampleSet& table, std::string_view dataFileName)
{
    const PlotExtents& extents = table.extents();
    setPlotWindow(canvas, extents);
    drawFrame(canvas, font, extents);
    drawTitle(text, dataFileName);
    drawSampleMarks(canvas, font, table);
}

} // namespace hysgraf
