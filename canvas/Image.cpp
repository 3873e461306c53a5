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

#include "canvas/Canvas.h"
#include "canvas/Clipping.h"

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

private:
    std::span<const std::int16_t> words_;
    std::size_t first_;
};

std::uint8_t combine(PutMode mode, std::uint8_t old, std::uint8_t image)
{
    switch (mode) {
    case PutMode::Or: return old | image;
    case PutMode::And: return old & image;
    case PutMode::Not: return static_cast<std::uint8_t>(15 - image);
    case PutMode::Copy: return image;
    case PutMode::Xor: return old ^ image;
    }
    return old;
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

    for (int r = 0; r < height; ++r) {
        const auto line = raster_.row(upward ? py - r : py + r);
        const std::size_t rowStart = 4 + rowBytes * static_cast<std::size_t>(r);
        for (int i = 0; i < width; ++i) {
            const std::size_t byte = static_cast<std::size_t>(i) / 8;
            const int bit = 7 - i % 8;
            std::uint8_t colour = 0;
            for (int plane = 0; plane < 4; ++plane) {
                if ((image.at(rowStart + plane * planeBytes + byte) >> bit) & 1)
                    colour |= static_cast<std::uint8_t>(1 << plane);
            }
            std::uint8_t& target = line[static_cast<std::size_t>(px + i)];
            target = combine(mode, target, colour);
        }
    }
}

} // namespace hysgraf
