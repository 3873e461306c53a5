#pragma once
// encodePngImage: rows of pixels as PNG bytes in memory, through libpng; the
// one place that drives libpng, for the screen's picture (canvas/ScreenPicture.h)
// and for the images inside a print figure (print/PngImage.h).
//
//     const PngFormat format{640, 480, PngPixels::Palette4, entries, PngCompression::RunLength};
//     const auto png = encodePngImage(format, rowOf, &canvas, limit, sites);
//
// rowOf(closure, r, scratch) gives row r (top first) in the file's form:
// packed into scratch (format.rowBytes() of them) and returned, or a pointer
// to bytes that stay valid until the next call. Memory running out, or more
// than memoryLimit bytes of PNG, is "Out of memory" at sites.outOfMemory; a
// failure inside libpng is "Device I/O error" at sites.libraryFailure.
// Nothing is thrown through libpng's frames.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/FatalError.h"

namespace hysgraf {

// Palette4: two palette indices a byte, the left one in the high nibble.
// Rgba8: four bytes a pixel, red first.
enum class PngPixels { Palette4, Rgba8 };

// RunLength: zlib's run-length strategy, no row filter and a memory level
// of 5, for images of long runs of one colour (see canvas/ScreenPicture.cpp);
// Default: libpng's own choices.
enum class PngCompression { Default, RunLength };

struct PngColour {
    std::uint8_t red, green, blue;
};

struct PngFormat {
    unsigned width = 0;
    unsigned height = 0;
    PngPixels pixels = PngPixels::Rgba8;
    std::span<const PngColour> palette; // for Palette4
    PngCompression compression = PngCompression::Default;

    std::size_t rowBytes() const
    {
        return pixels == PngPixels::Palette4 ? (static_cast<std::size_t>(width) + 1) / 2 : static_cast<std::size_t>(width) * 4;
    }
};

struct PngSites {
    Location outOfMemory;
    Location libraryFailure;
};

using PngRowSource = const std::uint8_t* (*)(const void* closure, unsigned row, std::uint8_t* scratch);

std::vector<unsigned char> encodePngImage(const PngFormat& format, PngRowSource rowOf, const void* closure,
    std::size_t memoryLimit, PngSites sites);

} // namespace hysgraf
