#pragma once
// drawForcFigure: a FORC distribution as a figure for paper.
//
//     SvgSurface svg(sink, forcFigurePage);
//     drawForcFigure({rho, summary, "amostra.frc", "SF 3"}, svg);
//
// The upper panel is the distribution in (Bc, Bu), in mT, Bc >= 0 across
// and Bu up: one raster image of forcRasterSize pixels, rho sampled bilinearly between the four (Ba, Bb) nodes around each
// pixel's centre (sampleForc), left transparent where one of them is not
// defined. The colour map diverges from white at zero, red for positive and
// blue for negative values, scaled symmetrically by the largest |rho| of
// the pixels; contour lines at 10, 30, 50, 70 and 90 % of the largest
// positive rho (marching squares on the raster) are vector paths over it.
// Beside it the colour bar in Am²/T² (the moment's unit per T²), above
// it the file's name and the smoothing. Below, two panels of the profiles
// of summarizeForc: the central ridge (Bu = 0) against Bc and the cut across
// Bu at the peak's Bc. A name too long for the page is set smaller, down
// to the size of the ticks, and then loses its beginning to an ellipsis
// (the end of a path names the file).

#include <string_view>

#include "curves/ForcDistribution.h"
#include "curves/ForcStatistics.h"
#include "print/PrintSurface.h"

namespace hysgraf {

inline constexpr PageSize forcFigurePage{170, 200};

struct RasterSize {
    unsigned width = 0;
    unsigned height = 0;
};

// One pixel a half field step in Bc and in Bu, the spacing of the grid's
// nodes once turned to (Bc, Bu), so that the image shows every node and
// no more; each side from forcRasterFewest to forcRasterMost pixels, so
// that a coarse grid still gives a smooth image and a fine one a bounded file.
inline constexpr unsigned forcRasterFewest = 240;
inline constexpr unsigned forcRasterMost = 1000;
RasterSize forcRasterSize(const ForcDistribution& distribution);

struct ForcFigure {
    const ForcDistribution& distribution;
    const ForcSummary& summary;
    std::string_view fileName;  // as shown; printable UTF-8
    std::string_view smoothing; // "SF 3", "VARIFORC ..."
    // T: only the pixels of Bc at or above it set the colour scale and the
    // contour levels, so that the reversible ridge of an extended grid
    // (far above the rest) is drawn at full colour over a scale of the
    // irreversible part.
    double scaleFromBc = 0;
};

void drawForcFigure(const ForcFigure& figure, PrintSurface& surface);

// The colour of rho scaled by the largest |rho| (both finite, largest > 0):
// white at zero, towards red above and blue below.
PrintColour forcColour(double rho, double largest);

} // namespace hysgraf
