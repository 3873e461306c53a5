#include "input/TableTokenizer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include <emmintrin.h>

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
    if (spans_.size() == maximumCells)
        raise(ErrorCode::TooManyCells, tooManyCellsOffset);
    spans_.push_back({cellStart_ - recordStart_, length});
}

bool TableTokenizer::nextRecord()
{
    spans_.clear();
    cells_.clear();
    recordStart_ = position_;
    if (atStart_) {
        while (end_ - position_ < 3 && readMore()) {
        }
        atStart_ = false;
        if (end_ - position_ >= 3 && std::memcmp(buffer_.get() + position_, "\xEF\xBB\xBF", 3) == 0)
            recordStart_ = position_ += 3;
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
            // Sixteen bytes at a time up to the next byte that may end the
            // cell: a control character (tab, CR and LF among them), the
            // delimiter or a quotation mark; one of them that is text after
            // all (a tab in a CSV) is stepped over.
            const __m128i controlLimit = _mm_set1_epi8(0x1F);
            const __m128i delimiter = _mm_set1_epi8(static_cast<char>(delimiter_));
            const __m128i quote = _mm_set1_epi8(quoting_ == Quoting::Rfc4180 ? '"' : static_cast<char>(delimiter_));
            for (;;) {
                while (p + 16 <= e) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
                    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, controlLimit), controlLimit);
                    const __m128i special = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(v, delimiter), _mm_cmpeq_epi8(v, quote)));
                    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
                    if (mask != 0) {
                        p += static_cast<std::size_t>(std::countr_zero(mask));
                        break;
                    }
                    p += 16;
                }
                while (p < e && classes[bytes[p]] == Ordinary && p + 16 > e)
                    ++p;
                if (p < e && classes[bytes[p]] == Ordinary) {
                    ++p;
                    continue;
                }
                break;
            }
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
