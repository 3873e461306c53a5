#include "input/PeekedSource.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace hysgraf {

namespace {

// A line before the first that tells the input kind apart: blank, or a
// separator of MagIC tables, after any byte-order marks.
bool passedOver(std::string_view line)
{
    while (line.starts_with("\xEF\xBB\xBF"))
        line.remove_prefix(3);
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos || line.substr(first).starts_with(">>>>");
}

} // namespace

PeekedSource::PeekedSource(ByteSource& source)
    : source_(source)
    , peeked_(std::make_unique<char[]>(peekLimit))
{
    // The line end is looked for from here: the bytes before it are known
    // to hold none since the line's start.
    std::size_t searched = 0;
    for (;;) {
        const char* const start = peeked_.get() + lineStart_;
        const char* const end = peeked_.get() + peekedSize_;
        const char* const lineEnd
            = std::find_if(static_cast<const char*>(peeked_.get()) + searched, end, [](char c) { return c == '\r' || c == '\n'; });
        searched = peekedSize_;
        if (lineEnd != end) {
            const std::string_view line(start, static_cast<std::size_t>(lineEnd - start));
            if (!passedOver(line)) {
                lineLength_ = line.size();
                return;
            }
            // The LF of a CR LF is an empty line of its own here, and is
            // passed over next.
            lineStart_ = searched = static_cast<std::size_t>(lineEnd + 1 - peeked_.get());
            continue;
        }
        if (peekedSize_ == peekLimit) {
            lineLength_ = peekedSize_ - lineStart_;
            complete_ = false;
            return;
        }
        const std::size_t count = source_.read(
            std::span<unsigned char>(reinterpret_cast<unsigned char*>(peeked_.get()) + peekedSize_, peekLimit - peekedSize_));
        if (count == 0) {
            lineLength_ = peekedSize_ - lineStart_;
            ended_ = true;
            return;
        }
        peekedSize_ += count;
    }
}

std::string_view PeekedSource::peekAhead(std::size_t lineEnds, std::size_t limit)
{
    limit = std::max(limit, peekLimit);
    if (limit > capacity_) {
        auto larger = std::make_unique<char[]>(limit);
        std::memcpy(larger.get(), peeked_.get(), peekedSize_);
        peeked_ = std::move(larger);
        capacity_ = limit;
    }
    const auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
    std::size_t found = static_cast<std::size_t>(
        std::count_if(peeked_.get() + lineStart_, peeked_.get() + peekedSize_, isLineEnd));
    while (found < lineEnds && peekedSize_ < limit && !ended_) {
        const std::size_t count = source_.read(std::span<unsigned char>(
            reinterpret_cast<unsigned char*>(peeked_.get()) + peekedSize_, limit - peekedSize_));
        if (count == 0) {
            ended_ = true;
            break;
        }
        found += static_cast<std::size_t>(
            std::count_if(peeked_.get() + peekedSize_, peeked_.get() + peekedSize_ + count, isLineEnd));
        peekedSize_ += count;
    }
    return {peeked_.get() + lineStart_, peekedSize_ - lineStart_};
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
