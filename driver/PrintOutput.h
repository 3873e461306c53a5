#pragma once
// The print figure of a diagram written into an output file: SVG straight
// from the program, PDF through the module hysgraf-pdf.so, which is loaded
// here, by PDF runs and no others.
//
//     OutputFile file("dia.svg", input);
//     writePrintFigure(diagram, OutputKind::Svg, file);
//     file.commit();
//
// A module that cannot be loaded is "Device unavailable" (1300:0001) after
// one line on standard error naming the cause; nothing reaches the file.

#include "driver/RunPlan.h"
#include "input/MeasurementsTable.h"
#include "plot/DayDiagram.h"

namespace hysgraf {

class OutputFile;

// kind is OutputKind::Svg or OutputKind::Pdf.
void writePrintFigure(const DayDiagram& diagram, OutputKind kind, OutputFile& file);
void writePrintFigure(const Figure& figure, OutputKind kind, OutputFile& file);

// One specimen's loop figure (--loops) as SVG.
void writeLoopFigure(const SpecimenCurves& curves, OutputFile& file);

} // namespace hysgraf
