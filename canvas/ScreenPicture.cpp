// PNG images of the canvas through libpng: a 640x480 palette image of bit
// depth 4 whose palette is exactly the 16 entries of the canvas palette.

#include "canvas/ScreenPicture.h"

#include <array>

#include "canvas/Canvas.h"
#include "common/FatalError.h"
#include "output/PngEncoder.h"

namespace hysgraf {

namespace {

constexpr std::size_t packedRowBytes = canvasWidth / 2;

// Two pixels a byte, the left one in the high nibble. Each row is packed
// just before libpng takes it, so the image is never held packed.
const std::uint8_t* packedRow(const void* closure, unsigned row, std::uint8_t* packed)
{
    const std::uint8_t* pixels = static_cast<const Canvas*>(closure)->pixels().data() + static_cast<std::size_t>(row) * canvasWidth;
    for (std::size_t i = 0; i < packedRowBytes; ++i)
        packed[i] = static_cast<std::uint8_t>((pixels[2 * i] & 0x0F) << 4 | (pixels[2 * i + 1] & 0x0F));
    return packed;
}

} // namespace

// Compression: zlib's run-length strategy (which makes it ignore the level),
// no row filter, memory level 5. The diagram is mostly long runs of one
// colour, which is what the run-length strategy looks for and all it looks
// for; filters only break the runs of a palette image up. Measured on the
// example diagrams and one of 500 samples (bench/canvas_bench, "png ..."),
// this encodes three to four times as fast as zlib's default level 6, and
// faster than level 1 on the diagram of 500 samples, for files 10 to 90 %
// larger than level 6 makes them (3.4 to 5.4 kB for the examples and
// 14.4 kB for 500 samples, against 1.9 to 3.3 kB and 13.2 kB). The memory
// level 5 shrinks the hash table, which the strategy clears but never uses,
// and the symbol buffer: the compressor's memory falls from 256 to 144 kB,
// memory that a run of the program touches for the first time.
std::vector<unsigned char> encodeScreenPicture(const Canvas& canvas, std::size_t memoryLimit)
{
    constexpr PngSites sites{{0x5700, 0x0001}, {0x5700, 0x0002}};
    std::array<PngColour, palette.size()> entries{};
    for (std::size_t i = 0; i < palette.size(); ++i)
        entries[i] = PngColour{palette[i].red, palette[i].green, palette[i].blue};
    const PngFormat format{canvasWidth, canvasHeight, PngPixels::Palette4, entries, PngCompression::RunLength};
    return encodePngImage(format, packedRow, &canvas, memoryLimit, sites);
}

} // namespace hysgraf
