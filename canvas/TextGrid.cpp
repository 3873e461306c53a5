// The text grid of the graphics screen: 80 columns by 30 rows of opaque
// 8x16 cells, the scroll area of rows 1..29, and the text cursor. The grid
// shares nothing with the world window or lastPoint.

#include <algorithm>
#include <cstring>

#include "canvas/Canvas.h"
#include "canvas/PointPlacement.h"
#include "canvas/ScreenFont.h"

namespace hysgraf {

namespace {

constexpr int gridColumns = 80;
constexpr int gridRows = 30;
constexpr int scrollRows = 29;
constexpr std::uint8_t textColour = 15;
constexpr std::uint8_t cellBackground = 0;

} // namespace

TextCursor Canvas::textCursor() const { return textCursor_; }

void Canvas::setTextCursor(TextCursor cursor)
{
    if (cursor.row < 1 || cursor.row > gridRows || cursor.column < 1 || cursor.column > gridColumns + 1)
        throw FatalError(ErrorCode::IllegalFunctionCall, Location{0x5500, 0x0001});
    textCursor_ = cursor;
}

void Canvas::drawCharacterCell(int row, int column, unsigned char code)
{
    requireGraphicsMode(Location{0x5500, 0x0002});
    if (row < 1 || row > gridRows || column < 1 || column > gridColumns)
        throw FatalError(ErrorCode::IllegalFunctionCall, Location{0x5500, 0x0003});
    const auto glyph = screenGlyph(code);
    const int left = (column - 1) * glyphWidth;
    const int top = (row - 1) * glyphHeight;
    for (int y = 0; y < glyphHeight; ++y) {
        const auto line = raster_.row(top + y);
        for (int x = 0; x < glyphWidth; ++x)
            line[left + x] = (glyph[y] >> (7 - x)) & 1 ? textColour : cellBackground;
    }
}

void Canvas::scrollTextWindow()
{
    requireGraphicsMode(Location{0x5500, 0x0004});
    // Pixel rows 16..463 move up to 0..447; row 29 of the grid (pixel rows
    // 448..463) is cleared and row 30 is left alone.
    const auto pixels = raster_.all();
    const std::size_t rowBytes = Raster::width;
    const std::size_t cellRowBytes = rowBytes * glyphHeight;
    std::memmove(pixels.data(), pixels.data() + cellRowBytes, cellRowBytes * (scrollRows - 1));
    std::fill_n(pixels.data() + cellRowBytes * (scrollRows - 1), cellRowBytes, cellBackground);
}

} // namespace hysgraf
