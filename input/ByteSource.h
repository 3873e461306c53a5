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
//
// A source that holds its bytes in memory may also lend() them: the reader
// then scans them in place instead of copying them into its block. The
// reader loads sixteen bytes at a time and may do so at any position up to
// the end of what it has, so a lent span must be followed by at least
// lendSlack readable bytes; they are never taken for data, and a source
// lends only as much as leaves that many behind. Where it cannot, lend()
// returns an empty span and the reader falls back on read().

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

namespace hysgraf {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t read(std::span<unsigned char> buffer) = 0;

    static constexpr std::size_t lendSlack = 16;

    // At most `maximum` of the next bytes, in place, and the source moves
    // past them; they stay valid as long as the source. Empty when the
    // source cannot lend its next bytes.
    virtual std::span<const unsigned char> lend(std::size_t maximum)
    {
        static_cast<void>(maximum);
        return {};
    }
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

    // All but the last lendSlack bytes can be lent; those few are read().
    std::span<const unsigned char> lend(std::size_t maximum) override
    {
        if (bytes_.size() <= lendSlack)
            return {};
        const std::size_t count = std::min(maximum, bytes_.size() - lendSlack);
        const auto* data = reinterpret_cast<const unsigned char*>(bytes_.data());
        bytes_.remove_prefix(count);
        return {data, count};
    }

private:
    std::string_view bytes_;
};

} // namespace hysgraf
