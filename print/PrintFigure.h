#pragma once
// The print figure: the Day diagram laid out for paper, on any PrintSurface.
//
//     const DayDiagram diagram = describeDayDiagram(samples, "AMOSTRAS.VSM");
//     SvgSurface svg(sink, printPageSize);
//     drawPrintFigure(diagram, svg);      // the whole page, then svg.finish()
//
// A page of 160 x 120 mm (or the layout's) on white: the title line above the plot; the plot
// area framed in black, with the fields in light grey and their names
// inside them (each at its own place unless a mark, a curve or the legend
// is there, then at the nearest free spot of its field), the reference
// lines, tick marks and values at round steps
// and at the four reference values, the axis titles "Hcr/Hc" and "Mrs/Ms";
// any curves; then every sample in file order: its error bars with small
// end caps, a ring; then the names in DejaVu Sans, each where the label
// placer (print/LabelPlacement.h) finds room: just above and right of the
// ring when that is free, else around it, else farther off with a thin
// leader line, else left out (PrintOutcome counts them); never across a
// curve, and across a reference line only beside the ring where nothing
// else is free. A sample whose
// centre lies outside the window shows no name.
// The plot area is the diagram's window, stretched to the page; everything
// that lies in it is placed by the description alone.

#include <string>
#include <string_view>
#include <vector>

#include "figure/Figure.h"
#include "plot/DayDiagram.h"
#include "print/PrintLayout.h"
#include "print/PrintSurface.h"

namespace hysgraf {

// Where the window lands on the page, mm.
inline constexpr PageRect printPlotArea{20, 13, 134, 90};

// Any plot kind's figure (figure/Figure.h) on the layout's page, title and
// names (print/PrintLayout.h); the names left out come back for the driver
// to report. With two or more groups each draws its marks in its own
// colour and marker, named in a legend at the plot's top right, which the
// names keep clear of. The Day diagram goes through figureOfDayDiagram.
PrintOutcome drawPrintFigure(const Figure& figure, PrintSurface& surface, const PrintLayout& layout = {});
PrintOutcome drawPrintFigure(const DayDiagram& diagram, PrintSurface& surface, const PrintLayout& layout = {});

// The tick values a print writes along an axis of the figure, in the order
// of their values, after the thinning that keeps them apart
// (print/TickLabels.h); a tick left without its text is not there.
std::vector<std::string> printTickTexts(const Figure& figure, Axis axis, const PrintLayout& layout = {});

// The page position of a world point under the figure's mapping, on the
// default page or with the given plot area.
PagePoint pagePosition(const Figure& figure, float x, float y);
PagePoint pagePosition(const Figure& figure, const PageRect& plot, float x, float y);
PagePoint pagePosition(const DayDiagram& diagram, float x, float y);
PagePoint pagePosition(const DayDiagram& diagram, const PageRect& plot, float x, float y);

// The diagram a print draws: the screen's, on the ranges of the layout,
// and on each axis without one padded where a mark would touch the frame
// (print/PrintWindow.cpp). The open rings carry over.
DayDiagram describePrintDiagram(const DayDiagram& screen, const SampleSet& samples, std::string_view dataFileName,
    const PrintLayout& layout);

// The same for a kind other than Day: its figure (describeFigure, its
// window the extent of its marks) described again on the layout's ranges
// (in the kind's axis units), else padded once by the same rule
// (figure/AxisPadding.h) where a mark would touch the frame.
Figure describePrintFigure(const Figure& figure, const SampleSet& samples, std::string_view dataFileName,
    const DiagramOptions& options, const PrintLayout& layout);

} // namespace hysgraf
