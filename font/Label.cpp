// drawLabel: text in the micro font at a world position.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "canvas/Canvas.h"
#include "common/Arithmetic.h"
#include "common/FatalError.h"
#include "font/MicroFont.h"

namespace hysgraf {
namespace {

constexpr Location colourSite{0x4000, 0x0010};
constexpr Location cellRightSite{0x4000, 0x0011};
constexpr Location cellTopSite{0x4000, 0x0012};
constexpr Location advanceSite{0x4000, 0x0013};

constexpr int glyphWidth = 3;
constexpr int glyphHeight = 5;
constexpr int lastColumn = canvasWidth - 1;
constexpr int lastRow = canvasHeight - 1;

// The font has glyphs for codes 0 to 127 only; the codes above show the
// blank cell of code 127.
constexpr unsigned char blankCode = 127;
constexpr unsigned char glyphCode(unsigned char code) { return code < 128 ? code : blankCode; }

enum class RowDirection { Upward, Downward };

// Which image rows and columns of a glyph anchored at a pixel land on the
// screen: columns firstColumn..lastColumn and rows firstRow..lastRow of the
// image, counted as putImage counts them.
struct VisiblePart {
    int firstColumn, lastColumn, firstRow, lastRow;
    bool whole() const
    {
        return firstColumn == 0 && lastColumn == glyphWidth - 1 && firstRow == 0 && lastRow == glyphHeight - 1;
    }
};

std::optional<VisiblePart> visiblePart(int column, int row, RowDirection direction)
{
    VisiblePart part{};
    part.firstColumn = std::max(0, -column);
    part.lastColumn = std::min(glyphWidth - 1, lastColumn - column);
    if (direction == RowDirection::Upward) {
        // Image row r lands on screen row `row - r`.
        part.firstRow = std::max(0, row - lastRow);
        part.lastRow = std::min(glyphHeight - 1, row);
    } else {
        part.firstRow = std::max(0, -row);
        part.lastRow = std::min(glyphHeight - 1, lastRow - row);
    }
    if (part.firstColumn > part.lastColumn || part.firstRow > part.lastRow)
        return std::nullopt;
    return part;
}

// A world coordinate that maps back onto the pixel: the inverse mapping,
// moved by the last bits that its rounding to single precision may have
// cost. `increasing` tells whether the pixel grows with the coordinate.
template<typename ToWorld, typename ToPixel>
std::optional<float> worldFor(int pixel, bool increasing, ToWorld toWorld, ToPixel toPixel)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    float world = toWorld(static_cast<float>(pixel));
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int mapped = toPixel(world);
        if (mapped == pixel)
            return world;
        const bool up = (mapped < pixel) == increasing;
        world = std::nextafter(world, up ? infinity : -infinity);
    }
    return std::nullopt;
}

// putImage refuses an image that leaves the screen, so a cell at an edge
// gets a copy of its glyph cut down to the columns and rows on the screen,
// anchored at the first of them. The copy keeps the glyph's bit layout:
// dropping the first columns shifts each plane byte left.
void putCroppedGlyph(Canvas& canvas, const MicroFont& font, unsigned char code, int column, int row,
    RowDirection direction, const VisiblePart& part)
{
    const int width = part.lastColumn - part.firstColumn + 1;
    const int height = part.lastRow - part.firstRow + 1;
    std::array<std::int16_t, 2 + 2 * glyphHeight> image{};
    image[0] = static_cast<std::int16_t>(width);
    image[1] = static_cast<std::int16_t>(height);
    const std::span<const std::int16_t> glyph = font.words().subspan(MicroFont::glyphStart(code), 2 + 2 * glyphHeight);
    for (int r = 0; r < height; ++r) {
        for (int half = 0; half < 2; ++half) {
            const auto word = static_cast<std::uint16_t>(glyph[2 + 2 * (part.firstRow + r) + half]);
            const auto low = static_cast<std::uint8_t>((word & 0xFF) << part.firstColumn);
            const auto high = static_cast<std::uint8_t>((word >> 8) << part.firstColumn);
            image[2 + 2 * r + half] = static_cast<std::int16_t>(low | (high << 8));
        }
    }

    const int anchorColumn = column + part.firstColumn;
    const int anchorRow = direction == RowDirection::Upward ? row - part.firstRow : row + part.firstRow;
    const std::optional<float> x = worldFor(
        anchorColumn, true, [&](float p) { return canvas.pixelToWorldX(p); },
        [&](float w) { return canvas.worldToPixelX(w); });
    // Under an upward window the row falls as world y grows.
    const std::optional<float> y = worldFor(
        anchorRow, direction == RowDirection::Downward, [&](float p) { return canvas.pixelToWorldY(p); },
        [&](float w) { return canvas.worldToPixelY(w); });
    // Only a window so far from world 0 that single precision cannot tell
    // neighbouring pixels apart could fail to name the pixel; the cell then
    // stays a plain box rather than ending the run.
    if (x && y)
        canvas.putImage({*x, *y}, image, 0, PutMode::And);
}

void putGlyph(Canvas& canvas, const MicroFont& font, unsigned char code, WorldPoint anchor, PixelPoint anchorPixel,
    RowDirection direction)
{
    const int column = anchorPixel.column;
    const int row = anchorPixel.row;
    const std::optional<VisiblePart> part = visiblePart(column, row, direction);
    if (!part)
        return;
    if (part->whole())
        canvas.putImage(anchor, font.words(), MicroFont::glyphStart(code), PutMode::And);
    else
        putCroppedGlyph(canvas, font, code, column, row, direction, *part);
}

} // namespace

void drawLabel(Canvas& canvas, const MicroFont& font, float& x, float y, std::string_view text, float colour)
{
    const std::size_t length = text.size();
    if (length == 0)
        return;
    // The window does not change while a label is drawn, so the three pixel
    // measures hold for every character.
    const float cellWidth = pixelWidthToWorld(canvas, 2);
    const float cellHeight = pixelHeightToWorld(canvas, 4);
    const float step = pixelWidthToWorld(canvas, 4);
    const std::int16_t boxColour = roundToInt16(colour, colourSite);
    // The height is negative exactly when rows are drawn upward, which is
    // also when putImage stacks an image's rows upward from its anchor.
    const RowDirection direction = cellHeight < 0 ? RowDirection::Upward : RowDirection::Downward;

    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char code = glyphCode(static_cast<unsigned char>(text[i]));
        const WorldPoint anchor{x, y};
        const WorldPoint corner{storeSingle(Extended(x) + cellWidth, cellRightSite),
            storeSingle(Extended(y) - cellHeight, cellTopSite)};
        // The box paints the cell in the label colour and clips itself; the
        // AND with the glyph then keeps that colour only on the glyph's set
        // pixels and turns the rest of the cell black. The box is the same
        // whichever corner comes first; naming the anchor last leaves its
        // pixel in lastPoint, where the glyph's clipping reads it.
        const CellImage* const cell = font.cell(code);
        if (cell == nullptr || !canvas.fillCell(corner, anchor, boxColour, *cell)) {
            canvas.drawBox(corner, anchor, boxColour, 0xFFFF, BoxMode::Filled);
            putGlyph(canvas, font, code, anchor, canvas.lastPixel(), direction);
        }
        x = storeSingle(Extended(x) + step, advanceSite);
    }
}

} // namespace hysgraf
