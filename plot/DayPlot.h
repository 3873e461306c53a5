#pragma once
// The Day diagram: Mrs/Ms against Hcr/Hc, as calls on the canvas.
//
// The steps run in this order over a canvas in the graphics mode, each over
// what came before:
//
//     setPlotWindow(canvas, table.extents());       // 12-pixel margins left and bottom
//     drawFrame(canvas, font, table.extents());     // axes, reference lines, ticks, fields
//     drawTitle(text, dataFileName);                // "Colecao NAME - Diagrama de Day: ..."
//     drawSampleMarks(canvas, font, table);         // bars, ring and name per sample
//
// drawDayDiagram runs all four. Every coordinate is formed in extended
// precision from single-precision operands and rounded once.

#include <string_view>

#include "input/SampleTable.h"

namespace hysgraf {

class Canvas;
class MicroFont;
class TextOutput;

void setPlotWindow(Canvas& canvas, const PlotExtents& extents);
void drawFrame(Canvas& canvas, const MicroFont& font, const PlotExtents& extents);
void drawTitle(TextOutput& text, std::string_view dataFileName);
void drawSampleMarks(Canvas& canvas, const MicroFont& font, const SampleSet& table);

void drawDayDiagram(Canvas& canvas, TextOutput& text, const MicroFont& font,
    const SampleSet& table, std::string_view dataFileName);

} // namespace hysgraf
