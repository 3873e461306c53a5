#pragma once
// The run of a FORC file: its curves prepared, the distribution computed,
// its numbers reported, its grid written.
//
//     hysgraf --sf 5 --forc-grid rho.csv amostra.frc
//
// planForc turns the FORC options into what they mean:
//   --sf N            Pike et al.'s (1999) smoothing factor, a whole number
//                     from 1 to 50 (default 3);
//   --variforc LIST   Egli's (2013) variable smoothing instead: Sc0,Sc1,
//                     Sb0,Sb1,LAMBDA, factors 1 to 50, Sc0 <= Sc1, Sb0 <= Sb1,
//                     LAMBDA 0 to 1 (not with --sf);
//   --forc-drift K    none, linear (default) or cubic interpolation of the
//                     calibration points over the measurement sequence;
//   --first-point K   keep, replace (default) or drop each curve's first point;
//   --lower-branch    subtract the curve of the lowest reversal field;
//   --extend          Pike's (2003) extension of the curves below Bb = Ba,
//                     as far as the smoothing reaches (the reversible ridge);
//   --forc-grid FILE  the grid as CSV rows (curves/ForcStatistics.h);
//   -o FILE           the FORC diagram and its profiles (print/ForcFigure.h)
//                     as SVG, PDF or PNG by the name or --format, also on
//                     standard output ("-o -"); the PNG at dotsPerInch;
//   neither           the figure for the window: the PNG page at
//                     forcWindowDotsPerInch, as true-colour pixels.
// A value that means none of these is a bad option, in Portuguese, as the
// other options' are. The numbers (the peak's Bc and Bu, the ridge's half
// width, the sum) always go to standard error, one line, with the curves
// left out and the calibration points missing before them; standard output
// carries nothing.

#include <optional>
#include <string>
#include <string_view>

#include "common/FileIdentity.h"
#include "curves/ForcCurves.h"
#include "curves/ForcDistribution.h"
#include "curves/ForcStatistics.h"
#include "driver/CommandLine.h"
#include "driver/RunPlan.h"
#include "input/ByteSource.h"
#include "input/ForcFile.h"
#include "input/MagicForc.h"
#include "input/InstrumentCurve.h"
#include "output/PngDecoder.h"

namespace hysgraf {

// The resolution of a FORC figure as PNG: the page of 170 x 200 mm in
// 1004 x 1182 pixels.
inline constexpr double forcDotsPerInch = 150;
// The resolution of the figure in the window: the page in 670 x 788
// pixels, which fits a desktop of 1024 x 800 and more with the window's frame.
inline constexpr double forcWindowDotsPerInch = 100;
// On a smaller desktop the page is drawn at the largest whole resolution
// that fits its usable area with the frame (89 dots per inch, 596 x 701
// pixels, on 1366 x 768; 68 on 1024 x 600), so that the whole figure is seen
// in text and lines drawn for that size; never below 50, the least of --dpi.
double forcWindowResolution(int usableWidth, int usableHeight);

// Whether the run draws the figure for the window as well.
enum class ForcScreen { None, Window };

// Where the curves come from: a MicroMag FORC file or a MagIC
// measurements table of LP-FORC records (input/MagicForc.h).
enum class ForcFormat { MicroMag, Magic };

struct ForcPlan {
    ForcPreparation preparation;
    ForcSmoothing smoothing;
    std::optional<std::string> gridFile;
    std::optional<std::string> figureFile;
    OutputKind figureKind = OutputKind::Svg;
    double dotsPerInch = forcDotsPerInch; // of a PNG figure
    std::string shownName;                 // the input as the figure names it
    ForcFormat format = ForcFormat::MicroMag;
    ForcScreen screen = ForcScreen::None;
    double windowDotsPerInch = forcWindowDotsPerInch; // of the window's picture
};

// What a run gives back: the report for standard error, and the figure's
// pixels when the plan asks for the window.
struct ForcOutcome {
    std::string report;
    std::optional<RgbPicture> picture;
};

struct ForcPlanChoice {
    std::optional<ForcPlan> plan;
    std::string problem; // without a plan: the bad option's line, in Portuguese
};

ForcPlanChoice planForc(const ForcCommandLine& options);

// The curves of a file as the preparation takes them.
std::vector<ForcCurve> forcCurves(const ForcFile& file);

// What standard error says of a run: the curves left out, the calibration
// points missing, then the numbers of the distribution.
std::string forcReport(const ForcFile& file, const ForcGrid& grid, const ForcSummary& summary,
    const ForcSmoothing& smoothing);

// Reads the file, computes, writes the grid file and the figure when asked
// (never over the input), draws the window's picture when asked and
// returns the report for standard error. Failures throw.
ForcOutcome runForc(ByteSource& source, const ForcPlan& plan, const std::optional<ColumnUnits>& units,
    std::optional<FileIdentity> input);

} // namespace hysgraf
