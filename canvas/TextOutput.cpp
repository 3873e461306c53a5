// The cursor rules of printText and tabToColumn, shared by the text grid
// of the graphics screen and the byte stream of a redirected output.

#include "canvas/TextOutput.h"

#include <algorithm>
#include <limits>

#include "canvas/Canvas.h"

namespace hysgraf {

namespace {

constexpr int gridColumns = 80;
constexpr int lastScrollRow = 29;

} // namespace

void TextOutput::printText(std::string_view text, LineEnd lineEnd)
{
    // A text that does not fit in what is left of the row starts a new one,
    // unless the row is still empty; a longer text then runs on over the
    // following rows. An empty text never starts a row.
    const auto length = static_cast<long long>(text.size());
    if (length > 0 && column() != 1 && length > gridColumns + 1 - column())
        newLine();
    for (const char character : text)
        writeCharacter(static_cast<unsigned char>(character));
    if (lineEnd == LineEnd::NewLine)
        newLine();
}

void TextOutput::tabToColumn(int n)
{
    const int target = (std::max(n, 1) - 1) % gridColumns + 1;
    if (column() > target)
        newLine();
    while (column() < target)
        writeCharacter(' ');
}

GridTextOutput::GridTextOutput(Canvas& canvas)
    : canvas_(canvas)
{
}

int GridTextOutput::column() const { return canvas_.textCursor().column; }

void GridTextOutput::writeCharacter(unsigned char code)
{
    // Column 81 means the row is full: the character goes to the next row.
    if (canvas_.textCursor().column > gridColumns)
        newLine();
    TextCursor cursor = canvas_.textCursor();
    canvas_.drawCharacterCell(cursor.row, cursor.column, code);
    ++cursor.column;
    canvas_.setTextCursor(cursor);
}

void GridTextOutput::newLine()
{
    TextCursor cursor = canvas_.textCursor();
    // From the bottom of the scroll area, or from row 30 below it, the area
    // scrolls and the cursor stays on its last row.
    if (cursor.row >= lastScrollRow) {
        canvas_.scrollTextWindow();
        cursor.row = lastScrollRow;
    } else {
        ++cursor.row;
    }
    cursor.column = 1;
    canvas_.setTextCursor(cursor);
}

ByteTextOutput::ByteTextOutput(std::FILE* stream)
    : stream_(stream)
{
}

int ByteTextOutput::column() const { return column_; }

// Text output reports no errors: a byte the stream refuses is dropped.
void ByteTextOutput::writeCharacter(unsigned char code)
{
    std::fputc(code, stream_);
    if (column_ < std::numeric_limits<int>::max())
        ++column_;
}

void ByteTextOutput::newLine()
{
    std::fputc(13, stream_);
    std::fputc(10, stream_);
    column_ = 1;
}

} // namespace hysgraf
