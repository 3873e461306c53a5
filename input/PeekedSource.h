#pragma once
// PeekedSource: a ByteSource whose first line can be looked at before the
// reader that it decides on reads anything.
//
//     PeekedSource peeked(file);            // reads up to the first line end
//     switch (detectInputKind(peeked.firstLine(), ...)) ...
//     FieldReader reader(peeked);           // sees every byte from the first
//
// The source may be a pipe, so nothing is read twice and nothing is sought:
// the bytes read while peeking are handed out again first, then the source
// is read on. The line peeked at is the first that holds something: blank
// lines and the separator lines of a MagIC upload file (">>>>" and on)
// before it are passed over, as the table readers pass them over. Peeking
// stops at that line's CR or LF, at the end of the data, or after peekLimit
// bytes in all, whichever comes first. Once the peeked bytes are handed
// out, lend() passes the source's lending on.

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "input/ByteSource.h"

namespace hysgraf {

class PeekedSource final : public ByteSource {
public:
    static constexpr std::size_t peekLimit = 64 * 1024;

    explicit PeekedSource(ByteSource& source);

    // The first line that holds something, without its line end: all the
    // peeked bytes from its start when no line end came first. A byte-order
    // mark at the start of the data stays in it.
    std::string_view firstLine() const { return {peeked_.get() + lineStart_, lineLength_}; }
    // False when the data went on past peekLimit bytes without a line end.
    bool firstLineComplete() const { return complete_; }

    // Peeks on until `lineEnds` CR or LF bytes have come since the first
    // line's start, the data end, or `limit` bytes in all (at least
    // peekLimit); returns every byte peeked from the first line's start.
    // What reads on hands out the same bytes as before. The view, and
    // firstLine's, holds until the next peekAhead.
    std::string_view peekAhead(std::size_t lineEnds, std::size_t limit);

    std::size_t read(std::span<unsigned char> buffer) override;
    std::span<const unsigned char> lend(std::size_t maximum) override;

private:
    ByteSource& source_;
    std::unique_ptr<char[]> peeked_;
    std::size_t capacity_ = peekLimit;
    std::size_t peekedSize_ = 0;
    std::size_t handedOut_ = 0;
    std::size_t lineStart_ = 0;
    std::size_t lineLength_ = 0;
    bool complete_ = true;
    bool ended_ = false; // the source said its data end while peeking: not asked again here
};

} // namespace hysgraf
