/*
 * Checks the raster's size, then has encodePngImage fetch the rows through a callback that points
 * into the caller's pixels, which must stay alive until the call returns.
 */
#include "print/PngImage.h"

#include <limits>
#include <utility>

#include "common/FatalError.h"
#include "output/PngEncoder.h"

namespace hysgraf {
namespace {

constexpr Location encodeSite{0x1300, 0x0010};

// The rows are the caller's, as they are: nothing is copied.
const std::uint8_t* rgbaRow(const void* closure, unsigned row, std::uint8_t*)
{
    const auto* image = static_cast<const std::pair<unsigned, const std::uint8_t*>*>(closure);
    // At a width of 240, row 2 starts at byte 2 * 240 * 4 = 1920; the row is widened first so that
    // the product is not cut to unsigned.
    return image->second + static_cast<std::size_t>(row) * image->first * 4;
}

} // namespace

std::vector<unsigned char> encodeRgbaPng(unsigned width, unsigned height, std::span<const std::uint8_t> pixels)
{
    // A 240 x 200 raster needs exactly 192000 bytes; with fewer, rgbaRow would point past the end.
    if (width == 0 || height == 0 || pixels.size() != static_cast<std::size_t>(width) * height * 4)
        throw FatalError(ErrorCode::DeviceIoError, encodeSite);
    const std::pair<unsigned, const std::uint8_t*> image{width, pixels.data()};
    return encodePngImage({width, height, PngPixels::Rgba8, {}, PngCompression::Default}, rgbaRow, &image,
        std::numeric_limits<std::size_t>::max(), {encodeSite, encodeSite});
}

} // namespace hysgraf
