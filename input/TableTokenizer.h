#pragma once
// TableTokenizer: a text table as records of cells, read from a ByteSource.
//
// The common ground of the table readers (MagIC text files, spreadsheet
// CSV and TSV). A record is one line; cells are separated by the delimiter
// the reader chooses; a line ends in LF, CR LF or a lone CR. With
// Quoting::Rfc4180 a cell that begins with a quotation mark runs to the
// next lone quotation mark, may hold delimiters and line ends, and "" in it
// stands for one quotation mark:
//
//     sample;Hcr [mT];Hc [mT]<LF>          cells: sample | Hcr [mT] | Hc [mT]
//     "Basalt; 12";45,2;20,3<CR><LF>       cells: Basalt; 12 | 45,2 | 20,3
//     <LF>                                 one empty cell
//
// UTF-8 byte-order marks before the first record are dropped, and the data
// end at the end of the bytes or at the first byte 26, as in the
// measurement file. Cells are handed out as they are, blanks included;
// what a cell means is the reader's business.
//
// Memory is bounded whatever the input: a record is held whole, in place,
// up to maximumRecordBytes, with at most maximumCells cells; a record
// beyond either is "Line too long". A control
// character other than tab, CR and LF is "Not a text file"; a quoted cell
// still open at the end of the data is "Unclosed quotation". Every such
// report names the line the record starts on, and `site` is the location
// the reader's reports carry.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "common/FatalError.h"
#include "input/ByteSource.h"

namespace hysgraf {

enum class Quoting { None, Rfc4180 };

class TableTokenizer {
public:
    static constexpr std::size_t maximumRecordBytes = std::size_t{1} << 20;
    static constexpr std::size_t maximumCells = 10000;

    // `segment` is the location segment of the reader that owns the
    // tokenizer; the offsets 0x00F0 to 0x00FF of it are the tokenizer's.
    TableTokenizer(ByteSource& source, char delimiter, Quoting quoting, std::uint16_t segment);

    // Moves to the next record; false when the data end before one.
    bool nextRecord();

    // The cells of the current record, valid until the next call.
    std::span<const std::string_view> cells() const { return cells_; }

    // The line the current record starts on, counted from 1.
    std::uint64_t lineNumber() const { return recordLine_; }

    // "in line 7": the start of the details of the readers' reports.
    std::string inLine() const;

private:
    enum class CellState { Plain, Quoted, QuoteInQuoted, AfterQuoted };

    bool readMore();
    std::size_t scanPlainCells(const unsigned char* bytes, std::size_t position, std::size_t end);
    void endCell();
    [[noreturn]] void raise(ErrorCode code, std::uint16_t offset) const;

    ByteSource& source_;
    unsigned char delimiter_;
    Quoting quoting_;
    std::uint16_t segment_;
    // What each byte is to the scanner: text, delimiter, line end, quotation
    // mark or a control character; fixed by the delimiter and the quoting.
    unsigned char classes_[256];

    // Bytes [0, end_) of the buffer have been read; the current record
    // starts at recordStart_, scanning is at position_.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t end_ = 0;
    std::size_t recordStart_ = 0;
    std::size_t position_ = 0;
    bool ended_ = false;
    bool atStart_ = true;
    bool skipLineFeed_ = false;

    // The cell being scanned: where it starts and, for a cell that was
    // quoted, where its next unquoted byte is written.
    CellState state_ = CellState::Plain;
    std::size_t cellStart_ = 0;
    std::size_t write_ = 0;

    // Cells as offsets from the record's start while it is scanned, so
    // that moving the record to the front of the buffer changes nothing.
    struct CellSpan {
        std::size_t begin, length;
    };
    std::vector<CellSpan> spans_;
    std::vector<std::string_view> cells_;

    std::uint64_t line_ = 1;
    std::uint64_t recordLine_ = 0;
};

// Blanks (space and tab) trimmed off both ends.
std::string_view trimBlanks(std::string_view text);

} // namespace hysgraf
