#pragma once
// The writers of the figure files, one for each row of the table of output
// kinds (driver/OutputKinds.h), and of the loop figures: the screen's
// picture as PNG, the print figure as SVG straight from the program and as
// PDF through the module hysgraf-pdf.so, which is loaded here, by PDF runs
// and no others.
//
//     OutputFile file("dia.svg", input);
//     outputKind(OutputKind::Svg).write({diagram, canvas}, file);
//     file.commit();
//
// A module that cannot be loaded is "Device unavailable" (1300:0001) after
// one line on standard error naming the cause; nothing reaches the file.

#include "driver/OutputKinds.h"
#include "curves/LoopOptions.h"
#include "input/MagicMeasurements.h"
#include "output/PngDecoder.h"
#include "print/ForcFigure.h"
#include "print/PrintLayout.h"

namespace hysgraf {

class OutputFile;

// The canvas as it stands, drawn for the window: 640x480, 16 colours.
PrintOutcome writeScreenPicture(const FigureSources& sources, OutputFile& file);
// The PNG row: the screen's picture, or with --dpi the print figure drawn
// into pixels at that resolution by the PDF module.
PrintOutcome writePngFigure(const FigureSources& sources, OutputFile& file);
// The outcome tells what names the print figure left out.
PrintOutcome writeSvgFigure(const FigureSources& sources, OutputFile& file);
PrintOutcome writePdfFigure(const FigureSources& sources, OutputFile& file);

// One specimen's loop figure (--loops), of the single method, as SVG, PDF
// or PNG (the PDF's page drawn into pixels at dotsPerInch).
void writeLoopFigure(const SpecimenCurves& curves, OutputKind kind, double dotsPerInch, OutputFile& file);

// One processed specimen's four-panel figure (--loops of processed loops):
// the loop processed again with its curves kept, by `options`. A loop the
// processing cannot give curves of has the figure above.
void writeProcessedLoopFigure(const SpecimenCurves& curves, const LoopOptions& options, OutputKind kind,
    double dotsPerInch, OutputFile& file);

// The FORC figure as SVG, as PDF, or as PNG: the PDF's page drawn into
// pixels at dotsPerInch by the same module, so that the PNG shows what the
// PDF shows.
void writeForcFigure(const ForcFigure& figure, OutputKind kind, double dotsPerInch, OutputFile& file);

// The FORC figure's PNG page at dotsPerInch, decoded into true-colour
// pixels for the window.
RgbPicture forcFigurePicture(const ForcFigure& figure, double dotsPerInch);

} // namespace hysgraf
