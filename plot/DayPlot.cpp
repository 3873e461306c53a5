// (in progress: the diagram steps)
#include "plot/DayPlot.h"

namespace hysgraf {

void setPlotWindow(Canvas&, const PlotExtents&) {}
void drawFrame(Canvas&, const MicroFont&, const PlotExtents&) {}
void drawTitle(TextOutput&, std::string_view) {}
void drawSampleMarks(Canvas&, const MicroFont&, const SampleTable&) {}
void drawDayDiagram(Canvas&, TextOutput&, const MicroFont&, const SampleTable&, std::string_view) {}

} // namespace hysgraf
