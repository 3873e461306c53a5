#pragma once
// Raster: the pixel storage of the canvas and nothing else.
//
// 640 columns by 480 rows of colour indices 0..15, one byte a pixel,
// row-major from the top-left pixel, all 0 when made. It neither clips nor
// checks: callers hand it coordinates inside the drawing area (see
// Clipping.h, which is where that is made sure of). Debug builds assert it.
//
// The pixels are one calloc block: for a block of this size the C library
// maps fresh pages, which the kernel hands over zeroed when they are first
// touched, so a raster that is never drawn on costs no page and one that is
// costs no pass that writes zeros over zeros.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>

#include <sys/mman.h>

namespace hysgraf {

class Raster {
public:
    static constexpr int width = 640;
    static constexpr int height = 480;

    Raster()
        : pixels_(allocate())
    {
    }
    Raster(const Raster& other)
        : pixels_(allocate())
    {
        std::ranges::copy(other.all(), pixels_.get());
    }
    Raster& operator=(const Raster& other)
    {
        if (this != &other)
            std::ranges::copy(other.all(), pixels_.get());
        return *this;
    }

    std::uint8_t get(int column, int row) const { return pixels_[index(column, row)]; }
    void set(int column, int row, std::uint8_t colour) { pixels_[index(column, row)] = colour; }

    std::span<std::uint8_t, width> row(int row)
    {
        return std::span<std::uint8_t, width>(pixels_.get() + index(0, row), width);
    }
    std::span<const std::uint8_t, width> row(int row) const
    {
        return std::span<const std::uint8_t, width>(pixels_.get() + index(0, row), width);
    }

    // Maps every page of the pixels at once, before drawing writes them all:
    // one call instead of a page fault a page. Only a hint: a system
    // without the call leaves the pages to be mapped as they are touched.
    void prepareForDrawing()
    {
        const auto start = reinterpret_cast<std::uintptr_t>(pixels_.get());
        const std::uintptr_t first = (start + pageSize - 1) & ~(pageSize - 1);
        const std::uintptr_t last = (start + pixelCount) & ~(pageSize - 1);
#ifdef MADV_POPULATE_WRITE
        if (last > first)
            ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
    }

    std::span<std::uint8_t> all() { return {pixels_.get(), pixelCount}; }
    std::span<const std::uint8_t> all() const { return {pixels_.get(), pixelCount}; }

private:
    static constexpr std::size_t pixelCount = static_cast<std::size_t>(width) * height;
    static constexpr std::uintptr_t pageSize = 4096;

    struct Free {
        void operator()(std::uint8_t* pixels) const { std::free(pixels); }
    };

    static std::unique_ptr<std::uint8_t[], Free> allocate()
    {
        auto* pixels = static_cast<std::uint8_t*>(std::calloc(pixelCount, 1));
        if (pixels == nullptr)
            throw std::bad_alloc();
        return std::unique_ptr<std::uint8_t[], Free>(pixels);
    }

    static std::size_t index(int column, int row)
    {
        assert(column >= 0 && column < width && row >= 0 && row < height);
        return static_cast<std::size_t>(row) * width + static_cast<std::size_t>(column);
    }

    std::unique_ptr<std::uint8_t[], Free> pixels_;
};

} // namespace hysgraf
