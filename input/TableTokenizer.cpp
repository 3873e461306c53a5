#include "input/TableTokenizer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#if HYSGRAF_SSE2
#include <emmintrin.h>
#endif

namespace hysgraf {
namespace {

constexpr std::uint16_t notTextOffset = 0x00F0;
constexpr std::uint16_t lineTooLongOffset = 0x00F1;
constexpr std::uint16_t tooManyCellsOffset = 0x00F2;
constexpr std::uint16_t unclosedOffset = 0x00F3;

constexpr std::size_t blockSize = 64 * 1024;
constexpr unsigned char endOfText = 26;

enum ByteClass : unsigned char { Ordinary, Delimiter, CarriageReturn, LineFeed, Quote, Control };

bool isControl(unsigned char c) { return c < 32 && c != '\t' && c != '\r' && c != '\n'; }

} // namespace

std::string_view trimBlanks(std::string_view text)
{
    // By hand: find_first_not_of with a set searches the set for every
    // character, and most cells have no blank to trim.
    std::size_t first = 0;
    std::size_t end = text.size();
    while (first < end && (text[first] == ' ' || text[first] == '\t'))
        ++first;
    while (end > first && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.substr(first, end - first);
}

// Plain cells are most of a table, and most of them are short: they are
// scanned sixteen bytes at a time, ending every cell of the block in one
// pass. Two masks per block: the delimiters, and the other bytes that may
// end a cell (below 32, CR and LF among them, and a quotation mark when cells
// are quoted). The delimiters before the first of the others end their
// cells here; that other byte is looked up, stepped over when it is text
// after all (a tab in a CSV) and else left to nextRecord at the position
// returned. Without SSE2 the byte loop at the end does all of it, with the
// same cells ended and the same position returned.
std::size_t TableTokenizer::scanPlainCells(const unsigned char* bytes, std::size_t p, std::size_t end)
{
    const auto endCellAt = [&](std::size_t q) {
        position_ = q;
        endCell();
        cellStart_ = write_ = q + 1;
    };
#if HYSGRAF_SSE2
    const __m128i controlLimit = _mm_set1_epi8(0x1F);
    const __m128i delimiter = _mm_set1_epi8(static_cast<char>(delimiter_));
    const __m128i quote = _mm_set1_epi8(quoting_ == Quoting::Rfc4180 ? '"' : static_cast<char>(delimiter_));
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
        unsigned delimiters = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, delimiter)));
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, controlLimit), controlLimit);
        unsigned others = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, _mm_cmpeq_epi8(v, quote))))
            & ~delimiters;
        for (;;) {
            const unsigned first = others & (0u - others); // the lowest bit; 0 when none
            const unsigned before = first != 0 ? first - 1 : 0xFFFFu;
            for (unsigned d = delimiters & before; d != 0; d &= d - 1)
                endCellAt(p + static_cast<std::size_t>(std::countr_zero(d)));
            if (first == 0)
                break;
            const std::size_t q = p + static_cast<std::size_t>(std::countr_zero(first));
            if (classes_[bytes[q]] != Ordinary)
                return q;
            delimiters &= ~(before | first);
            others &= others - 1;
        }
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        const unsigned char byteClass = classes_[bytes[p]];
        if (byteClass == Delimiter)
            endCellAt(p);
        else if (byteClass != Ordinary)
            return p;
    }
    return p;
}

TableTokenizer::TableTokenizer(ByteSource& source, char delimiter, Quoting quoting, std::uint16_t segment)
    : source_(source)
    , delimiter_(static_cast<unsigned char>(delimiter))
    , quoting_(quoting)
    , segment_(segment)
    , buffer_(std::make_unique<char[]>(blockSize))
    , capacity_(blockSize)
{
    for (int c = 0; c < 256; ++c)
        classes_[c] = isControl(static_cast<unsigned char>(c)) ? Control : Ordinary;
    classes_[static_cast<unsigned char>('\r')] = CarriageReturn;
    classes_[static_cast<unsigned char>('\n')] = LineFeed;
    if (quoting_ == Quoting::Rfc4180)
        classes_[static_cast<unsigned char>('"')] = Quote;
    classes_[delimiter_] = Delimiter;
}

std::string TableTokenizer::inLine() const { return "in line " + std::to_string(recordLine_); }

void TableTokenizer::raise(ErrorCode code, std::uint16_t offset) const
{
    throw FatalError(code, Location{segment_, offset}, inLine());
}

// Reads behind what the buffer holds, first moving the current record to
// the front; the buffer grows only for a record longer than a block.
bool TableTokenizer::readMore()
{
    if (ended_)
        return false;
    // Called only while a record is open: all of it lies before end_.
    if (end_ - recordStart_ > maximumRecordBytes)
        raise(ErrorCode::LineTooLong, lineTooLongOffset);
    if (recordStart_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + recordStart_, end_ - recordStart_);
        end_ -= recordStart_;
        position_ -= recordStart_;
        cellStart_ -= recordStart_;
        write_ -= recordStart_;
        recordStart_ = 0;
    }
    if (end_ == capacity_) {
        const std::size_t grown = std::min(capacity_ * 2, maximumRecordBytes + blockSize);
        auto larger = std::make_unique<char[]>(grown);
        std::memcpy(larger.get(), buffer_.get(), end_);
        buffer_ = std::move(larger);
        capacity_ = grown;
    }
    const std::size_t room = std::min(blockSize, capacity_ - end_);
    std::size_t count = source_.read(std::span<unsigned char>(reinterpret_cast<unsigned char*>(buffer_.get() + end_), room));
    if (const void* stop = std::memchr(buffer_.get() + end_, endOfText, count)) {
        count = static_cast<std::size_t>(static_cast<const char*>(stop) - (buffer_.get() + end_));
        ended_ = true;
    }
    if (count == 0) {
        ended_ = true;
        return false;
    }
    end_ += count;
    return true;
}

void TableTokenizer::endCell()
{
    const std::size_t length = (state_ == CellState::Plain ? position_ : write_) - cellStart_;
    // A record beyond the cells the program holds is too long for it,
    // whatever the header says: "More cells than columns" is the readers'
    // report, for a record longer than its header.
    if (spans_.size() == maximumCells)
        raise(ErrorCode::LineTooLong, tooManyCellsOffset);
    spans_.push_back({cellStart_ - recordStart_, length});
}

bool TableTokenizer::nextRecord()
{
    spans_.clear();
    cells_.clear();
    recordStart_ = position_;
    if (atStart_) {
        // Every mark is dropped: a file passed through two editors that add
        // one may begin with two.
        for (;;) {
            while (end_ - position_ < 3 && readMore()) {
            }
            if (end_ - position_ < 3 || std::memcmp(buffer_.get() + position_, "\xEF\xBB\xBF", 3) != 0)
                break;
            recordStart_ = position_ += 3;
        }
        atStart_ = false;
    }
    if (skipLineFeed_) {
        skipLineFeed_ = false;
        if ((position_ < end_ || readMore()) && buffer_[position_] == '\n')
            recordStart_ = ++position_;
    }
    if (position_ == end_ && !readMore())
        return false;

    const unsigned char* const classes = classes_;
    recordLine_ = line_;
    state_ = CellState::Plain;
    cellStart_ = write_ = position_;
    for (;;) {
        if (position_ == end_ && !readMore()) {
            if (state_ == CellState::Quoted)
                raise(ErrorCode::UnclosedQuotation, unclosedOffset);
            endCell();
            break;
        }
        auto* const bytes = reinterpret_cast<unsigned char*>(buffer_.get());
        std::size_t p = position_;
        const std::size_t e = end_;
        if (state_ == CellState::Quoted) {
            while (p < e && bytes[p] != '"') {
                const unsigned char c = bytes[p];
                if (isControl(c)) {
                    position_ = p;
                    raise(ErrorCode::NotText, notTextOffset);
                }
                if (c == '\n' || (c == '\r' && p + 1 < e && bytes[p + 1] != '\n'))
                    ++line_;
                bytes[write_++] = c;
                ++p;
            }
            position_ = p;
            if (p < e) {
                ++position_;
                state_ = CellState::QuoteInQuoted;
            }
            continue;
        }
        if (state_ == CellState::QuoteInQuoted) {
            if (bytes[p] == '"') {
                bytes[write_++] = '"';
                ++position_;
                state_ = CellState::Quoted;
            } else {
                state_ = CellState::AfterQuoted;
            }
            continue;
        }
        if (state_ == CellState::Plain) {
            p = scanPlainCells(bytes, p, e);
        } else {
            while (p < e && (classes[bytes[p]] == Ordinary || classes[bytes[p]] == Quote))
                bytes[write_++] = bytes[p++];
        }
        position_ = p;
        if (p == e)
            continue;
        switch (static_cast<ByteClass>(classes[bytes[p]])) {
        case Ordinary:
            break;
        case Delimiter:
            endCell();
            ++position_;
            state_ = CellState::Plain;
            cellStart_ = write_ = position_;
            continue;
        case CarriageReturn:
            skipLineFeed_ = true;
            [[fallthrough]];
        case LineFeed:
            endCell();
            ++position_;
            ++line_;
            break;
        case Quote:
            // Only a quotation mark that opens a cell quotes it; one inside
            // a plain cell is text.
            ++position_;
            if (p == cellStart_) {
                state_ = CellState::Quoted;
                write_ = cellStart_;
            }
            continue;
        case Control:
            raise(ErrorCode::NotText, notTextOffset);
        }
        break;
    }

    const char* const record = buffer_.get() + recordStart_;
    for (const CellSpan& span : spans_)
        cells_.emplace_back(record + span.begin, span.length);
    return true;
}

} // namespace hysgraf
