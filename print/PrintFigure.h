#pragma once
// The print figure: the Day diagram laid out for paper, on any PrintSurface.
//
//     const DayDiagram diagram = describeDayDiagram(samples, "AMOSTRAS.VSM");
//     SvgSurface svg(sink, printPageSize);
//     drawPrintFigure(diagram, svg);      // the whole page, then svg.finish()
//
// A page of 160 x 120 mm on white: the title line above the plot; the plot
// area framed in black, with the fields in light grey and their names
// inside them, the reference lines, tick marks and values at round steps
// and at the four reference values, the axis titles "Hcr/Hc" and "Mrs/Ms";
// any curves; then every sample in file order: its error bars with small
// end caps, a ring, and its name in DejaVu Sans above the ring, starting by
// its centre as on the screen (just right of the ring, clear of the bar),
// moved left or below where it would leave the plot area. A sample whose centre lies outside the window shows no name.
// The plot area is the diagram's window, stretched to the page; everything
// that lies in it is placed by the description alone.

#include "plot/DayDiagram.h"
#include "print/PrintSurface.h"

namespace hysgraf {

// Where the window lands on the page, mm.
inline constexpr PageRect printPlotArea{20, 13, 134, 90};

void drawPrintFigure(const DayDiagram& diagram, PrintSurface& surface);

// The page position of a world point under the figure's mapping.
PagePoint pagePosition(const DayDiagram& diagram, float x, float y);

} // namespace hysgraf
