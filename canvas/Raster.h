#pragma once
// Raster: the pixel storage of the canvas and nothing else.
//
// 640 columns by 480 rows of colour indices 0..15, one byte a pixel,
// row-major from the top-left pixel. It neither clips nor checks: callers
// hand it coordinates inside the drawing area (see Clipping.h, which is
// where that is made sure of). Debug builds assert it.

#include <cassert>
#include <cstdint>
#include <span>
#include <vector>

namespace hysgraf {

class Raster {
public:
    static constexpr int width = 640;
    static constexpr int height = 480;

    Raster()
        : pixels_(static_cast<std::size_t>(width) * height, 0)
    {
    }

    std::uint8_t get(int column, int row) const { return pixels_[index(column, row)]; }
    void set(int column, int row, std::uint8_t colour) { pixels_[index(column, row)] = colour; }

    std::span<std::uint8_t, width> row(int row)
    {
        return std::span<std::uint8_t, width>(pixels_.data() + index(0, row), width);
    }
    std::span<const std::uint8_t, width> row(int row) const
    {
        return std::span<const std::uint8_t, width>(pixels_.data() + index(0, row), width);
    }

    std::span<std::uint8_t> all() { return pixels_; }
    std::span<const std::uint8_t> all() const { return pixels_; }

private:
    static std::size_t index(int column, int row)
    {
        assert(column >= 0 && column < width && row >= 0 && row < height);
        return static_cast<std::size_t>(row) * width + static_cast<std::size_t>(column);
    }

    std::vector<std::uint8_t> pixels_;
};

} // namespace hysgraf
