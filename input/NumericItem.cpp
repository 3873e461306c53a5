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
// At most 18 significant digits count, later ones only for the magnitude;
// the value is rounded to Extended, then to double, then to single. A
// suffix ! or # changes nothing; % demands a whole number in 16 bits and &
// one in 32 bits, written without point and exponent (an exponent letter
// without digits counts as an exponent): "Type mismatch" otherwise. The
// first character that fits neither the number nor a suffix ends the
// conversion, silently.
//
// A value beyond the double or the single range raises "Overflow", and so
// do &H and &O digits beyond 32 bits: a clear error rather than a value no
// one meant. The value is formed before its suffix is looked at, so 1E39%
// is an Overflow. Below the single range a value becomes subnormal or zero,
// and zero is always +0: the numbers of the file have no negative zero.

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#if HYSGRAF_SSE2
#include <emmintrin.h>
#endif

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

// Up to 2^53 and 10^22 the operands of the double shortcut are exact.
constexpr std::uint64_t exactDoubleMantissaLimit = std::uint64_t{1} << 53;
constexpr int maxExactDoublePower = 22;
constexpr double exactDoublePowersOfTen[maxExactDoublePower + 1] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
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

// mantissa * 10^exponent as the value is stored: rounded to Extended, then
// to double, then to single, each time to nearest; beyond the double or the
// single range is Overflow.
float storeDecimal(std::uint64_t mantissa, std::int64_t exponent, bool negative)
{
    if (mantissa == 0)
        return 0.0f;
    // A shortcut that gives the same single: with both operands exact in
    // double, the double quotient or product r is the correctly rounded
    // value, and rounding through Extended first yields r or a neighbour of
    // r. These three round to the same single unless one of them is a
    // midpoint between two singles (the 29 bits below single precision then
    // read 2^28), so that case, and results near the ends of the single
    // range, take the full route.
    if (mantissa < exactDoubleMantissaLimit && exponent >= -maxExactDoublePower && exponent <= maxExactDoublePower) {
        const double r = exponent >= 0 ? static_cast<double>(mantissa) * exactDoublePowersOfTen[exponent]
                                       : static_cast<double>(mantissa) / exactDoublePowersOfTen[-exponent];
        const std::uint64_t belowSingle = std::bit_cast<std::uint64_t>(r) & ((std::uint64_t{1} << 29) - 1);
        const bool nearMidpoint = belowSingle - ((std::uint64_t{1} << 28) - 1) <= 2;
        if (!nearMidpoint && r >= 0x1p-125 && r < 0x1p127) {
            const float single = static_cast<float>(r);
            return negative ? -single : single;
        }
    }
    Extended value = scaleByPowerOfTen(mantissa, exponent);
    if (negative)
        value = -value;
    const double asDouble = static_cast<double>(value);
    if (std::isinf(asDouble))
        throw FatalError(ErrorCode::Overflow, doubleRangeSite);
    const float asSingle = static_cast<float>(asDouble);
    if (std::isinf(asSingle))
        throw FatalError(ErrorCode::Overflow, singleRangeSite);
    return asSingle == 0.0f ? 0.0f : asSingle;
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

// The usual item of a file, such as -0.0153 or 1.646E-05, read where it
// lies (shortNumericReadable bytes at `text`): an optional sign, digits
// with at most one point, then perhaps E or D with an optional sign and at
// most four digits, and nothing else. For such a text the general conversion counts
// every digit (there are at most 15), leading zeros add nothing to the
// mantissa, each digit after the point lowers the exponent by one, the
// written exponent is added without reaching its saturation, and no suffix
// follows: the value is this mantissa and exponent, stored as every decimal
// is. Anything else, blanks included, is nothing here.
std::optional<float> convertPlainDecimal(const char* text, std::size_t length)
{
    constexpr std::size_t maxPlainExponentDigits = 4;
    // Bit i is set when byte i is a digit, for the bytes of the item only.
#if HYSGRAF_SSE2
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(
                                _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values)))
        & ((1u << length) - 1);
#else
    unsigned digits = 0;
    for (std::size_t b = 0; b < length; ++b)
        digits |= unsigned{text[b] >= '0' && text[b] <= '9'} << b;
#endif

    std::size_t i = 0;
    bool negative = false;
    if (length != 0 && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        i = 1;
    }
    const auto run = [&](std::size_t from) { return static_cast<std::size_t>(std::countr_one(digits >> from)); };
    const std::size_t wholeDigits = run(i);
    std::size_t end = i + wholeDigits;
    std::size_t fractionStart = end;
    std::size_t fractionDigits = 0;
    if (end < length && text[end] == '.') {
        fractionStart = end + 1;
        fractionDigits = run(fractionStart);
        end = fractionStart + fractionDigits;
    }
    std::uint64_t mantissa = 0;
    for (std::size_t k = 0; k < wholeDigits; ++k)
        mantissa = mantissa * 10 + static_cast<unsigned>(text[i + k] - '0');
    for (std::size_t k = 0; k < fractionDigits; ++k)
        mantissa = mantissa * 10 + static_cast<unsigned>(text[fractionStart + k] - '0');
    std::int64_t exponent = -static_cast<std::int64_t>(fractionDigits);

    if (end < length) {
        const char letter = text[end];
        if (letter != 'E' && letter != 'e' && letter != 'D' && letter != 'd')
            return std::nullopt;
        ++end;
        bool negativeExponent = false;
        if (end < length && (text[end] == '-' || text[end] == '+')) {
            negativeExponent = text[end] == '-';
            ++end;
        }
        const std::size_t exponentDigits = length - end;
        if (exponentDigits > maxPlainExponentDigits || run(end) != exponentDigits)
            return std::nullopt;
        std::int64_t written = 0;
        for (; end < length; ++end)
            written = written * 10 + (text[end] - '0');
        exponent += negativeExponent ? -written : written;
    }
    return storeDecimal(mantissa, exponent, negative);
}

// Every form of an item, by the rules at the top of this file.
float convertAnyItem(std::string_view text)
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
    for (; i < text.size(); ++i) {
        const char c = text[i];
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
        } else if (!isDecimalSpace(c)) {
            break;
        }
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

    const float stored = storeDecimal(mantissa, exponent, negative);

    // The whole-number suffixes want the number written as one: no point and
    // no exponent, so that the value is the mantissa (times a power of ten
    // only beyond 18 digits, far out of range), and within their range.
    const char suffix = next();
    auto wholeWithin = [&](std::uint64_t positiveLimit) {
        return !hasPoint && !hasExponent && (exponent == 0 || mantissa == 0)
            && mantissa <= positiveLimit + (negative ? 1 : 0);
    };
    if (suffix == '%' && !wholeWithin(32767))
        throw FatalError(ErrorCode::TypeMismatch, decimalShortSuffixSite);
    if (suffix == '&' && !wholeWithin(2147483647))
        throw FatalError(ErrorCode::TypeMismatch, decimalLongSuffixSite);
    return stored;
}

} // namespace

float convertShortNumericItem(const char* text, std::size_t length)
{
    if (const std::optional<float> plain = convertPlainDecimal(text, length))
        return *plain;
    return convertAnyItem(std::string_view(text, length));
}

float convertNumericItem(std::string_view text)
{
    if (text.size() < shortNumericLength) {
        char padded[shortNumericReadable] = {};
        std::memcpy(padded, text.data(), text.size());
        return convertShortNumericItem(padded, text.size());
    }
    return convertAnyItem(text);
}

float convertDecimal(std::uint64_t mantissa, std::int64_t exponent, bool negative)
{
    return storeDecimal(mantissa, exponent, negative);
}

} // namespace hysgraf
