#pragma once
// ProcessedLoopFigure: one specimen's processed loop (curves/LoopProcessing.h)
// as a four-panel figure for a supplement (--loops DIR of processed loops).
//
//     LoopOptions options = plan.loops;             // options.curves = CurveOutput::Keep
//     const ProcessedLoop p = processLoop(loop, remanence, options);
//     SvgSurface svg(sink, processedLoopFigurePage);
//     drawProcessedLoopFigure({"sp01", "Am²", p, loop, remanence}, svg);   // the page, then finish()
//
// (a) the measured loop, centred (grey), and the processed loop, its drift
// and high-field slope taken off (black); (b) Mrh (blue) and Mih (red);
// (c) the noise curve before the drift correction (grey), its smoothed
// form (black) and the thermal drift model where one was fitted (red,
// dashed); (d) the remanence curve against |B| with Bcr marked and its
// uncertainty as a bar, or, without one, the positive half of Mrh with Bcr
// read from it. Every axis runs between round values, both ends labelled,
// fields in mT and moments in the input's unit (with a power of ten where
// the numbers need one). Below, the values with their uncertainties, the
// corrections and the quality. A curve of more than 4096 points is thinned
// to the figure's pixel (print/PolylineThinning.h). The loop must carry its
// curves (CurveOutput::Keep) and have no `problem`.

#include <span>
#include <string_view>

#include "curves/LoopProcessing.h"
#include "print/PrintFigure.h"
#include "print/PrintSurface.h"

namespace hysgraf {

inline constexpr PageSize processedLoopFigurePage {260, 200};

struct ProcessedLoopFigure {
    std::string_view specimen;
    std::string_view momentUnit; // "Am²", "Am²/kg", "A/m"
    const ProcessedLoop& loop;
    std::span<const MeasuredPoint> measured;
    std::span<const MeasuredPoint> remanence;
};

void drawProcessedLoopFigure(const ProcessedLoopFigure& figure, PrintSurface& surface);

// A range widened to round values: both ends multiples of `step`, a step
// of 1, 2, 2.5 or 5 times a power of ten, about five steps across.
struct RoundAxis {
    double low = 0;
    double high = 1;
    double step = 0.25;
};
RoundAxis roundAxis(double low, double high);

} // namespace hysgraf
