#include "figure/AxisPadding.h"

#include <cmath>

namespace hysgraf {
namespace {

// The share of the range added beyond an end that a mark touches.
constexpr double padShare = 0.04;

// A padded end goes out to the next multiple of a round unit, the power of
// ten below the padding.
double roundedOut(double value, double padding, double direction)
{
    const double unit = std::pow(10.0, std::floor(std::log10(padding)));
    return static_cast<float>(direction > 0 ? std::ceil(value / unit - 1e-9) * unit : std::floor(value / unit + 1e-9) * unit);
}

} // namespace

PaddedAxis paddedAxis(float low, float high, bool lowTouched, bool highTouched, AxisScale scale)
{
    const bool logarithmic = scale == AxisScale::Logarithmic;
    const double padding = padShare * (double(high) - low);
    PaddedAxis axis{low, high};
    if (lowTouched)
        axis.low = logarithmic ? low - padding : roundedOut(low - padding, padding, -1);
    if (highTouched)
        axis.high = logarithmic ? high + padding : roundedOut(high + padding, padding, 1);
    return axis;
}

} // namespace hysgraf
