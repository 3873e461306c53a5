#include "print/PngImage.h"

#include <png.h>

#include <csetjmp>
#include <new>

#include "common/FatalError.h"

namespace hysgraf {
namespace {

constexpr Location encodeSite{0x1300, 0x0010};

struct Output {
    std::vector<unsigned char>* bytes;
    bool outOfMemory = false;
};

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* output = static_cast<Output*>(png_get_io_ptr(png));
    try {
        output->bytes->insert(output->bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        output->outOfMemory = true;
    }
    // The long jump never starts inside a handler (see canvas/PngWriter.cpp).
    if (output->outOfMemory)
        png_error(png, "out of memory");
}

void flushNothing(png_structp) {}

// libpng leaves by a long jump back into this function, which therefore
// holds no object with a destructor.
bool encodeRows(png_structp png, png_infop info, unsigned width, unsigned height, const std::uint8_t* pixels,
    Output* output)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, output, appendBytes, flushNothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned row = 0; row < height; ++row)
        png_write_row(png, pixels + static_cast<std::size_t>(row) * width * 4);
    png_write_end(png, info);
    return true;
}

} // namespace

std::vector<unsigned char> encodeRgbaPng(unsigned width, unsigned height, std::span<const std::uint8_t> pixels)
{
    if (width == 0 || height == 0 || pixels.size() != static_cast<std::size_t>(width) * height * 4)
        throw FatalError(ErrorCode::DeviceIoError, encodeSite);
    std::vector<unsigned char> bytes;
    Output output{&bytes};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        throw FatalError(ErrorCode::OutOfMemory, encodeSite);
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw FatalError(ErrorCode::OutOfMemory, encodeSite);
    }
    const bool done = encodeRows(png, info, width, height, pixels.data(), &output);
    png_destroy_write_struct(&png, &info);
    if (!done)
        throw FatalError(output.outOfMemory ? ErrorCode::OutOfMemory : ErrorCode::DeviceIoError, encodeSite);
    return bytes;
}

} // namespace hysgraf
