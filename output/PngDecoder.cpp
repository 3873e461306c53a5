/*
 * Decodes a PNG in memory to packed RGB: libpng reads the header, the buffer is sized from it,
 * then the pixels fill it.
 */
#include "output/PngDecoder.h"

#include <cstring>
#include <new>

#include <png.h>

namespace hysgraf {
namespace {

// Frees libpng's state however the decoding ends.
class ImageGuard {
public:
    explicit ImageGuard(png_image& image)
        : image_(image)
    {
    }
    ImageGuard(const ImageGuard&) = delete;
    ImageGuard& operator=(const ImageGuard&) = delete;
    ~ImageGuard() { png_image_free(&image_); }

private:
    png_image& image_;
};

} // namespace

RgbPicture decodePngRgb(std::span<const unsigned char> png, PngSites sites)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ImageGuard guard(image);
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0)
        throw FatalError(ErrorCode::DeviceIoError, sites.libraryFailure);
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 2 by 2 pixels give 12 bytes.
    image.format = PNG_FORMAT_RGB;
    RgbPicture picture;
    picture.width = image.width;
    picture.height = image.height;
    try {
        picture.rgb.resize(PNG_IMAGE_SIZE(image));
    } catch (const std::bad_alloc&) {
        throw FatalError(ErrorCode::OutOfMemory, sites.outOfMemory);
    }
    // Stride 0 means rows without padding; with no background given, transparent pixels blend onto
    // the zeroed buffer, so over black.
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0)
        throw FatalError(ErrorCode::DeviceIoError, sites.libraryFailure);
    return picture;
}

} // namespace hysgraf
