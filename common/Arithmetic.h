#pragma once
// The arithmetic rules every subsystem shares.
//
// Stored reals are IEEE single precision (float). Expressions are evaluated
// in extended precision (Extended, the x87 format with a 64-bit significand
// on x86-64) and rounded once, to nearest, where a result is stored. Convert
// the float operands to Extended yourself: a float expression on x86-64 is
// evaluated in single precision.
//
//     float x = storeSingle(Extended(hcr) / hc, here);   // rounds once
//
// Whole numbers are formed by rounding to nearest with halves to the even
// neighbour (2.5 -> 2, 3.5 -> 4), never by truncation. std::nearbyint and
// std::rint both do that in the default rounding mode, which the program
// never changes; the two differ only in the inexact flag, which nothing
// reads. The roundings here use std::rint: std::nearbyint saves and restores
// the floating-point environment around the rounding, about a hundred
// nanoseconds a call on x86-64, and the font table alone takes 768 of them.

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/FatalError.h"

namespace hysgraf {

// On x86 this is the x87 format; on arm64 and other 64-bit targets where
// long double is IEEE quadruple precision (113 bits) the same rules hold
// with a wider intermediate. One operation on float operands rounds to the
// same float either way (both formats have more than 2 * 24 + 2 bits); a
// longer expression may, rarely, land on the neighbouring float.
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits >= 64,
    "HYSGRAF needs a long double of at least the x87 extended precision");

// Rounds to single precision; a finite value beyond the single range raises
// Overflow at `where`.
inline float storeSingle(Extended value, Location where)
{
    const float stored = static_cast<float>(value);
    if (!std::isfinite(stored))
        throw FatalError(ErrorCode::Overflow, where);
    return stored;
}

// Rounds half to even; a result outside -32768..32767 raises Overflow.
inline std::int16_t roundToInt16(Extended value, Location where)
{
    const Extended rounded = std::rint(value);
    if (!(rounded >= -32768.0L && rounded <= 32767.0L))
        throw FatalError(ErrorCode::Overflow, where);
    return static_cast<std::int16_t>(rounded);
}

// Rounds half to even; a result outside the signed 32-bit range raises Overflow.
inline std::int32_t roundToInt32(Extended value, Location where)
{
    const Extended rounded = std::rint(value);
    if (!(rounded >= -2147483648.0L && rounded <= 2147483647.0L))
        throw FatalError(ErrorCode::Overflow, where);
    return static_cast<std::int32_t>(rounded);
}

} // namespace hysgraf
