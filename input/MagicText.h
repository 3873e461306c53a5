#pragma once
// MagicText: a MagIC text file as tables of records, for the readers of its
// tables (specimens, rmag_hysteresis, measurements).
//
//     tab<TAB>specimens                      line 1: "tab" (or "tab delimited")
//                                            and the table name; empty cells
//                                            after the name are ignored
//     specimen<TAB>hyst_bc<TAB>hyst_bcr      line 2: the column names
//     sp01<TAB>0.0203<TAB>0.0452             one record a line, tab-separated
//     >>>>>>>>>>                             an upload file: the next table
//     tab<TAB>sites                          follows the separator
//     ...
//
// Lines end in LF or CR LF, byte-order marks before the first line are
// dropped, cells are never quoted. Use:
//
//     MagicText text(source);
//     while (text.nextTable()) {
//         if (text.tableName() != "specimens")
//             continue;                      // the next nextTable() skips it
//         const std::size_t bc = text.columnIndex("hyst_bc");
//         while (text.nextRecord())
//             use(text.cell(bc));            // "" when the record lacks it
//     }
//
// Blank lines are passed over. A record with more cells than the table has
// columns raises "More cells than columns" (extra empty cells, which some
// writers add, are ignored); the tokenizer's own limits and reports hold
// (input/TableTokenizer.h). Reports carry segment 0x2500 and "in line N".

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "input/ByteSource.h"
#include "input/TableTokenizer.h"
#include "input/UnusableRows.h"

namespace hysgraf {

// The table name of a MagIC file's first line, split at its tabs: the second
// cell when the first is "tab" or "tab delimited" (blanks around them
// allowed), else empty.
std::string_view magicTableName(std::span<const std::string_view> firstLineCells);

class MagicText {
public:
    static constexpr std::uint16_t segment = 0x2500;
    static constexpr std::size_t noColumn = static_cast<std::size_t>(-1);

    explicit MagicText(ByteSource& source);

    // Moves to the next table, past what is left of the current one; false
    // when the data end first.
    bool nextTable();
    std::string_view tableName() const { return tableName_; }
    std::span<const std::string> columnNames() const { return columns_; }
    // The index of a column by its exact name, or noColumn; a name that two
    // columns carry is "Duplicate column". Only the columns a reader asks
    // for are checked, so a table may repeat a column no reader uses.
    std::size_t columnIndex(std::string_view name) const;

    // Moves to the next record of the current table; false at the separator
    // before the next table or at the end of the data.
    bool nextRecord();
    // A cell of the current record, blanks trimmed; empty for noColumn and
    // for the columns after the record's last cell.
    std::string_view cell(std::size_t column) const;
    std::size_t cellCount() const { return tokenizer_.cells().size(); }
    std::uint64_t lineNumber() const { return tokenizer_.lineNumber(); }
    // "in line 7": the start of a report's detail about the current record.
    std::string inLine() const { return tokenizer_.inLine(); }

    // With a sink (--keep-going), a record that cannot be used is handed to
    // it and passed over (input/UnusableRows.h); without one it ends the read.
    void passOverUnusableRows(UnusableRowSink sink) { unusable_ = std::move(sink); }
    // Tells the sink of the current record and returns true; false when the
    // read has no sink, and the caller raises its error.
    bool passOver(RowFault fault, std::string_view column = {}) const
    {
        if (!unusable_)
            return false;
        unusable_({lineNumber(), fault, std::string(column)});
        return true;
    }

private:
    bool atSeparator() const;
    bool atBlankLine() const;

    TableTokenizer tokenizer_;
    std::string tableName_;
    std::vector<std::string> columns_;
    // The tokenizer holds a record that nextTable() has yet to look at.
    bool pending_ = false;
    bool inTable_ = false;
    UnusableRowSink unusable_;
};

} // namespace hysgraf
