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
//
// The window shows only when none of -o, --csv, --parameters, --statistics
// and --loops is
// given; -o writes one
// figure, whose kind --format names or, without it, the extension of the
// name's last component, in any letter case: ".png" or none the screen's
// picture, ".svg" and ".pdf" the print figure. Any other extension, a
// --format other than png, svg or pdf, --format without -o, two of
// --csv, --parameters and -o - (all on standard output), and -o naming a
// file of the loop figures' form in the directory of --loops are bad
// options: nothing is read or written. A name of standard output
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1, a link to one) is "-" in the
// plan. The inputs are the data file name and each --add, in that order;
// "-" among them more than once is a bad option too. --temperature takes a
// temperature in K (a number not below 0, with a decimal point or comma);
// anything else is a bad option. --drift takes auto, none, positive, upper,
// symmetric, paramagnetic or paramagnetic-only, --slope auto, none, linear
// or saturation, --slope-field a share of the peak field above 0 and below
// 100 % ("70%") or a field above 0 in T or mT ("0.4T", "400mT"), --quality
// good or all, --plot day, bc, bcr, brh or shape; anything else is a bad
// option. Everything downstream asks the plan,
// never the command line, so that a new kind is added here and where it is
// written, and nowhere else.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "curves/LoopOptions.h"
#include "driver/CommandLine.h"
#include "driver/ProcessedLoops.h"
#include "input/MagicTable.h"
#include "figure/Figure.h"
#include "plot/DayDiagram.h"

namespace hysgraf {

enum class OutputKind { Png, Svg, Pdf };

// What a row of a table that cannot be used does to the run.
enum class UnusableRows { EndTheRun, PassOver };

struct FigureFile {
    OutputKind kind = OutputKind::Png;
    std::string path; // "-": standard output, under any of its names
};

struct RunPlan {
    bool window = false;              // the diagram on the screen, then the key wait
    std::optional<FigureFile> figure; // -o
    bool csv = false;                 // the sample table on standard output
    bool parameters = false;          // the reduced specimens on standard output
    bool statistics = false;          // the statistics of processed loops on standard output
    std::optional<std::string> loopsDirectory; // a loop figure per reduced specimen
    DiagramOptions diagram;           // --curves, --log: what every figure shows
    PlotKind plot = PlotKind::Day;    // --plot: which quantities the figure puts against each other
    std::vector<std::string> addedInputs; // --add: files and directories, as written
    UnusableRows unusableRows = UnusableRows::EndTheRun; // --keep-going: PassOver
    MagicChoices magic;               // --temperature, --reduce: which points a MagIC file gives
    // --drift, --slope, --slope-field: how every loop read is processed.
    // Drift none with a line above 70 % of the peak field is the single
    // method of reduceLoop (input/LoopReduction.h), its values and errors.
    LoopOptions loops;
    // --quality good: processed loops that fail the quality tests are left
    // out; by default they are drawn with an open ring around the mark.
    LoopQuality quality = LoopQuality::All;

    bool processesLoops() const
    {
        return !(loops.drift == DriftMode::None && loops.slope == SlopeMode::Linear
            && loops.slopeField.kind == SlopeField::Kind::ShareOfPeak && loops.slopeField.value == 0.7);
    }

    // The run draws the 640x480 canvas: for the window and for a PNG.
    bool writesStandardOutputTable() const { return csv || parameters || statistics; }
    bool drawsScreen() const { return window || (figure && figure->kind == OutputKind::Png); }
    // Whether the run ends without showing anything or waiting for a key.
    bool batch() const { return !window; }
};

struct PlanChoice {
    std::optional<RunPlan> plan;
    std::string problem; // without a plan: the bad option's line, in Portuguese
};

// For a command line whose action is Action::Run.
PlanChoice planRun(const CommandLine& commandLine);

// The kind that a name's extension asks for, or none for an extension that
// names no kind (".jpg", "."); a name without an extension is a PNG.
std::optional<OutputKind> kindOfName(std::string_view path);

} // namespace hysgraf
