#pragma once
// What the fuzz targets share: a check that aborts with a readable message
// (libFuzzer then saves the input as a reproducer), and a reader of small
// numbers from the input bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace hysgraf::fuzz {

#define HYSGRAF_FUZZ_CHECK(condition, ...)                                    \
    do {                                                                      \
        if (!(condition)) {                                                   \
            std::fprintf(stderr, "fuzz check failed: %s\n  ", #condition);    \
            std::fprintf(stderr, __VA_ARGS__);                                \
            std::fprintf(stderr, "\n");                                       \
            std::abort();                                                     \
        }                                                                     \
    } while (false)

// Takes values from the front of the input; yields zeros when it runs out.
class ByteStream {
public:
    ByteStream(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }

    bool empty() const { return size_ == 0; }

    template <typename T>
    T take()
    {
        T value{};
        const std::size_t count = size_ < sizeof(T) ? size_ : sizeof(T);
        std::memcpy(&value, data_, count);
        data_ += count;
        size_ -= count;
        return value;
    }

    std::string_view takeText(std::size_t maximum)
    {
        const std::size_t count = size_ < maximum ? size_ : maximum;
        const std::string_view text(reinterpret_cast<const char*>(data_), count);
        data_ += count;
        size_ -= count;
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

} // namespace hysgraf::fuzz
