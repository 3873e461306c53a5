#include "input/PeekedSource.h"

#include <algorithm>
#include <cstring>

namespace hysgraf {

PeekedSource::PeekedSource(ByteSource& source)
    : source_(source)
    , peeked_(std::make_unique<char[]>(peekLimit))
{
    for (;;) {
        const std::size_t count = source_.read(
            std::span<unsigned char>(reinterpret_cast<unsigned char*>(peeked_.get()) + peekedSize_, peekLimit - peekedSize_));
        const char* const fresh = peeked_.get() + peekedSize_;
        const char* const lineEnd = std::find_if(fresh, fresh + count, [](char c) { return c == '\r' || c == '\n'; });
        peekedSize_ += count;
        if (lineEnd != fresh + count) {
            lineLength_ = static_cast<std::size_t>(lineEnd - peeked_.get());
            return;
        }
        if (count == 0 || peekedSize_ == peekLimit) {
            lineLength_ = peekedSize_;
            complete_ = count == 0;
            return;
        }
    }
}

std::size_t PeekedSource::read(std::span<unsigned char> buffer)
{
    const std::size_t replayed = std::min(buffer.size(), peekedSize_ - handedOut_);
    std::memcpy(buffer.data(), peeked_.get() + handedOut_, replayed);
    handedOut_ += replayed;
    if (replayed == buffer.size())
        return replayed;
    // The rest of the buffer straight from the source, so that blocks keep
    // their size after the peeked bytes.
    return replayed + source_.read(buffer.subspan(replayed));
}

std::span<const unsigned char> PeekedSource::lend(std::size_t maximum)
{
    if (handedOut_ < peekedSize_)
        return {};
    return source_.lend(maximum);
}

} // namespace hysgraf
