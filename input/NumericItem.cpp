// The numeric conversion of a collected item text.
//
// Two forms. An ampersand starts an integer in base 16 (&H), base 8 (&O or
// a bare &), with an optional sign after the prefix:
//
//     &HFF -> 255    &HFFFF -> -1 (16 bits)    &HFFFF& -> 65535    &17 -> 15
//
// Anything else is decimal, with blanks, tabs, CR and LF ignored wherever
// they stand, and E or D (either case) before the exponent:
//
//     -.5E+2 -> -50    2.5D-3 -> 0.0025    1E -> 1    12abc -> 12    abc -> 0
//
// A suffix ! or # changes nothing; % demands a whole number in 16 bits and
// & one in 32 bits ("Type mismatch" otherwise). The first character that
// fits neither the number nor a suffix ends the conversion, silently.
// A value beyond the single range raises "Overflow"; one below it becomes
// subnormal or zero. Zero is always +0: the numbers of the file have no
// negative zero.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/Arithmetic.h"
#include "input/FieldReader.h"

namespace hysgraf {
namespace {

constexpr Location doubleRangeSite{0x2100, 0x0001};
constexpr Location singleRangeSite{0x2100, 0x0002};
constexpr Location radixDigitsSite{0x2100, 0x0003};
constexpr Location radixShortSuffixSite{0x2100, 0x0004};
constexpr Location decimalShortSuffixSite{0x2100, 0x0005};
constexpr Location decimalLongSuffixSite{0x2100, 0x0006};

constexpr std::size_t maxConvertedText = 255;
constexpr int maxSignificantDigits = 18;
// Exponent digits stop counting here: from far below this on, every
// non-zero mantissa overflows or underflows anyway.
constexpr std::int64_t exponentSaturation = 1000000;

// 10^0 .. 10^27 are exact in Extended (5^27 < 2^64), so a mantissa of at
// most 18 digits (exact too) scaled by one of them is rounded only once.
constexpr int maxExactPower = 27;
constexpr Extended exactPowersOfTen[maxExactPower + 1] = {
    1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L, 1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L,
};

bool isDecimalSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int radixDigitValue(char c, unsigned base)
{
    int value = 99;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    return value < static_cast<int>(base) ? value : -1;
}

// Rounds to double and then to single, as the value is stored, each time
// to nearest; beyond either range is Overflow.
float storeDecimal(Extended value)
{
    const double asDouble = static_cast<double>(value);
    if (std::isinf(asDouble))
        throw FatalError(ErrorCode::Overflow, doubleRangeSite);
    const float asSingle = static_cast<float>(asDouble);
    if (std::isinf(asSingle))
        throw FatalError(ErrorCode::Overflow, singleRangeSite);
    return asSingle == 0.0f ? 0.0f : asSingle;
}

// mantissa * 10^exponent, correctly rounded to Extended.
Extended scaleByPowerOfTen(std::uint64_t mantissa, std::int64_t exponent)
{
    if (exponent >= 0 && exponent <= maxExactPower)
        return static_cast<Extended>(mantissa) * exactPowersOfTen[exponent];
    if (exponent < 0 && exponent >= -maxExactPower)
        return static_cast<Extended>(mantissa) / exactPowersOfTen[-exponent];
    // glibc's strtold rounds correctly; the text is canonical, so neither
    // the locale nor the length of the item matters.
    char text[48];
    char* end = std::to_chars(text, text + 24, mantissa).ptr;
    *end++ = 'e';
    end = std::to_chars(end, text + sizeof text - 1, exponent).ptr;
    *end = '\0';
    const int savedErrno = errno;
    const Extended value = std::strtold(text, nullptr);
    errno = savedErrno;
    return value;
}

// &H, &O and & integers; `i` is at the ampersand. The 32-bit result is read
// as a 16-bit integer when its upper half is zero, unless an & suffix asks
// for the long form.
float convertRadixInteger(std::string_view text, std::size_t i)
{
    ++i;
    unsigned base = 8;
    if (i < text.size() && (text[i] == 'H' || text[i] == 'h')) {
        base = 16;
        ++i;
    } else if (i < text.size() && (text[i] == 'O' || text[i] == 'o')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = radixDigitValue(text[i], base);
        if (digit < 0)
            break;
        magnitude = magnitude * base + static_cast<unsigned>(digit);
        // More than 32 bits would give an unusable value; a clear error is
        // better than a point somewhere on the diagram.
        if (magnitude > 0xFFFFFFFFu)
            throw FatalError(ErrorCode::Overflow, radixDigitsSite);
    }
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    if (negative)
        bits = 0u - bits;
    const char suffix = i < text.size() ? text[i] : '\0';
    const std::int32_t value = ((bits >> 16) == 0 && suffix != '&')
        ? static_cast<std::int16_t>(static_cast<std::uint16_t>(bits))
        : static_cast<std::int32_t>(bits);
    if (suffix == '%' && (value < -32768 || value > 32767))
        throw FatalError(ErrorCode::TypeMismatch, radixShortSuffixSite);
    return static_cast<float>(static_cast<double>(value));
}

} // namespace

float convertNumericItem(std::string_view text)
{
    text = text.substr(0, std::min(text.size(), maxConvertedText));
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
        ++i;
    if (i < text.size() && text[i] == '&')
        return convertRadixInteger(text, i);

    auto skipSpaces = [&] {
        while (i < text.size() && isDecimalSpace(text[i]))
            ++i;
    };
    auto next = [&] {
        skipSpaces();
        return i < text.size() ? text[i] : '\0';
    };

    bool negative = false;
    if (const char c = next(); c == '+' || c == '-') {
        negative = c == '-';
        ++i;
    }

    // The first 18 significant digits form the mantissa; later digits before
    // the point only raise the magnitude, later digits after it are dropped.
    std::uint64_t mantissa = 0;
    int significantDigits = 0;
    std::int64_t exponent = 0;
    bool hasPoint = false;
    for (;;) {
        const char c = next();
        if (isDigit(c)) {
            if (significantDigits < maxSignificantDigits) {
                if (mantissa != 0 || c != '0') {
                    mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
                    ++significantDigits;
                }
                if (hasPoint)
                    --exponent;
            } else if (!hasPoint) {
                ++exponent;
            }
        } else if (c == '.' && !hasPoint) {
            hasPoint = true;
        } else {
            break;
        }
        ++i;
    }

    bool hasExponent = false;
    if (const char c = next(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        hasExponent = true;
        ++i;
        bool negativeExponent = false;
        if (const char sign = next(); sign == '+' || sign == '-') {
            negativeExponent = sign == '-';
            ++i;
        }
        std::int64_t written = 0;
        for (char digit = next(); isDigit(digit); digit = next()) {
            written = std::min(written * 10 + (digit - '0'), exponentSaturation);
            ++i;
        }
        exponent += negativeExponent ? -written : written;
    }

    Extended value = mantissa == 0 ? 0.0L : scaleByPowerOfTen(mantissa, exponent);
    if (negative)
        value = -value;
    const float stored = storeDecimal(value);

    // The whole-number suffixes want the number written as one: no point,
    // no exponent, and a value within their range.
    const char suffix = next();
    if (suffix == '%' && (hasPoint || hasExponent || !(value >= -32768.0L && value <= 32767.0L)))
        throw FatalError(ErrorCode::TypeMismatch, decimalShortSuffixSite);
    if (suffix == '&' && (hasPoint || hasExponent || !(value >= -2147483648.0L && value <= 2147483647.0L)))
        throw FatalError(ErrorCode::TypeMismatch, decimalLongSuffixSite);
    return stored;
}

} // namespace hysgraf
