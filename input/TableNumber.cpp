#include "input/TableNumber.h"

#include "input/FieldReader.h"
#include "input/TableTokenizer.h"

namespace hysgraf {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isNaN(std::string_view text)
{
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    return text.size() == 3 && (text[0] | 0x20) == 'n' && (text[1] | 0x20) == 'a' && (text[2] | 0x20) == 'n';
}

} // namespace

CellNumber readCellNumber(std::string_view cell, DecimalComma decimalComma, float& value)
{
    const std::string_view text = trimBlanks(cell);
    if (text.empty() || isNaN(text))
        return CellNumber::Missing;
    // Longer than any number worth its digits: the conversion would use
    // only the first 255 characters anyway.
    constexpr std::size_t longest = 255;
    if (text.size() > longest)
        return CellNumber::NotANumber;

    // sign? digits [point digits] (e sign? digits)?, with at least one digit
    // in the mantissa; the point may be a comma where allowed.
    char normal[longest];
    std::size_t i = 0;
    std::size_t digits = 0;
    if (text[i] == '+' || text[i] == '-')
        normal[i] = text[i], ++i;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits)
        normal[i] = text[i];
    if (i < text.size() && (text[i] == '.' || (text[i] == ',' && decimalComma == DecimalComma::Allowed))) {
        normal[i++] = '.';
        for (; i < text.size() && isDigit(text[i]); ++i, ++digits)
            normal[i] = text[i];
    }
    if (digits == 0)
        return CellNumber::NotANumber;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        normal[i] = text[i];
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            normal[i] = text[i], ++i;
        std::size_t exponentDigits = 0;
        for (; i < text.size() && isDigit(text[i]); ++i, ++exponentDigits)
            normal[i] = text[i];
        if (exponentDigits == 0)
            return CellNumber::NotANumber;
    }
    if (i != text.size())
        return CellNumber::NotANumber;
    value = convertNumericItem(std::string_view(normal, i));
    return CellNumber::Number;
}

} // namespace hysgraf
