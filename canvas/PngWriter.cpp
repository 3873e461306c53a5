// PNG images of the canvas through libpng: a 640x480 palette image of bit
// depth 4 whose palette is exactly the 16 entries of the canvas palette.

#include "canvas/PngWriter.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <csetjmp>
#include <new>

#include "canvas/Canvas.h"
#include "common/FatalError.h"

namespace hysgraf {

namespace {

constexpr int bitDepth = 4;
constexpr std::size_t packedRowBytes = canvasWidth / 2;

struct Output {
    std::vector<unsigned char>* bytes;
    std::size_t memoryLimit;
    bool outOfMemory = false;
};

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* output = static_cast<Output*>(png_get_io_ptr(png));
    try {
        if (length > output->memoryLimit - output->bytes->size())
            throw std::bad_alloc();
        output->bytes->insert(output->bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        output->outOfMemory = true;
    }
    // libpng's error leaves by a long jump, which must never start inside a
    // handler (the exception would stay caught for good): the handler only
    // notes the failure, and the jump is taken here.
    if (output->outOfMemory)
        png_error(png, "out of memory");
}

void flushNothing(png_structp) {}

// Two pixels a byte, the left one in the high nibble.
void packRow(const std::uint8_t* pixels, png_bytep packed)
{
    for (std::size_t i = 0; i < packedRowBytes; ++i)
        packed[i] = static_cast<png_byte>((pixels[2 * i] & 0x0F) << 4 | (pixels[2 * i + 1] & 0x0F));
}

// libpng reports errors by a long jump back into this function, which
// therefore holds no object with a destructor. Each row is packed into
// `row` just before libpng takes it, so the image is never held packed.
//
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
bool encodeRows(png_structp png, png_infop info, const std::uint8_t* pixels, png_bytep row, Output* output)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, output, appendBytes, flushNothing);
    png_set_IHDR(png, info, canvasWidth, canvasHeight, bitDepth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::array<png_color, palette.size()> entries{};
    for (std::size_t i = 0; i < palette.size(); ++i)
        entries[i] = png_color{palette[i].red, palette[i].green, palette[i].blue};
    png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_compression_mem_level(png, 5);
    png_write_info(png, info);
    for (int r = 0; r < canvasHeight; ++r) {
        packRow(pixels + static_cast<std::size_t>(r) * canvasWidth, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

} // namespace

std::vector<unsigned char> encodePng(const Canvas& canvas, std::size_t memoryLimit)
{
    constexpr Location outOfMemory{0x5700, 0x0001};
    constexpr Location libraryFailure{0x5700, 0x0002};
    std::vector<unsigned char> bytes;
    std::array<png_byte, packedRowBytes> row{};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        throw FatalError(ErrorCode::OutOfMemory, outOfMemory);
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw FatalError(ErrorCode::OutOfMemory, outOfMemory);
    }
    Output output{&bytes, memoryLimit};
    const bool encoded = encodeRows(png, info, canvas.pixels().data(), row.data(), &output);
    png_destroy_write_struct(&png, &info);
    if (!encoded)
        throw FatalError(output.outOfMemory ? ErrorCode::OutOfMemory : ErrorCode::DeviceIoError,
            output.outOfMemory ? outOfMemory : libraryFailure);
    return bytes;
}

} // namespace hysgraf
