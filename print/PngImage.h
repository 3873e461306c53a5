#pragma once
// encodeRgbaPng: an RGBA raster (8 bits a channel, rows top to bottom, no
// padding) as PNG bytes in memory, through libpng, for images placed inside
// a vector figure.
//
//     const std::vector<unsigned char> png = encodeRgbaPng(240, 200, pixels);
//
// pixels holds width * height * 4 bytes. A failure inside libpng is
// "Device I/O error"; memory running out is "Out of memory".

#include <cstdint>
#include <span>
#include <vector>

namespace hysgraf {

std::vector<unsigned char> encodeRgbaPng(unsigned width, unsigned height, std::span<const std::uint8_t> pixels);

} // namespace hysgraf
