#pragma once
// The numbers of the table readers: a cell holds one decimal number and
// nothing else, or nothing at all.
//
//     "45.2"  "-1.5e-3"  " 2 "         numbers (blanks around are trimmed)
//     "0,0153"                          a number where decimal commas are allowed
//     ""  "NaN"                         missing: no value
//     "12abc"  "&HFF"  "1,234.5"  "inf" not a number
//
// A number is converted exactly as a numeric item of the measurement file is
// (convertNumericItem), so a table and a measurement file that hold the
// same text hold the same single-precision value; beyond the single range
// it raises "Overflow".

#include <string_view>

namespace hysgraf {

enum class DecimalComma { Refused, Allowed };
enum class CellNumber { Number, Missing, NotANumber };

CellNumber readCellNumber(std::string_view cell, DecimalComma decimalComma, float& value);

} // namespace hysgraf
