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

// An empty cell or one of NaN (any letter case, with or without a sign):
// the cell carries no value.
bool isMissingCell(std::string_view cell);

// True when the number in the cell is written with a digit other than 0
// before its exponent: "1e-50" is, "0.0e5" is not. Such a number that reads
// as 0 lies below the single range.
bool writtenNonZero(std::string_view cell);

} // namespace hysgraf
