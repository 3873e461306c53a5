/*
 * Splits the tokenizer's single forward stream of records into tables. nextTable() finds a header
 * line and takes the line after it as column names; nextRecord() then walks the records until a
 * separator or the end of the data. Both advance the same tokenizer, so nothing can be read twice,
 * and cell() looks into whatever record it holds now. inTable_ says whether records of the current
 * table may remain, pending_ that the held record is still to be examined.
 */
#include "input/MagicText.h"

#include <algorithm>

namespace hysgraf {
namespace {

constexpr Location tooManyCellsSite{MagicText::segment, 0x0001};
constexpr Location duplicateSite{MagicText::segment, 0x0002};

// Folds only ASCII capitals of the first argument, whatever the locale; the second must already be
// lower case. "Tab" matches "tab".
bool equalIgnoringCase(std::string_view text, std::string_view lowerCase)
{
    return text.size() == lowerCase.size()
        && std::equal(text.begin(), text.end(), lowerCase.begin(), [](char c, char l) {
               return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == l;
           });
}

} // namespace

std::string_view magicTableName(std::span<const std::string_view> firstLineCells)
{
    if (firstLineCells.size() < 2)
        return {};
    const std::string_view first = trimBlanks(firstLineCells[0]);
    if (!equalIgnoringCase(first, "tab") && !equalIgnoringCase(first, "tab delimited"))
        return {};
    return trimBlanks(firstLineCells[1]);
}

MagicText::MagicText(ByteSource& source)
    : tokenizer_(source, '\t', Quoting::None, segment)
{
}

bool MagicText::atSeparator() const
{
    return trimBlanks(tokenizer_.cells().front()).starts_with(">>>>");
}

bool MagicText::atBlankLine() const
{
    // A first cell with text settles the answer without a scan of the others.
    if (!tokenizer_.cells().front().empty() && trimBlanks(tokenizer_.cells().front()).size() > 0)
        return false;
    return std::all_of(tokenizer_.cells().begin(), tokenizer_.cells().end(),
        [](std::string_view cell) { return trimBlanks(cell).empty(); });
}

std::size_t MagicText::columnIndex(std::string_view name) const
{
    const auto found = std::find(columns_.begin(), columns_.end(), name);
    if (found == columns_.end())
        return noColumn;
    // Which of two columns of one name holds the value cannot be told; the
    // same report as the delimited tables give.
    if (std::find(found + 1, columns_.end(), name) != columns_.end())
        throw FatalError(ErrorCode::DuplicateColumn, duplicateSite, reportDetail(name));
    return static_cast<std::size_t>(found - columns_.begin());
}

bool MagicText::nextTable()
{
    for (;;) {
        // A held separator must be looked at before another record is read, or it would be lost.
        if (pending_)
            pending_ = false;
        else if (!tokenizer_.nextRecord())
            return false;
        if (inTable_) {
            // What is left of the table before: passed over up to its end.
            if (atSeparator())
                inTable_ = false;
            continue;
        }
        if (atBlankLine() || atSeparator())
            continue;
        const std::string_view name = magicTableName(tokenizer_.cells());
        if (name.empty())
            continue; // not the start of a table: nothing here can be read
        // Copied now, because name views a cell of the record that the next read replaces.
        tableName_.assign(name);
        columns_.clear();
        inTable_ = true;
        bool more = tokenizer_.nextRecord();
        while (more && atBlankLine())
            more = tokenizer_.nextRecord();
        // Left for nextRecord() to find, which then ends the table. If it were dropped here, the
        // next table's header would be taken for a record of this one.
        if (more && atSeparator())
            pending_ = true; // a table without column names or records
        else if (more) {
            for (std::string_view column : tokenizer_.cells())
                columns_.emplace_back(trimBlanks(column));
        }
        return true;
    }
}

bool MagicText::nextRecord()
{
    while (inTable_) {
        if (pending_)
            pending_ = false;
        else if (!tokenizer_.nextRecord()) {
            inTable_ = false;
            return false;
        }
        if (atSeparator()) {
            inTable_ = false;
            return false;
        }
        if (atBlankLine())
            continue;
        const std::span<const std::string_view> cells = tokenizer_.cells();
        bool tooMany = false;
        // With 3 columns and 5 cells, cells 3 and 4 are checked, and the first one with text
        // decides.
        for (std::size_t i = columns_.size(); i < cells.size() && !tooMany; ++i)
            tooMany = !trimBlanks(cells[i]).empty();
        if (!tooMany)
            return true;
        if (!passOver(RowFault::TooManyCells))
            throw FatalError(ErrorCode::TooManyCells, tooManyCellsSite, inLine());
    }
    return false;
}

std::string_view MagicText::cell(std::size_t column) const
{
    const std::span<const std::string_view> cells = tokenizer_.cells();
    // noColumn is the largest std::size_t, so this comparison covers it too.
    return column < cells.size() ? trimBlanks(cells[column]) : std::string_view();
}

} // namespace hysgraf
