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

#include "figure/Figure.h"
#include "plot/DayDiagram.h"
#include "print/PrintSurface.h"

namespace hysgraf {

struct PageSize {
    double width = 0; // mm
    double height = 0;
};
inline constexpr PageSize printPageSize{160, 120};

// Where the window lands on the page, mm.
inline constexpr PageRect printPlotArea{20, 13, 134, 90};

// Any plot kind's figure (figure/Figure.h); the Day diagram through
// figureOfDayDiagram. With two or more groups each draws its marks in its
// own colour and marker, named in a legend at the plot's top right.
void drawPrintFigure(const Figure& figure, PrintSurface& surface);
void drawPrintFigure(const DayDiagram& diagram, PrintSurface& surface);

// The page position of a world point under the figure's mapping.
PagePoint pagePosition(const Figure& figure, float x, float y);
PagePoint pagePosition(const DayDiagram& diagram, float x, float y);

} // namespace hysgraf
