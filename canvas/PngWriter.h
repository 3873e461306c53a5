#pragma once
// encodePng: a canvas as a 640x480 palette PNG with the 16 palette entries,
// in memory; the driver writes the bytes through an OutputFile.
//
//     const std::vector<unsigned char> png = encodePng(canvas);
//
// The bytes are those that libpng and zlib 1.2.13 write for the image with
// filter None and zlib's run-length strategy at memory level 5 (see
// PngWriter.cpp). Memory running out is "Out of memory". memoryLimit caps
// the bytes the image may take, and going past it fails exactly as memory
// running out does (for tests).

#include <cstddef>
#include <limits>
#include <vector>

namespace hysgraf {

class Canvas;

std::vector<unsigned char> encodePng(const Canvas& canvas,
    std::size_t memoryLimit = std::numeric_limits<std::size_t>::max());

} // namespace hysgraf
