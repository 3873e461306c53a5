// putImage: a stored image combined onto the canvas at a world point.
//
// Image layout, read from a table of 16-bit words, each word holding two
// bytes low byte first. Byte offsets count from the image's first word:
//
//     0   width w, 1..640            (one word)
//     2   height h, 1..480           (one word)
//     4   h rows, row 0 first; each row is four plane rows (planes 0, 1,
//         2, 3) of B = (w + 7) / 8 bytes
//
// Pixel i of a plane row is bit 7 - i % 8 of byte i / 8; the bits past
// pixel w - 1 are ignored. An image pixel's colour has bit p from plane p.
// The image is 4 + 4 * B * h bytes long, so a 3x5 glyph fills 12 words.
//
// Under a world window with y growing upward the anchor is the image's
// lower-left pixel and row r goes to screen row py - r; otherwise the anchor
// is its upper-left pixel and row r goes to py + r. Column px + i takes
// pixel i. The whole image must lie on the screen: nothing is clipped, and
// an image that does not fit is refused with nothing drawn. The modes
// combine bitwise on the 4-bit colour: OR, AND, NOT image (15 - img), copy,
// XOR.

#include <algorithm>
#include <array>
#include <cstring>

#include "canvas/Canvas.h"
#include "canvas/Clipping.h"
#include "canvas/PointPlacement.h"

namespace hysgraf {

namespace {

// The bytes of an image held in 16-bit words, low byte first.
class ImageBytes {
public:
    ImageBytes(std::span<const std::int16_t> words, std::size_t first)
        : words_(words)
        , first_(first)
    {
    }

    // Whether the table holds `count` bytes from the image's start.
    bool holds(std::size_t count) const
    {
        return first_ <= words_.size() && (count + 1) / 2 <= words_.size() - first_;
    }

    std::uint8_t at(std::size_t offset) const
    {
        const auto word = static_cast<std::uint16_t>(words_[first_ + offset / 2]);
        return static_cast<std::uint8_t>(offset % 2 == 0 ? word & 0xFF : word >> 8);
    }

    std::uint16_t word(std::size_t offset) const { return static_cast<std::uint16_t>(at(offset) | (at(offset + 1) << 8)); }

    // The word at an even offset: its two bytes at once.
    std::uint16_t evenWord(std::size_t offset) const { return static_cast<std::uint16_t>(words_[first_ + offset / 2]); }

private:
    std::span<const std::int16_t> words_;
    std::size_t first_;
};

// spreadBits[b] holds the eight pixels of a plane byte b, pixel i (bit
// 7 - i) in byte i, as 0 or 1. Four of them, shifted to their plane's bit
// and or-ed together in a 64-bit word, give eight colours at once: no byte
// exceeds 15, so nothing carries into the next byte whatever the byte order.
using EightPixels = std::array<std::uint8_t, 8>;

constexpr std::array<EightPixels, 256> spreadBits = [] {
    std::array<EightPixels, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        for (int i = 0; i < 8; ++i)
            table[static_cast<std::size_t>(byte)][static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((byte >> (7 - i)) & 1);
    }
    return table;
}();

// keepMasks[b]: the AND masks of a glyph row whose planes all hold b, 0x0F
// where a pixel is set and 0 where it is clear.
constexpr std::array<EightPixels, 256> keepMasks = [] {
    std::array<EightPixels, 256> table{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        for (std::size_t i = 0; i < 8; ++i)
            table[byte][i] = static_cast<std::uint8_t>(15 * spreadBits[byte][i]);
    }
    return table;
}();

std::uint64_t spreadWord(std::uint8_t byte)
{
    std::uint64_t word;
    std::memcpy(&word, spreadBits[byte].data(), sizeof word);
    return word;
}

// The colours of pixels 8 * chunk .. 8 * chunk + 7 of image row `rowStart`.
EightPixels decodeChunk(const ImageBytes& image, std::size_t rowStart, std::size_t planeBytes, std::size_t chunk)
{
    std::uint64_t colours = 0;
    for (std::size_t plane = 0; plane < 4; ++plane)
        colours |= spreadWord(image.at(rowStart + plane * planeBytes + chunk)) << plane;
    EightPixels pixels;
    std::memcpy(pixels.data(), &colours, sizeof colours);
    return pixels;
}

// One row of decoded image colours combined onto the canvas row, the mode
// chosen once for the row.
template<PutMode mode>
void combineRow(std::uint8_t* target, const std::uint8_t* colours, int width)
{
    for (int i = 0; i < width; ++i) {
        const std::uint8_t old = target[i];
        const std::uint8_t image = colours[i];
        if constexpr (mode == PutMode::Or)
            target[i] = old | image;
        else if constexpr (mode == PutMode::And)
            target[i] = old & image;
        else if constexpr (mode == PutMode::Not)
            target[i] = static_cast<std::uint8_t>(15 - image);
        else if constexpr (mode == PutMode::Copy)
            target[i] = image;
        else
            target[i] = old ^ image;
    }
}

void combineRow(PutMode mode, std::uint8_t* target, const std::uint8_t* colours, int width)
{
    switch (mode) {
    case PutMode::Or: return combineRow<PutMode::Or>(target, colours, width);
    case PutMode::And: return combineRow<PutMode::And>(target, colours, width);
    case PutMode::Not: return combineRow<PutMode::Not>(target, colours, width);
    case PutMode::Copy: return combineRow<PutMode::Copy>(target, colours, width);
    case PutMode::Xor: return combineRow<PutMode::Xor>(target, colours, width);
    }
}

} // namespace

void Canvas::putImage(WorldPoint anchor, std::span<const std::int16_t> words, std::size_t first, PutMode mode)
{
    requireGraphicsMode(Location{0x5400, 0x0001});
    const Placement pixel = placePoint(anchor);
    const auto modeNumber = static_cast<int>(mode);
    if (modeNumber < 0 || modeNumber > 4)
        throw FatalError(ErrorCode::IllegalFunctionCall, Location{0x5400, 0x0002});

    const ImageBytes image(words, first);
    if (!image.holds(4))
        throw FatalError(ErrorCode::IllegalFunctionCall, Location{0x5400, 0x0003});
    const int width = image.word(0);
    const int height = image.word(2);
    if (width == 0 || height == 0)
        throw FatalError(ErrorCode::IllegalFunctionCall, Location{0x5400, 0x0004});

    const bool upward = window_.active && !window_.yDown;
    const int px = pixel.column;
    const int py = pixel.row;
    const int topRow = upward ? py - height + 1 : py;
    const int bottomRow = upward ? py : py + height - 1;
    if (px < firstColumn || px + width - 1 > lastColumn || topRow < firstRow || bottomRow > lastRow)
        throw FatalError(ErrorCode::IllegalFunctionCall, Location{0x5400, 0x0005});

    const std::size_t planeBytes = (static_cast<std::size_t>(width) + 7) / 8;
    const std::size_t rowBytes = 4 * planeBytes;
    if (!image.holds(4 + rowBytes * static_cast<std::size_t>(height)))
        throw FatalError(ErrorCode::IllegalFunctionCall, Location{0x5400, 0x0006});

    // The width fits the screen, so a row's colours fit 640 bytes.
    std::array<std::uint8_t, canvasWidth> colours;
    const bool glyphRows = planeBytes == 1 && mode == PutMode::And;
    // Rows are found by an offset that steps a row at a time, up or down.
    std::uint8_t* const pixels = raster_.all().data();
    const std::ptrdiff_t rowStep = upward ? -canvasWidth : canvasWidth;
    std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(py) * canvasWidth + px;
    for (int r = 0; r < height; ++r, offset += rowStep) {
        std::uint8_t* const target = pixels + offset;
        const std::size_t rowStart = 4 + rowBytes * static_cast<std::size_t>(r);
        if (glyphRows) {
            // A glyph row: when the four planes agree, every pixel is 15,
            // which keeps the canvas pixel, or 0, which clears it. The row
            // is two whole words, at the even offset 4 + 4 * r.
            const std::uint16_t planes01 = image.evenWord(rowStart);
            const std::uint16_t planes23 = image.evenWord(rowStart + 2);
            if (planes01 == planes23 && (planes01 >> 8) == (planes01 & 0xFF)) {
                const EightPixels& keep = keepMasks[planes01 & 0xFF];
                if (width == 3) {
                    // The micro font's glyphs.
                    target[0] &= keep[0];
                    target[1] &= keep[1];
                    target[2] &= keep[2];
                } else {
                    for (int i = 0; i < width; ++i)
                        target[i] &= keep[static_cast<std::size_t>(i)];
                }
                continue;
            }
        }
        for (std::size_t chunk = 0; chunk < planeBytes; ++chunk) {
            const EightPixels pixels = decodeChunk(image, rowStart, planeBytes, chunk);
            std::memcpy(colours.data() + 8 * chunk, pixels.data(), pixels.size());
        }
        combineRow(mode, target, colours.data(), width);
    }
}

std::optional<CellImage> cellImageOf(std::span<const std::int16_t> words, std::size_t first)
{
    const ImageBytes image(words, first);
    if (!image.holds(4))
        return std::nullopt;
    const int width = image.word(0);
    const int height = image.word(2);
    if (width < 1 || width > 8 || height < 1 || height > 8 || !image.holds(4 + 4 * static_cast<std::size_t>(height)))
        return std::nullopt;
    CellImage cell{width, height, {}};
    for (int r = 0; r < height; ++r) {
        const std::size_t rowStart = 4 + 4 * static_cast<std::size_t>(r);
        const std::uint16_t planes01 = image.evenWord(rowStart);
        if (planes01 != image.evenWord(rowStart + 2) || (planes01 >> 8) != (planes01 & 0xFF))
            return std::nullopt;
        cell.rows[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(planes01 & 0xFF);
    }
    return cell;
}

bool Canvas::fillCellWithImage(WorldPoint corner, WorldPoint anchor, std::int16_t colour,
    std::span<const std::int16_t> words, std::size_t first)
{
    // drawBox's checks and placements, in its order, so that a failure is
    // the one drawBox would report.
    requireGraphicsMode(Location{0x5100, 0x0002});
    const Placement other = placePoint(corner);
    const Placement pixel = placePoint(anchor);

    const std::optional<CellImage> cell = cellImageOf(words, first);
    return cell && fillPlacedCell(other, pixel, colour, *cell);
}

bool Canvas::fillCell(WorldPoint corner, WorldPoint anchor, std::int16_t colour, const CellImage& image)
{
    requireGraphicsMode(Location{0x5100, 0x0002});
    const Placement other = placePoint(corner);
    const Placement pixel = placePoint(anchor);
    return fillPlacedCell(other, pixel, colour, image);
}

// The rest of both, once the two corners are placed (the anchor last).
inline bool Canvas::fillPlacedCell(const Placement& other, const Placement& pixel, std::int16_t colour, const CellImage& image)
{
    const int width = image.width;
    const int height = image.height;
    const bool upward = window_.active && !window_.yDown;
    const int left = pixel.column;
    const int right = left + width - 1;
    const int top = upward ? pixel.row - height + 1 : pixel.row;
    const int bottom = upward ? pixel.row : pixel.row + height - 1;
    if (left < firstColumn || right > lastColumn || top < firstRow || bottom > lastRow)
        return false;
    if (std::min(other.column, pixel.column) != left || std::max(other.column, pixel.column) != right
        || std::min(other.row, pixel.row) != top || std::max(other.row, pixel.row) != bottom)
        return false;

    // The box paints every pixel in the colour, and the AND keeps it where
    // the image is 15 and clears it where the image is 0. drawBox leaves
    // the line style solid.
    lineStyle_ = 0xFFFF;
    const std::uint8_t resolved = resolveColour(colour);
    std::uint8_t* const pixels = raster_.all().data();
    const std::ptrdiff_t rowStep = upward ? -canvasWidth : canvasWidth;
    std::uint8_t* target = pixels + static_cast<std::ptrdiff_t>(pixel.row) * canvasWidth + left;
    if (width == 3) {
        // The micro font's cells: a row's three masks ANDed at once.
        const std::uint32_t colours = resolved * 0x01010101u;
        for (int r = 0; r < height; ++r, target += rowStep) {
            std::uint32_t masks;
            std::memcpy(&masks, keepMasks[image.rows[static_cast<std::size_t>(r)]].data(), sizeof masks);
            masks &= colours;
            std::memcpy(target, &masks, 2);
            target[2] = static_cast<std::uint8_t>(masks >> 16);
        }
        return true;
    }
    for (int r = 0; r < height; ++r, target += rowStep) {
        const EightPixels& keep = keepMasks[image.rows[static_cast<std::size_t>(r)]];
        for (int i = 0; i < width; ++i)
            target[i] = static_cast<std::uint8_t>(resolved & keep[static_cast<std::size_t>(i)]);
    }
    return true;
}

} // namespace hysgraf
