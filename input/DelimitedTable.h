#pragma once
// DelimitedTable: a spreadsheet's "save as CSV/TSV" of hysteresis
// parameters, one sample a row under a header row.
//
//     amostra;Hcr [mT];d_Hcr;Hc [mT];Mrs [mAm²];Ms [mAm²]
//     Basalt 12;45,2;1,1;20,3;0,0031;0,0145
//
// The delimiter is a tab if the header row holds one, else ";" if it holds
// one, else ","; cells are quoted as in RFC 4180; with ";" or a tab a
// decimal comma is accepted. Columns are found by name, without regard to
// letter case, blanks and a unit in brackets or parentheses:
//
//     sample, specimen, amostra, name     the sample's name (optional)
//     hcr, bcr / hc, bc / mrs, mr / ms    the four values, or else
//     hcr_hc, bcr_bc / mrs_ms, mr_ms      the two ratios (what --csv writes)
//     d_X, dX, sigma_X, X_err, X_error, X_sigma   the error of X (0 if absent)
//
// Where Hcr and Hc both carry a unit and they differ, Hcr is converted into
// Hc's unit (T, mT, µT or uT, Oe); likewise Mrs into Ms's (Am², mAm², µAm²,
// emu, memu; Am²/kg, emu/g). Each row becomes one addParRecord, or
// addRatioRecord for ratios; a row with an empty or NaN value is left out
// and noted with the column, and so is one whose ratios addParRecord cannot
// form (an Hc or Ms of 0, or below the single range, or an error equal to
// its value); a row of empty cells is passed over, and so are blank lines
// and MagIC separators before the header.
//
// Failures, all with segment 0x2600: a header without the columns needed
// ("Missing column hc"), two columns of the same meaning ("Duplicate
// column"), units that do not convert ("Units do not match in columns ..."),
// a cell that is not a number ("Not a number in line 7, column Hcr"), a row
// with more cells than the header ("More cells than columns in line 7";
// extra empty cells are ignored), and the tokenizer's own
// (input/TableTokenizer.h).

#include <cstdint>
#include <span>
#include <string_view>

#include "input/ByteSource.h"
#include "input/InputNotes.h"
#include "input/SampleTable.h"
#include "input/UnusableRows.h"

namespace hysgraf {

enum class Quantity : std::uint8_t { Hcr, Hc, Mrs, Ms, HcrHc, MrsMs };
constexpr std::size_t quantityCount = 6;

enum class ColumnKind : std::uint8_t { Other, Sample, Value, Error };

struct ColumnRole {
    ColumnKind kind = ColumnKind::Other;
    Quantity quantity = Quantity::Hcr; // for Value and Error
    std::string_view unit;             // the text in the brackets, if any
};

// What a header cell names: "Bc [mT]" is the value of Hc in mT, "d_Hcr"
// the error of Hcr, "Amostra" the sample's name.
ColumnRole classifyColumn(std::string_view header);

// The delimiter of a table whose header row is `headerLine`.
char tableDelimiter(std::string_view headerLine);

// Reads the table from its header row on; `delimiter` is tableDelimiter()
// of that row, found before any reading starts.
// `unusable`: where rows that cannot be used go (input/UnusableRows.h).
// `groupBy`, when not empty, names a column (its header without regard to
// letter case and blanks; a name of the sample's column, such as
// "sample", also finds that column under any of its names): each row's
// sample goes to the group of its cell there (SampleTable::selectGroup).
// A header without it is "Missing column" with the name given.
InputNotes readDelimitedTable(ByteSource& source, char delimiter, SampleTable& table,
    const UnusableRowSink& unusable = {}, std::string_view groupBy = {});

// The column of a header row that a --group-by name finds, or `noMatch`.
inline constexpr std::size_t noMatch = static_cast<std::size_t>(-1);
std::size_t groupColumn(std::span<const std::string> headers, std::string_view groupBy);

} // namespace hysgraf
