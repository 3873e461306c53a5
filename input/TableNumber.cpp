/*
 * Turns the text of a table cell into a single-precision value, or reports it as missing or as no
 * number. The cell is trimmed and tested for a missing value, then one pass gathers its digits
 * into an integer mantissa and a power of ten for convertDecimal. Numbers too long for that go to
 * convertNumericItem as text instead. The caller's value is written only when the result is
 * Number.
 */
#include "input/TableNumber.h"

#include <algorithm>
#include <cstdint>

#include "input/FieldReader.h"
#include "input/TableTokenizer.h"

namespace hysgraf {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isNaN(std::string_view text)
{
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    // Setting bit 0x20 folds an ASCII capital to its small letter, so "NaN", "nan" and "-NAN" all
    // match.
    return text.size() == 3 && (text[0] | 0x20) == 'n' && (text[1] | 0x20) == 'a' && (text[2] | 0x20) == 'n';
}

} // namespace

bool isMissingCell(std::string_view cell)
{
    const std::string_view text = trimBlanks(cell);
    return text.empty() || isNaN(text);
}

CellNumber readCellNumber(std::string_view cell, DecimalComma decimalComma, float& value)
{
    const std::string_view text = trimBlanks(cell);
    if (text.empty() || isNaN(text))
        return CellNumber::Missing;

    // sign? digits [point digits] (e sign? digits)?, with at least one digit
    // in the mantissa; the point may be a comma where allowed. The digits
    // are collected here and converted as a numeric item's would be; the
    // rare number of more digits than the conversion uses, or of a long
    // exponent, goes through the numeric item's own text route.
    std::size_t i = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '+' || text[0] == '-')
        ++i;
    constexpr int maxSignificantDigits = 18;
    std::uint64_t mantissa = 0;
    int significantDigits = 0;
    std::size_t digits = 0;
    std::int64_t exponent = 0;
    bool textRoute = false;
    auto takeDigit = [&](char c) {
        ++digits;
        // Leading zeros count as digits but use up no precision: "0.0031" ends with mantissa 31
        // and exponent -4.
        if (mantissa == 0 && c == '0')
            return;
        // Eighteen digits stay below 10^18 and so fit 64 bits; a further one leaves the mantissa
        // incomplete, and textRoute keeps it from being used.
        if (significantDigits == maxSignificantDigits) {
            textRoute = true;
            return;
        }
        mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        ++significantDigits;
    };
    for (; i < text.size() && isDigit(text[i]); ++i)
        takeDigit(text[i]);
    std::size_t point = std::string_view::npos;
    if (i < text.size() && (text[i] == '.' || (text[i] == ',' && decimalComma == DecimalComma::Allowed))) {
        point = i;
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            takeDigit(text[i]);
            --exponent;
        }
    }
    if (digits == 0)
        return CellNumber::NotANumber;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        std::int64_t written = 0;
        std::size_t exponentDigits = 0;
        // Digits after the sixth are consumed but not added, so the sum cannot overflow; textRoute
        // is set for such exponents.
        for (; i < text.size() && isDigit(text[i]); ++i, ++exponentDigits)
            if (exponentDigits < 6)
                written = written * 10 + (text[i] - '0');
        if (exponentDigits == 0)
            return CellNumber::NotANumber;
        textRoute = textRoute || exponentDigits > 5;
        // Added to the count of decimals: "1.5e-3" gives mantissa 15 and exponent -1 - 3 = -4.
        exponent += negativeExponent ? -written : written;
    }
    // With commas allowed, "1,234.5" stops at its second separator and is refused here.
    if (i != text.size())
        return CellNumber::NotANumber;
    if (!textRoute) {
        value = convertDecimal(mantissa, exponent, negative);
        return CellNumber::Number;
    }
    constexpr std::size_t longest = 255;
    if (text.size() > longest)
        return CellNumber::NotANumber;
    char normal[longest];
    text.copy(normal, text.size());
    // The copy gets a point in place of a decimal comma, at the same length.
    if (point != std::string_view::npos)
        normal[point] = '.';
    value = convertNumericItem(std::string_view(normal, text.size()));
    return CellNumber::Number;
}

bool writtenNonZero(std::string_view cell)
{
    // Looks at digits only, so "x7" gives true as well; the answer has meaning only for a cell
    // that reads as a number.
    for (char c : trimBlanks(cell)) {
        if (c == 'e' || c == 'E')
            return false;
        if (c >= '1' && c <= '9')
            return true;
    }
    return false;
}

} // namespace hysgraf
