#pragma once
// The Day diagram on the screen canvas: the description of plot/DayDiagram.h
// as calls on the canvas, with the screen's exact pixel rules.
//
// The steps run in this order over a canvas in the graphics mode, each over
// what came before:
//
//     const DayDiagram diagram = describeDayDiagram(samples, dataFileName);
//     setPlotWindow(canvas, diagram.window);       // 12-pixel margins left and bottom
//     drawFrame(canvas, font, diagram);            // axes, reference lines, ticks, fields
//     drawTitle(text, dataFileName);               // "Colecao NAME - Diagrama de Day: ..."
//     drawSampleMarks(canvas, font, diagram);      // bars, ring and name per sample
//
// drawDayDiagram runs all four. The screen places its tick labels, the
// sample names and the ring by fixed pixel measures of its own
// (pixelWidthToWorld, pixelHeightToWorld); everything else comes from the
// description. Every coordinate is formed in extended precision from
// single-precision operands and rounded once.

#include <string_view>

#include "input/SampleTable.h"
#include "plot/DayDiagram.h"

namespace hysgraf {

class Canvas;
class MicroFont;
class TextOutput;

void setPlotWindow(Canvas& canvas, const PlotExtents& window);
void drawFrame(Canvas& canvas, const MicroFont& font, const DayDiagram& diagram);
void drawTitle(TextOutput& text, std::string_view dataFileName);
void drawSampleMarks(Canvas& canvas, const MicroFont& font, const DayDiagram& diagram);

void drawDayDiagram(Canvas& canvas, TextOutput& text, const MicroFont& font, const DayDiagram& diagram);
// Describes the plain diagram of the samples and draws it.
void drawDayDiagram(Canvas& canvas, TextOutput& text, const MicroFont& font,
    const SampleSet& table, std::string_view dataFileName);

} // namespace hysgraf
