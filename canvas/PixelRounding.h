#pragma once
// Rounding of world coordinates and pixel counts to whole pixels.
//
// The same rule as roundToInt32 in common/Arithmetic.h, to nearest with
// halves to even and "Overflow" beyond the signed 32-bit range, but through
// std::rint: it rounds in the current mode, which the program never changes
// from to-nearest, so it gives the same results as std::nearbyint without
// saving and restoring the floating-point environment, which costs about a
// hundred nanoseconds per call on x86-64 and would make every point placement
// dozens of times slower.
//
// pixelPosition and negatedPixelPosition give a position as the canvas keeps
// it (see Canvas.h): the rounded value, or its negation, clamped to
// -32768..32767. Every drawing operation maps its points through them, so
// the common case is decided by one comparison and the rest is out of line.

#include <cmath>
#include <cstdint>

#include "common/Arithmetic.h"

namespace hysgraf {

inline std::int32_t roundToPixels(Extended value, Location where)
{
    const Extended rounded = std::rint(value);
    if (!(rounded >= -2147483648.0L && rounded <= 2147483647.0L))
        throw FatalError(ErrorCode::Overflow, where);
    // Whole and within 32 bits, the value converts exactly through double,
    // whose conversion needs no change of the x87 control word.
    return static_cast<std::int32_t>(static_cast<double>(rounded));
}

// The general cases, for positions beyond +-32767 and NaN: roundToPixels,
// then the clamp (of the negated value for the second).
std::int16_t clampedPixelPosition(Extended value, Location where);
std::int16_t clampedNegatedPixelPosition(Extended value, Location where);

// The common case takes the same std::rint of the same extended value and
// decides on the rounded value once it is a double, where the comparison is
// cheaper than on the x87 stack. It is the general result: the rounded value
// is whole (or NaN or infinite, which fail the comparison); the conversion
// to double is monotonic and exact up to 2^53, so the double lies within
// +-32767 exactly when the rounded value does, and is then equal to it. Such
// a value is inside 32 bits, so there is no "Overflow", and inside 16 bits
// with its negation too, so the clamp changes nothing.
inline std::int16_t pixelPosition(Extended value, Location where)
{
    const double rounded = static_cast<double>(std::rint(value));
    if (std::fabs(rounded) <= 32767.0) [[likely]]
        return static_cast<std::int16_t>(rounded);
    return clampedPixelPosition(value, where);
}

inline std::int16_t negatedPixelPosition(Extended value, Location where)
{
    const double rounded = static_cast<double>(std::rint(value));
    if (std::fabs(rounded) <= 32767.0) [[likely]]
        return static_cast<std::int16_t>(-static_cast<std::int32_t>(rounded));
    return clampedNegatedPixelPosition(value, where);
}

} // namespace hysgraf
