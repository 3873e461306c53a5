// The numeric conversion of one item, checked against a slow reference
// written apart from it: the text is scanned by the same rules but the value
// is formed by strtold from the exact decimal digits (the correctly rounded
// extended value), then rounded to double and to single; the digits of an
// &H or &O item are converted by std::from_chars. Any difference in value
// or in the failure raised is a fault in one of the two.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "common/FatalError.h"
#include "input/FieldReader.h"

using namespace hysgraf;

namespace {

struct Outcome {
    std::optional<ErrorCode> error;
    float value = 0.0f;
};

bool ignoredInDecimal(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

Outcome referenceInteger(std::string_view text)
{
    // text starts just after the ampersand.
    std::size_t i = 0;
    int base = 8;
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
    // The digits are the longest run of the base's digit characters; their
    // value comes from the standard library's conversion, so that nothing
    // of the reader's own digit loop is repeated here.
    const std::string_view digitSet = base == 16 ? "0123456789abcdefABCDEF" : "01234567";
    const std::size_t end = std::min(text.find_first_not_of(digitSet, i), text.size());
    unsigned long long magnitude = 0;
    if (end > i) {
        const std::from_chars_result result = std::from_chars(text.data() + i, text.data() + end, magnitude, base);
        if (result.ec == std::errc::result_out_of_range || magnitude > 0xFFFFFFFFull)
            return {ErrorCode::Overflow};
    }
    i = end;
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    if (negative)
        bits = 0u - bits;
    const char suffix = i < text.size() ? text[i] : '\0';
    long long value = static_cast<std::int32_t>(bits);
    if ((bits >> 16) == 0 && suffix != '&')
        value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
    if (suffix == '%' && (value < -32768 || value > 32767))
        return {ErrorCode::TypeMismatch};
    return {std::nullopt, static_cast<float>(value)};
}

Outcome referenceDecimal(std::string_view text)
{
    std::size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && ignoredInDecimal(text[i]))
            ++i;
    };
    auto peek = [&]() -> char {
        skip();
        return i < text.size() ? text[i] : '\0';
    };
    bool negative = false;
    if (peek() == '+' || peek() == '-') {
        negative = text[i] == '-';
        ++i;
    }
    std::string digits; // every mantissa digit, leading zeros included
    long long pointPosition = -1;
    bool sawPoint = false;
    for (;;) {
        const char c = peek();
        if (c >= '0' && c <= '9') {
            digits += c;
            ++i;
        } else if (c == '.' && !sawPoint) {
            sawPoint = true;
            pointPosition = static_cast<long long>(digits.size());
            ++i;
        } else {
            break;
        }
    }
    if (!sawPoint)
        pointPosition = static_cast<long long>(digits.size());
    bool sawExponent = false;
    long long exponent = 0;
    if (const char c = peek(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        sawExponent = true;
        ++i;
        bool negativeExponent = false;
        if (peek() == '+' || peek() == '-') {
            negativeExponent = text[i] == '-';
            ++i;
        }
        while (peek() >= '0' && peek() <= '9') {
            if (exponent < 1000000)
                exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    const char suffix = peek();

    // The significant digits, the first 18 of them kept.
    const std::size_t firstSignificant = digits.find_first_not_of('0');
    std::string kept;
    long long scale = 0; // value = 0.kept * 10^scale
    if (firstSignificant != std::string::npos) {
        kept = digits.substr(firstSignificant, 18);
        scale = pointPosition - static_cast<long long>(firstSignificant) + exponent;
    }

    // The value is formed first, so a value out of range is "Overflow"
    // whatever suffix follows; then the suffix is checked.
    float single = 0.0f;
    if (!kept.empty()) {
        if (scale > 5000)
            return {ErrorCode::Overflow};
        if (scale >= -5000) {
            const std::string canonical = std::string(negative ? "-" : "") + "0." + kept + "e" + std::to_string(scale);
            const long double extended = std::strtold(canonical.c_str(), nullptr);
            const double rounded = static_cast<double>(extended);
            if (std::isinf(rounded))
                return {ErrorCode::Overflow};
            single = static_cast<float>(rounded);
            if (std::isinf(single))
                return {ErrorCode::Overflow};
        }
    }
    if (suffix == '%' || suffix == '&') {
        if (sawPoint || sawExponent)
            return {ErrorCode::TypeMismatch};
        // A whole number: its digits all lie before the point.
        const long long limit = suffix == '%' ? 32767 : 2147483647LL;
        long double whole = 0;
        for (char c : digits)
            whole = whole * 10 + (c - '0');
        if (whole > limit + (negative ? 1 : 0))
            return {ErrorCode::TypeMismatch};
    }
    return {std::nullopt, single == 0.0f ? 0.0f : single};
}

Outcome reference(std::string_view text)
{
    text = text.substr(0, 255);
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n'))
        ++start;
    text.remove_prefix(start);
    if (!text.empty() && text.front() == '&')
        return referenceInteger(text.substr(1));
    return referenceDecimal(text);
}

Outcome converted(std::string_view text)
{
    try {
        return {std::nullopt, convertNumericItem(text)};
    } catch (const FatalError& error) {
        return {error.code()};
    }
}

// The reader's short form, with the bytes after the text set to `filler`:
// they must play no part.
Outcome convertedInPlace(std::string_view text, char filler)
{
    char bytes[shortNumericReadable];
    std::memset(bytes, filler, sizeof bytes);
    std::memcpy(bytes, text.data(), text.size());
    try {
        return {std::nullopt, convertShortNumericItem(bytes, text.size())};
    } catch (const FatalError& error) {
        return {error.code()};
    }
}

std::string printable(std::string_view text)
{
    std::string shown;
    for (unsigned char c : text) {
        if (c >= 32 && c < 127 && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    return shown;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Outcome expected = reference(text);
    const Outcome actual = converted(text);
    HYSGRAF_FUZZ_CHECK(expected.error == actual.error, "text \"%s\": reference error %d, conversion error %d",
        printable(text).c_str(), expected.error ? static_cast<int>(*expected.error) : 0,
        actual.error ? static_cast<int>(*actual.error) : 0);
    if (!expected.error) {
        HYSGRAF_FUZZ_CHECK(std::memcmp(&expected.value, &actual.value, sizeof(float)) == 0,
            "text \"%s\": reference %.9g, conversion %.9g", printable(text).c_str(), expected.value, actual.value);
    }
    if (text.size() < shortNumericLength) {
        for (const char filler : {'9', '.', 'E', '\0'}) {
            const Outcome inPlace = convertedInPlace(text, filler);
            HYSGRAF_FUZZ_CHECK(inPlace.error == actual.error && std::memcmp(&inPlace.value, &actual.value, sizeof(float)) == 0,
                "text \"%s\" followed by '%c': in place %.9g (error %d), conversion %.9g", printable(text).c_str(),
                filler, inPlace.value, inPlace.error ? static_cast<int>(*inPlace.error) : 0, actual.value);
        }
    }
    return 0;
}
