#pragma once
// encodeScreenPicture: a canvas as a 640x480 palette PNG with the 16 palette entries,
// in memory; the driver writes the bytes through an OutputFile.
//
//     const std::vector<unsigned char> png = encodeScreenPicture(canvas);
//
// Memory running out is "Out of memory"; a failure inside libpng is
// "Device I/O error". memoryLimit caps the bytes the image may take, and
// going past it fails exactly as memory running out does (for tests).

#include <cstddef>
#include <limits>
#include <vector>

namespace hysgraf {

class Canvas;

std::vector<unsigned char> encodeScreenPicture(const Canvas& canvas,
    std::size_t memoryLimit = std::numeric_limits<std::size_t>::max());

} // namespace hysgraf
