#pragma once
// ByteSource: where the FieldReader gets its bytes from.
//
// The reader never opens files itself; it pulls blocks from a ByteSource.
// The program hands it the measurement file (openMeasurementFile), tests
// hand it a string:
//
//     MemoryByteSource bytes("AMO,Basalt 12,0.0153,g\r\n");
//     FieldReader reader(bytes);
//
// read() fills as much of the buffer as it can and returns the count; it
// returns 0 only at the physical end of the data. A failure of the system
// is thrown as FatalError, never returned.

#include <cstddef>
#include <span>
#include <string_view>

namespace hysgraf {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t read(std::span<unsigned char> buffer) = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    // The bytes are not copied: they must outlive the source.
    explicit MemoryByteSource(std::string_view bytes)
        : bytes_(bytes)
    {
    }

    std::size_t read(std::span<unsigned char> buffer) override
    {
        const std::size_t count = bytes_.size() < buffer.size() ? bytes_.size() : buffer.size();
        bytes_.copy(reinterpret_cast<char*>(buffer.data()), count);
        bytes_.remove_prefix(count);
        return count;
    }

private:
    std::string_view bytes_;
};

} // namespace hysgraf
