#pragma once
// FieldReader: the measurement file as a sequence of items.
//
// Items are separated by commas and line ends (CR, or CR LF); a lone LF
// separates nothing. Blanks around items are dropped, quotation marks
// enclose string items that may hold commas and line ends, NUL bytes are
// ignored, and the data end at the end of the bytes or at the first byte 26.
//
//     AMO,"Basalt, 12",0.0153,g<CR><LF>
//     \-/ \----------/ \----/ |
//      |        |         |   string item "g", ended by the line end
//      |        |         numeric item 0.0153
//      |        quoted string item: Basalt, 12
//      string item "AMO"
//
// Each operation starts exactly where the previous one stopped. A required
// item after the end of the data raises "Input past end of file"; a bad
// number raises "Overflow" or "Type mismatch"; a string item longer than
// 32767 characters "Out of string space". The reader pulls 64 KiB blocks
// from its ByteSource, or scans them in place where the source lends them,
// and keeps one character of look-back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "input/ByteSource.h"

namespace hysgraf {

// The texts that convertShortNumericItem (below) takes.
inline constexpr std::size_t shortNumericLength = 16;
inline constexpr std::size_t shortNumericReadable = 16;

class FieldReader {
public:
    explicit FieldReader(ByteSource& source);

    // True when the next character read would meet the end of the data.
    bool atEndOfFile() { return peek() == endOfData; }

    // The next item as a string; the view is valid until the next call.
    std::string_view readStringItem();

    // The next item as a number, in single precision.
    float readNumericItem();

    // Moves past the rest of the current line. The text is not kept.
    void readRestOfLine();

    // The next key item that `dropsLine` does not accept, or nothing when
    // the data end before a key item. The same as repeating atEndOfFile,
    // readStringItem and, after a key that `dropsLine` accepts,
    // readRestOfLine; but dropped lines make up most files, and the plain
    // ones are taken here in one step each. The view is valid until the
    // next call.
    using KeyTest = bool (*)(std::string_view key);
    std::optional<std::string_view> readKeyItem(KeyTest dropsLine);

private:
    static constexpr int endOfData = -1;
    static constexpr std::size_t blockSize = 64 * 1024;
    // Room after the data of a block, so that sixteen bytes can be loaded
    // at any position; what lies past the data is never taken for data.
    static constexpr std::size_t blockSlack = ByteSource::lendSlack;
    static constexpr std::size_t maxStringLength = 32767;
    static constexpr std::size_t maxNumericText = 255;

    // The next byte, not consumed, or endOfData. This is the one character
    // of look-back: a byte that ends an item is looked at here and only
    // consumed by advance() when the rules say so.
    int peek()
    {
        if (cursor_ == limit_ && !refill())
            return endOfData;
        return *cursor_;
    }
    void advance() { ++cursor_; }
    bool refill();

    bool startItem();
    void finishLineEnd();
    void applyAfterItemRule();
    std::string_view readStringItemInGeneral();
    void readQuotedString();
    void readUnquotedString();
    void appendAfterBlanks(std::uint64_t& pendingBlanks, const unsigned char* run, std::size_t length);
    float readNumericItemInGeneral();
    void readRestOfLineInGeneral();

    ByteSource& source_;
    std::unique_ptr<unsigned char[]> block_;
    // The current block starts here, in the reader's own buffer or in
    // bytes lent by the source. Bit i of the marks (a little-endian bit
    // string) is set when byte i of the block is a CR; eight cleared bytes
    // after the block's marks allow a 64-bit load at any of their bytes.
    static constexpr std::size_t lineEndMarksSlack = 8;
    const unsigned char* blockStart_ = nullptr;
    std::unique_ptr<unsigned char[]> lineEndMarks_;
    // The unread part of the current block.
    const unsigned char* cursor_ = nullptr;
    const unsigned char* limit_ = nullptr;
    // A byte 26 cut the current block short: the data end with it.
    bool endInBlock_ = false;
    // The end flag: once set, every read meets the end.
    bool ended_ = false;
    // The value of the last string item, in one buffer of the largest size
    // a value may have, so that reading allocates nothing; and the text of
    // the last numeric item.
    std::unique_ptr<char[]> itemText_;
    std::size_t itemLength_ = 0;
    char numericText_[maxNumericText];
    static_assert(maxNumericText >= shortNumericReadable);
};

// The numeric conversion of one collected item text (at most its first 255
// characters take part). Exposed for tests and fuzzing.
float convertNumericItem(std::string_view text);

// The same for a text shorter than shortNumericLength at `text`, where
// shortNumericReadable bytes may be read whatever the length: the reader's
// usual item, converted where it lies. The bytes after the text play no
// part.
float convertShortNumericItem(const char* text, std::size_t length);

// mantissa * 10^exponent stored as a numeric item's value is: the same
// rounding, the same Overflow. For readers that collect the digits of a
// number themselves; the mantissa must be exact (at most 18 digits).
float convertDecimal(std::uint64_t mantissa, std::int64_t exponent, bool negative);

} // namespace hysgraf
