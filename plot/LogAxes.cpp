// Log-log axes: window, coordinates, ticks.
#include "plot/LogAxes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

namespace hysgraf {
namespace {

// Turns a log-log window given in ratios into log10 world coordinates, and supplies the ticks and
// label texts that go with it. The ratio window comes first, its logarithms form the world window,
// and the tick functions then take two bounds of that world window. Values stored in single
// precision pass through storeSingle with a Location for the value concerned; tick positions
// between decades stay in extended precision.
constexpr Location worldXMinSite{0x3000, 0x0040};
constexpr Location worldXMaxSite{0x3000, 0x0041};
constexpr Location worldYMinSite{0x3000, 0x0042};
constexpr Location worldYMaxSite{0x3000, 0x0043};

// Decades within a hair of the window's edge count as inside it: log10 of
// a single-precision 0.01 or 100 is not always the whole number.
constexpr Extended edgeTolerance = 1e-6L;

} // namespace

PlotExtents logarithmicExtents(const SampleSet& samples)
{
    PlotExtents ratios{logarithmicXStart, std::max(logarithmicXEnd, samples.extents().xMax), logarithmicYStart,
        logarithmicYEnd};
    const std::size_t count = samples.sampleCount();
    for (std::size_t index = 0; index < count; ++index) {
        const float yLow = samples.entry(index).yLow();
        // A lower bound at or below 0 has no logarithm, so it must not pull the window down; 0.002
        // would lower yMin from 0.005, while 0 leaves it.
        if (yLow > 0.0f && yLow < ratios.yMin)
            ratios.yMin = yLow;
    }
    return ratios;
}

PlotExtents logarithmicWorld(const PlotExtents& ratios)
{
    return PlotExtents{storeSingle(std::log10(Extended(ratios.xMin)), worldXMinSite),
        storeSingle(std::log10(Extended(ratios.xMax)), worldXMaxSite),
        storeSingle(std::log10(Extended(ratios.yMin)), worldYMinSite),
        storeSingle(std::log10(Extended(ratios.yMax)), worldYMaxSite)};
}

float logCoordinate(float ratio, float axisWorld, Location where)
{
    // Written as a negated comparison so that NaN, too, lands on the axis instead of reaching
    // log10.
    if (!(ratio > 0.0f))
        return axisWorld;
    return storeSingle(std::log10(Extended(ratio)), where);
}

Extended worldCoordinate(AxisScale scale, Extended ratio)
{
    return scale == AxisScale::Logarithmic ? std::log10(ratio) : ratio;
}

std::vector<int> decadesBetween(float worldLow, float worldHigh)
{
    std::vector<int> decades;
    // With a low end of -1.9999999 the tolerance gives -2.0000009, which rounds up to -2, so the
    // edge decade is kept; -2.30103 also starts at -2.
    const auto first = static_cast<int>(std::ceil(Extended(worldLow) - edgeTolerance));
    const auto last = static_cast<int>(std::floor(Extended(worldHigh) + edgeTolerance));
    for (int exponent = first; exponent <= last; ++exponent)
        decades.push_back(exponent);
    return decades;
}

std::vector<Extended> minorTicksBetween(float worldLow, float worldHigh)
{
    std::vector<Extended> ticks;
    // Rounds down, since the window may start inside a decade: from -2.30103 the loop begins at
    // -3, and 6 times 0.001, at about -2.22, is still found.
    const auto first = static_cast<int>(std::floor(Extended(worldLow)));
    const auto last = static_cast<int>(std::floor(Extended(worldHigh)));
    for (int exponent = first; exponent <= last; ++exponent) {
        for (int multiple = 2; multiple <= 9; ++multiple) {
            const Extended world = exponent + std::log10(Extended(multiple));
            if (world >= worldLow && world <= worldHigh)
                ticks.push_back(world);
        }
    }
    return ticks;
}

// Written into sized strings and a buffer: GCC 12 warns falsely
// (-Wrestrict) about short literals assigned or added to strings here.
std::string decadeText(int exponent)
{
    if (exponent >= 0 && exponent <= 3) {
        std::string text(static_cast<std::size_t>(exponent) + 1, '0');
        text.front() = '1';
        return text;
    }
    if (exponent < 0 && exponent >= -3) {
        // For -2 the three zeros become ".01".
        std::string text(static_cast<std::size_t>(-exponent) + 1, '0');
        text.front() = '.';
        text.back() = '1';
        return text;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "1E%d", exponent);
    return buffer;
}

std::string decadePrintText(int exponent)
{
    if (exponent >= 0 && exponent <= 5) {
        std::string text(static_cast<std::size_t>(exponent) + 1, '0');
        text.front() = '1';
        return text;
    }
    if (exponent < 0 && exponent >= -4) {
        // One character longer than in decadeText, for the leading zero: -2 gives "0.01".
        std::string text(static_cast<std::size_t>(-exponent) + 2, '0');
        text[1] = '.';
        text.back() = '1';
        return text;
    }
    char buffer[16];
    // The sign is always written and the exponent padded to two digits, so 6 gives "1e+06".
    std::snprintf(buffer, sizeof buffer, "1e%+03d", exponent);
    return buffer;
}

} // namespace hysgraf
