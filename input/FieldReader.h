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
// from its ByteSource and keeps one character of look-back.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "input/ByteSource.h"

namespace hysgraf {

class FieldReader {
public:
    explicit FieldReader(ByteSource& source);

    // True when the next character read would meet the end of the data.
    bool atEndOfFile();

    // The next item as a string; the view is valid until the next call.
    std::string_view readStringItem();

    // The next item as a number, in single precision.
    float readNumericItem();

    // Moves past the rest of the current line. The text is not kept.
    void readRestOfLine();

private:
    // ... implementation state: the block buffer, position, end flag,
    // the previous byte for the LF-then-CR rule, the item text.
};

// The numeric conversion of one collected item text (at most its first 255
// characters take part). Exposed for tests and fuzzing.
float convertNumericItem(std::string_view text);

} // namespace hysgraf
