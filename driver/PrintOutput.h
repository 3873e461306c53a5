#pragma once
// The print figure of a diagram written as a file: SVG straight from the
// program, PDF through the module hysgraf-pdf.so, which is loaded here, on
// the first PDF, and by no other run.
//
//     writePrintFigure(diagram, OutputKind::Svg, "dia.svg");
//
// The file appears whole or not at all (see the output file's rules); a
// module that cannot be loaded is "Device unavailable" after one line on
// standard error naming the cause, and nothing is written.

#include <string>

#include "driver/RunPlan.h"
#include "plot/DayDiagram.h"

namespace hysgraf {

void writePrintFigure(const DayDiagram& diagram, OutputKind kind, const std::string& path);

} // namespace hysgraf
