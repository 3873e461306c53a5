#pragma once
// decodePngRgb: PNG bytes in memory as rows of red, green and blue bytes,
// through libpng's simplified reader (no jumps through the caller's frames),
// for a raster the program made itself and shows in true colour.
//
//     const RgbPicture picture = decodePngRgb(png, sites);
//     // picture.rgb.size() == 3 * picture.width * picture.height
//
// Bytes libpng cannot read are "Device I/O error" at sites.libraryFailure;
// memory running out is "Out of memory" at sites.outOfMemory.

#include <span>
#include <vector>

#include "output/PngEncoder.h"

namespace hysgraf {

struct RgbPicture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> rgb; // rows top first, no padding
};

RgbPicture decodePngRgb(std::span<const unsigned char> png, PngSites sites);

} // namespace hysgraf
