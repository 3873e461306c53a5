/*
 * Encodes rows of pixels into a PNG byte vector under a size limit. encodePngImage owns the
 * vector, the scratch row and libpng's structures; encodeRows pulls each row from the caller and
 * hands it to libpng, which passes finished bytes to appendBytes. A libpng error jumps back to
 * encodeRows, which returns false; encodePngImage frees the structures first and then raises the
 * FatalError.
 */
#include "output/PngEncoder.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <new>

namespace hysgraf {
namespace {

struct Output {
    std::vector<unsigned char>* bytes;
    std::size_t memoryLimit;
    bool outOfMemory = false;
};

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* output = static_cast<Output*>(png_get_io_ptr(png));
    try {
        // The held size never passes the limit, so the subtraction cannot wrap: with a limit of
        // 100 and 90 bytes held, 10 more fit and 11 are refused.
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

// Given because libpng, handed a null flush function, falls back to one that treats the Output
// pointer as a stdio file.
void flushNothing(png_structp) {}

// libpng reports errors by a long jump back into this function, which
// therefore holds no object with a destructor.
bool encodeRows(png_structp png, png_infop info, const PngFormat& format, PngRowSource rowOf, const void* closure,
    png_bytep scratch, Output* output)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, output, appendBytes, flushNothing);
    const bool palette = format.pixels == PngPixels::Palette4;
    png_set_IHDR(png, info, format.width, format.height, palette ? 4 : 8,
        palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        png_color entries[256]{};
        // Only the copy stops at 256; the true count goes to png_set_PLTE, which refuses a longer
        // palette.
        for (std::size_t i = 0; i < format.palette.size() && i < 256; ++i)
            entries[i] = png_color{format.palette[i].red, format.palette[i].green, format.palette[i].blue};
        png_set_PLTE(png, info, entries, static_cast<int>(format.palette.size()));
    }
    if (format.compression == PngCompression::RunLength) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, 1);
        png_set_compression_strategy(png, Z_RLE);
        png_set_compression_mem_level(png, 5);
    }
    png_write_info(png, info);
    // libpng copies the row before filtering it, so the source is not changed and scratch can
    // serve each row.
    for (unsigned r = 0; r < format.height; ++r)
        png_write_row(png, const_cast<png_bytep>(rowOf(closure, r, scratch)));
    png_write_end(png, info);
    return true;
}

} // namespace

std::vector<unsigned char> encodePngImage(const PngFormat& format, PngRowSource rowOf, const void* closure,
    std::size_t memoryLimit, PngSites sites)
{
    std::vector<unsigned char> bytes;
    // Held here, not in encodeRows, where a long jump would skip its destructor.
    std::vector<png_byte> scratch(format.rowBytes());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        throw FatalError(ErrorCode::OutOfMemory, sites.outOfMemory);
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw FatalError(ErrorCode::OutOfMemory, sites.outOfMemory);
    }
    Output output{&bytes, memoryLimit};
    const bool encoded = encodeRows(png, info, format, rowOf, closure, scratch.data(), &output);
    png_destroy_write_struct(&png, &info);
    // The flag tells the two causes apart; as only appendBytes sets it, an allocation failing
    // inside libpng counts as a library failure.
    if (!encoded)
        throw FatalError(output.outOfMemory ? ErrorCode::OutOfMemory : ErrorCode::DeviceIoError,
            output.outOfMemory ? sites.outOfMemory : sites.libraryFailure);
    return bytes;
}

} // namespace hysgraf
