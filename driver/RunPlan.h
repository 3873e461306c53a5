#pragma once
// RunPlan: what a run puts out, decided once from the command line.
//
//     hysgraf amostras                  window                 (the screen, then a key)
//     hysgraf -o dia.png amostras       figure PNG             (the screen's picture)
//     hysgraf -o dia.SVG amostras       figure SVG             (the print figure)
//     hysgraf --format pdf -o - x       figure PDF on standard output
//     hysgraf --csv amostras            csv
//     hysgraf --csv -o dia.pdf x        figure PDF, then csv
//     hysgraf --add b.csv --add lab x   window; inputs X.VSM, b.csv, lab/ (three groups)
//     hysgraf --keep-going --csv -      csv of standard input, unusable rows passed over
//     hysgraf --size 120x90 -o d.pdf x  figure PDF on a page of 120 x 90 mm (plan.print)
//
// The window shows only when none of -o, --csv, --parameters, --statistics
// and --loops is
// given; -o writes one
// figure, whose kind --format names or, without it, the extension of the
// name's last component, in any letter case, as the table of output kinds
// (driver/OutputKinds.h) has them. Any other extension, a
// --format that names no kind, --format without -o, two of
// --csv, --parameters and -o - (all on standard output), and -o naming a
// file of the loop figures' form in the directory of --loops are bad
// options: nothing is read or written. A name of standard output
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1, a link to one) is "-" in the
// plan. The inputs are the data file name and each --add, in that order;
// "-" among them more than once is a bad option too. --temperature takes a
// temperature in K (a number not below 0, with a decimal point or comma);
// --dpi a whole number from 50 to 1200 and a PNG figure, else it is a bad
// option;
// anything else is a bad option. --drift takes auto, none, positive, upper,
// symmetric, paramagnetic or paramagnetic-only, --slope auto, none, linear
// or saturation, --slope-field a share of the peak field above 0 and below
// 100 % ("70%") or a field above 0 in T or mT ("0.4T", "400mT"), --quality
// good or all, --plot day, bc, bcr, brh or shape; anything else is a bad
// option. --names takes all, none or auto; --xrange and --yrange two plain
// decimal numbers LOW,HIGH (a point for the decimal point) in the units of
// the plot kind's own axis, LOW below HIGH and, on a log axis, above 0;
// --size WIDTHxHEIGHT in mm, from 60x50 to 1000x1000; anything else is a
// bad option. --title takes any text, an empty one for no title line. These
// five shape the print figure (SVG, PDF) only: the window and the screen's
// PNG ignore them. Everything downstream asks the plan,
// never the command line, so that a new kind is added here and where it is
// written, and nowhere else.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "curves/LoopOptions.h"
#include "driver/CommandLine.h"
#include "driver/OutputKinds.h"
#include "driver/ProcessedLoops.h"
#include "input/MagicTable.h"
#include "figure/Figure.h"
#include "output/OutputFile.h"
#include "plot/DayDiagram.h"
#include "print/PrintLayout.h"

namespace hysgraf {

// ".svg" or ".pdf": how the loop figures of --loops of that kind end.
constexpr std::string_view loopFigureExtension(OutputKind kind)
{
    return kind == OutputKind::Pdf ? ".pdf" : kind == OutputKind::Png ? ".png" : ".svg";
}

// What a row of a table that cannot be used does to the run.
enum class UnusableRows { EndTheRun, PassOver };

struct FigureFile {
    OutputKind kind = OutputKind::Png;
    std::string path; // "-": standard output, under any of its names
    // --dpi: a PNG of the print figure at this many dots per inch instead
    // of the screen's picture.
    std::optional<int> dotsPerInch;
};

inline constexpr int minimumDotsPerInch = 50;
inline constexpr int maximumDotsPerInch = 1200;

struct RunPlan {
    bool window = false;              // the diagram on the screen, then the key wait
    std::optional<FigureFile> figure; // -o
    bool csv = false;                 // the sample table on standard output
    bool parameters = false;          // the reduced specimens on standard output
    bool statistics = false;          // the statistics of processed loops on standard output
    std::optional<std::string> loopsDirectory; // a loop figure per reduced specimen
    OutputKind loopsKind = OutputKind::Svg;    // --loops-format (or --format without -o)
    int loopsDotsPerInch = 150;                // of PNG loop figures: --dpi
    DiagramOptions diagram;           // --curves, --log: what every figure shows
    PlotKind plot = PlotKind::Day;    // --plot: which quantities the figure puts against each other
    std::vector<std::string> addedInputs; // --add: files and directories, as written
    UnusableRows unusableRows = UnusableRows::EndTheRun; // --keep-going: PassOver
    MagicChoices magic;               // --temperature, --reduce: which points a MagIC file gives
    // --drift, --slope, --slope-field: how every loop read is processed.
    // Drift none with a line above 70 % of the peak field is the single
    // method of reduceLoop (curves/SingleMethod.h), its values and errors.
    LoopOptions loops;
    // --quality good: processed loops that fail the quality tests are left
    // out; by default they are drawn with an open ring around the mark.
    LoopQuality quality = LoopQuality::All;
    // --names, --title, --xrange, --yrange, --size: the print figure's page.
    PrintLayout print;
    // --group-by: the column of MagIC files and delimited tables whose
    // values group the samples (one group, colour and legend entry a value);
    // empty for groups by input.
    std::string groupBy;

    bool processesLoops() const
    {
        return !(loops.drift == DriftMode::None && loops.slope == SlopeMode::Linear
            && loops.slopeField.kind == SlopeField::Kind::ShareOfPeak && loops.slopeField.value == 0.7);
    }

    bool writesStandardOutputTable() const { return csv || parameters || statistics; }
    // Standard output carries the run's data and nothing else: reports go
    // to standard error.
    bool standardOutputCarriesData() const
    {
        return writesStandardOutputTable() || (figure && figure->path == OutputFile::standardOutput);
    }
    // The run draws the 640x480 canvas: for the window and for a figure
    // kind drawn on it.
    bool drawsScreen() const { return window || (figure && outputKind(figure->kind).canvas == FigureCanvas::Screen && !figure->dotsPerInch); }
    // Whether the run ends without showing anything or waiting for a key.
    bool batch() const { return !window; }
};

struct PlanChoice {
    std::optional<RunPlan> plan;
    std::string problem; // without a plan: the bad option's line, in Portuguese
};

// For a command line whose action is Action::Run.
PlanChoice planRun(const CommandLine& commandLine);

} // namespace hysgraf
