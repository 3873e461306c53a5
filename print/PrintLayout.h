#pragma once
// PrintLayout: what the command line changes of the print figure's page
// (SVG, PDF); the screen's window and picture take none of it.
//
//     PrintLayout layout;                  // 160 x 120 mm, the diagram's own title, names where they fit
//     layout.names = NameMode::All;        // --names all
//     layout.title = "";                   // --title "": no title line
//     layout.xRange = AxisRange{1, 20};    // --xrange 1,20, in Hcr/Hc
//     layout.page = {120, 90};             // --size 120x90
//
// Ranges are in the ratios the axes show (Hcr/Hc, Mrs/Ms), low below high,
// both above 0 on log axes; the run plan refuses any other.

#include <cstddef>
#include <optional>
#include <string>

#include "print/PrintSurface.h"

namespace hysgraf {

// --names: auto writes every name while all of them can be placed apart,
// else none; all writes those that can be placed; none writes none.
enum class NameMode { Auto, All, None };

struct AxisRange {
    double low = 0;
    double high = 0;
};

// The page, in mm. The plot area keeps fixed margins for the title, the
// tick values and the axis titles, and takes the rest.
struct PageExtent {
    double width = 160;
    double height = 120;
};
inline constexpr PageExtent smallestPage{60, 50};
inline constexpr PageExtent largestPage{1000, 1000};

struct PrintLayout {
    NameMode names = NameMode::Auto;
    std::optional<std::string> title; // none: the diagram's own; empty: no title line
    std::optional<AxisRange> xRange;
    std::optional<AxisRange> yRange;
    PageExtent page;
};

// The plot area on a page of that size.
PageRect plotAreaOf(PageExtent page);

// What drawing a print figure left out, for the driver to report.
struct PrintOutcome {
    std::size_t names = 0;        // the samples with a name inside the window
    std::size_t namesLeftOut = 0; // of them, those without their name on the page
    // NameMode::Auto gave up on names: some would not fit, so none is written.
    bool namesWithheld = false;
};

} // namespace hysgraf
