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

} // namespace hysgraf
