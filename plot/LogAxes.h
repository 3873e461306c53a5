#pragma once
// Log-log axes of the Day diagram: the window in ratios, the world
// coordinates (log10 of the ratios), the decade ticks and their texts.
//
//     PlotExtents ratios = logarithmicExtents(samples);  // 1..max(100, xMax), min(0.005, low)..1
//     PlotExtents world = logarithmicWorld(ratios);      // 0..2, -2.30103..0 for a plain file
//     setPlotWindow(canvas, world);                      // the same 12-pixel margins
//     float x = logCoordinate(sample.xLow(), world.xMin, here);   // <= 0 lies on the axis
//
// Hcr/Hc runs from 1 to the larger of 100 and the largest upper Hcr/Hc bound;
// Mrs/Ms from the smaller of 0.005 and the smallest positive lower Mrs/Ms
// bound, to 1. Values beyond those ends stay where their logarithm puts
// them; only a value at or below 0, which has none, is drawn on the axis.

#include <string>
#include <vector>

#include "common/Arithmetic.h"
#include "common/FatalError.h"
#include "input/SampleTable.h"

namespace hysgraf {

enum class AxisScale { Linear, Logarithmic };

inline constexpr float logarithmicXStart = 1.0f;
inline constexpr float logarithmicXEnd = 100.0f; // at least
inline constexpr float logarithmicYStart = 0.005f; // at most
inline constexpr float logarithmicYEnd = 1.0f;

PlotExtents logarithmicExtents(const SampleSet& samples);
// log10 of every bound, each rounded once to single precision.
PlotExtents logarithmicWorld(const PlotExtents& ratios);

// log10(ratio) in single precision; axisWorld for a ratio at or below 0.
float logCoordinate(float ratio, float axisWorld, Location where);

// The world coordinate of a ratio on an axis of the scale, unrounded.
Extended worldCoordinate(AxisScale scale, Extended ratio);

// The decades 10^exponent whose world coordinates lie between the two, both
// included, lowest first.
std::vector<int> decadesBetween(float worldLow, float worldHigh);

// 2 to 9 times each decade, between the two world coordinates: the world
// coordinates of the minor ticks, lowest first.
std::vector<Extended> minorTicksBetween(float worldLow, float worldHigh);

// The text of a decade in the style of the diagram's tick labels:
// "1E-4", ".001", ".01", ".1", "1", "10", "100", "1000", "1E4".
std::string decadeText(int exponent);
// The same decade as a print writes it: "0.0001" ... "100000", then
// "1e-05", "1e+06".
std::string decadePrintText(int exponent);

} // namespace hysgraf
