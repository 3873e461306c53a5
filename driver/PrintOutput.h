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
#include "curves/LoopOptions.h"
#include "input/MeasurementsTable.h"
#include "plot/DayDiagram.h"

namespace hysgraf {

class OutputFile;

// kind is OutputKind::Svg or OutputKind::Pdf.
void writePrintFigure(const DayDiagram& diagram, OutputKind kind, OutputFile& file);

// One specimen's loop figure (--loops), of the single method; `kind` is
// OutputKind::Svg or OutputKind::Pdf.
void writeLoopFigure(const SpecimenCurves& curves, OutputKind kind, OutputFile& file);

// One processed specimen's four-panel figure (--loops of processed loops):
// the loop processed again with its curves kept, by `options`. A loop the
// processing cannot give curves of has the figure above.
void writeProcessedLoopFigure(const SpecimenCurves& curves, const LoopOptions& options, OutputKind kind,
    OutputFile& file);

} // namespace hysgraf
