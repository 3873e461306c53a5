#pragma once
// A plot kind's figure (figure/Figure.h) on the screen canvas, by the Day
// diagram's rules: the same window with 12-pixel margins left and bottom,
// white axes, the micro font's labels, grey error bars and white rings, the
// title from column 16 of the text grid.
//
//     const Figure figure = describeFigure(PlotKind::Shape, samples, name, options);
//     drawFigure(canvas, text, font, figure);
//
// The Day diagram itself is drawn by drawDayDiagram (plot/DayPlot.h), pixel
// for pixel as it always was. With several groups the marks of the groups
// after the first take the palette's colours in a fixed order
// (screenGroupColour), here and in the Day diagram alike.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "figure/Figure.h"

namespace hysgraf {

class Canvas;
class MicroFont;
class TextOutput;

void drawFigure(Canvas& canvas, TextOutput& text, const MicroFont& font, const Figure& figure);

// The y tick labels the screen writes left of the axis, in its margin of
// three micro-font characters, one for each label given (its major
// ticks' texts, ".05", "-.05") and empty where a tick goes without: all
// of them where each fits, else every 2nd, 5th, 10th, 20th, ... from the
// first that lets every kept one fit (-.1 0 .1 of -.1 -.05 0 .05 .1), the
// fewest left out; where no step does, the labels that fit, alone. A
// label is never cut, nor drawn over the axis.
std::vector<std::string> screenMarginLabels(std::span<const std::string> labels);
// Those of the figure's y axis.
std::vector<std::string> screenYTickLabels(const Figure& figure);

// A kind other than Day (describeFigure, its window the extent of its
// marks) as the screen draws it: padded once, by the rule of every surface
// (figure/AxisPadding.h), at each end that a mark would touch on the
// screen. A mark touches an end when its ring (2 pixels, an open ring 5)
// or its bars come within 2 pixels of the axes or the screen's right and
// bottom edges, or within 14 rows of its top (the title's text row and a
// name's height).
Figure screenFigure(const Figure& figure, const SampleSet& samples, std::string_view dataFileName,
    const DiagramOptions& options);

// The ring colour of a group's marks: the default white for group 0, then
// yellow, light cyan, light green, light red, light magenta, light blue and
// brown, over again from the ninth group.
std::int16_t screenGroupColour(std::size_t group);

} // namespace hysgraf
