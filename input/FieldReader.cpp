#include "input/FieldReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#if HYSGRAF_SSE2
#include <emmintrin.h>
#endif

#include "common/FatalError.h"

namespace hysgraf {
namespace {

constexpr Location stringPastEndSite{0x2000, 0x0001};
constexpr Location numericPastEndSite{0x2000, 0x0002};
constexpr Location restOfLinePastEndSite{0x2000, 0x0003};
constexpr Location quotedTooLongSite{0x2000, 0x0010};
constexpr Location unquotedTooLongSite{0x2000, 0x0011};

constexpr unsigned char byteEndOfText = 26;

// The bytes with a role in the item tables; all others, tab included, are
// collected wherever they stand.
enum class ByteRole : unsigned char { Ordinary, Blank, Comma, Quote, CarriageReturn, LineFeed, Nul };

constexpr auto byteRoles = [] {
    std::array<ByteRole, 256> roles {};
    roles[' '] = ByteRole::Blank;
    roles[','] = ByteRole::Comma;
    roles['"'] = ByteRole::Quote;
    roles['\r'] = ByteRole::CarriageReturn;
    roles['\n'] = ByteRole::LineFeed;
    roles['\0'] = ByteRole::Nul;
    return roles;
}();

bool isOrdinary(unsigned char c) { return byteRoles[c] == ByteRole::Ordinary; }

// What the front of an unquoted string item has shown so far. Only the
// value is stored: the leading blanks and tabs that the trimming removes
// never are, and after an embedded closing quotation mark nothing is.
enum class UnquotedPart {
    Leading,            // only blanks and tabs so far
    Plain,              // the value proper
    EmbeddedQuoted,     // the text began with a quotation mark
    AfterEmbeddedQuote, // the rest is read and dropped
};

enum class ItemKind { String, Numeric };

// The bytes among the sixteen at `in` that end a run of simply collected
// characters: for a string item every byte with a role, for a numeric item
// all but the quotation mark and LF, which it collects. Bit i stands for
// byte i.
#if HYSGRAF_SSE2
std::uint32_t stopMask(const unsigned char* in, ItemKind kind)
{
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    auto equal = [&](char c) { return _mm_cmpeq_epi8(chunk, _mm_set1_epi8(c)); };
    __m128i stops = _mm_or_si128(_mm_or_si128(equal(' '), equal(',')), _mm_or_si128(equal('\r'), equal('\0')));
    if (kind == ItemKind::String)
        stops = _mm_or_si128(stops, _mm_or_si128(equal('"'), equal('\n')));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(stops));
}
#else
std::uint32_t stopMask(const unsigned char* in, ItemKind kind)
{
    std::uint32_t stops = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const ByteRole role = byteRoles[in[i]];
        const bool collected = role == ByteRole::Ordinary
            || (kind == ItemKind::Numeric && (role == ByteRole::Quote || role == ByteRole::LineFeed));
        stops |= std::uint32_t{!collected} << i;
    }
    return stops;
}
#endif

// Where the first of the sixteen bytes at `in` that ends a run stands, 16
// when none does; bytes from `available` on count as ending it.
unsigned runEnd(const unsigned char* in, std::size_t available, ItemKind kind)
{
    std::uint32_t stops = stopMask(in, kind) | 0x10000u;
    if (available < 16)
        stops |= ~0u << available;
    return static_cast<unsigned>(std::countr_zero(stops));
}

// Copies the run of ordinary characters at `in` to `out`, at most
// min(available, room) of them, and returns its length.
std::size_t copyStringRun(const unsigned char* in, std::size_t available, char* out, std::size_t room)
{
    std::size_t length = 0;
    while (available - length >= 16 && room - length >= 16) {
        std::memcpy(out + length, in + length, 16);
        if (const std::uint32_t stops = stopMask(in + length, ItemKind::String))
            return length + static_cast<std::size_t>(std::countr_zero(stops));
        length += 16;
    }
    const std::size_t limit = std::min(available, room);
    while (length < limit && isOrdinary(in[length])) {
        out[length] = static_cast<char>(in[length]);
        ++length;
    }
    return length;
}

// The length of the run at `in` that a numeric item collects as it stands.
std::size_t numericRunLength(const unsigned char* in, std::size_t available)
{
    std::size_t length = 0;
    for (;;) {
        const unsigned end = runEnd(in + length, available - length, ItemKind::Numeric);
        length += end;
        if (end < 16 || length == available)
            return length;
    }
}

// Sets bit i of `marks` (a little-endian bit string) when byte i of the
// `count` bytes at `in` is a CR, clears the eight bytes of marks after
// theirs, and tells whether a byte 26 is among the bytes. The last load may
// reach into the slack after them; what it finds there is masked off.
#if HYSGRAF_SSE2
bool markCarriageReturns(const unsigned char* in, std::size_t count, unsigned char* marks)
{
    // This pass is the first to touch the bytes of a lent block. The
    // processor's own fetching ahead stops at page boundaries; asking it for
    // the bytes a page ahead keeps the pass from waiting on memory at each.
    constexpr std::size_t prefetchDistance = 4096;
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i endOfText = _mm_set1_epi8(static_cast<char>(byteEndOfText));
    auto load = [&](std::size_t offset) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + offset)); };
    auto crMask = [&](__m128i chunk) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, cr))));
    };

    __m128i endsSeen = _mm_setzero_si128();
    std::size_t offset = 0;
    for (; offset + 64 <= count; offset += 64) {
        if (offset + prefetchDistance < count)
            _mm_prefetch(reinterpret_cast<const char*>(in + offset + prefetchDistance), _MM_HINT_T0);
        const __m128i a = load(offset), b = load(offset + 16), c = load(offset + 32), d = load(offset + 48);
        endsSeen = _mm_or_si128(endsSeen,
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, endOfText), _mm_cmpeq_epi8(b, endOfText)),
                _mm_or_si128(_mm_cmpeq_epi8(c, endOfText), _mm_cmpeq_epi8(d, endOfText))));
        const std::uint64_t crs = crMask(a) | crMask(b) << 16 | crMask(c) << 32 | crMask(d) << 48;
        std::memcpy(marks + offset / 8, &crs, sizeof crs);
    }
    bool endSeen = _mm_movemask_epi8(endsSeen) != 0;
    // The last sixteen bytes at a time; the last load may reach into the slack.
    for (; offset < count; offset += 16) {
        const __m128i chunk = load(offset);
        const unsigned valid = count - offset >= 16 ? 0xFFFFu : (1u << (count - offset)) - 1;
        const auto crs = static_cast<std::uint16_t>(crMask(chunk) & valid);
        std::memcpy(marks + offset / 8, &crs, sizeof crs);
        endSeen = endSeen || (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, endOfText))) & valid) != 0;
    }
    std::memset(marks + offset / 8, 0, 8);
    return endSeen;
}
#else
bool markCarriageReturns(const unsigned char* in, std::size_t count, unsigned char* marks)
{
    // The same marks as sixteen bytes at a time: two bytes of marks for each
    // sixteen bytes, the bits past `count` clear, then eight clear bytes.
    bool endSeen = false;
    std::size_t offset = 0;
    for (; offset < count; offset += 16) {
        std::uint16_t crs = 0;
        for (std::size_t i = 0; i < 16 && offset + i < count; ++i) {
            crs |= static_cast<std::uint16_t>(unsigned{in[offset + i] == '\r'} << i);
            endSeen = endSeen || in[offset + i] == byteEndOfText;
        }
        std::memcpy(marks + offset / 8, &crs, sizeof crs);
    }
    std::memset(marks + offset / 8, 0, 8);
    return endSeen;
}
#endif

// The length of the key item at `in` when it is plain: at most fifteen
// bytes above the quotation mark other than the comma, then a comma, all
// within sixteen bytes of data. None of them has a role or is trimmed, so
// they are the value. 16 when the key is not plain. A few ordinary bytes
// are below the quotation mark (tab, other control bytes, "!"): a key that
// holds one is left to readStringItem.
#if HYSGRAF_SSE2
unsigned plainKeyLength(const unsigned char* in)
{
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(chunk, _mm_set1_epi8('"')), chunk);
    const __m128i stops = _mm_or_si128(low, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(',')));
    const auto length = static_cast<unsigned>(std::countr_zero(static_cast<std::uint32_t>(_mm_movemask_epi8(stops)) | 0x10000u));
    return length < 16 && in[length] == ',' ? length : 16;
}
#else
unsigned plainKeyLength(const unsigned char* in)
{
    unsigned length = 0;
    while (length < 16 && in[length] > '"' && in[length] != ',')
        ++length;
    return length < 16 && in[length] == ',' ? length : 16;
}
#endif

} // namespace

// A note on "a CR directly after one or more LF", which neither ends an
// item nor a line: the CR counts as directly after an LF when the byte read
// from the file just before it is an LF that the item tables handled. Any
// byte in between breaks the "directly", a NUL included, although a NUL is
// otherwise dropped. The LF that completes a CR LF line end is no such LF:
// it belongs to the line end, so in a CR LF file an empty line still ends
// its own item. Every operation starts after a comma, a blank, a quotation
// mark, a line end or the end of the data, never just after an LF that an
// item table handled, so the rule never looks back past the start of the
// operation, and the scanners keep the state in a local flag.
//
// Each operation first tries the usual case, an item or line that ends
// within the current block in the plainest way, and otherwise applies the
// tables character by character.

FieldReader::FieldReader(ByteSource& source)
    : source_(source)
    // The block and the item text are written before they are read, so
    // they are not cleared first: a short file then touches only the pages
    // of its own bytes.
    , block_(std::make_unique_for_overwrite<unsigned char[]>(blockSize + blockSlack))
    , lineEndMarks_(std::make_unique<unsigned char[]>(blockSize / 8 + lineEndMarksSlack))
    , itemText_(std::make_unique_for_overwrite<char[]>(maxStringLength))
{
    cursor_ = limit_ = blockStart_ = block_.get();
}

bool FieldReader::refill()
{
    if (ended_)
        return false;
    if (endInBlock_) {
        ended_ = true;
        return false;
    }
    // Bytes that the source lends are scanned where they are; the slack it
    // leaves after them stands in for the block's.
    std::span<const unsigned char> bytes = source_.lend(blockSize);
    if (bytes.empty()) {
        const std::size_t read = source_.read(std::span<unsigned char>(block_.get(), blockSize));
        // The sixteen-byte loads reach into the slack after the data.
        std::memset(block_.get() + read, 0, blockSlack);
        bytes = {block_.get(), read};
    }
    const std::size_t count = bytes.size();
    cursor_ = blockStart_ = bytes.data();
    limit_ = cursor_ + count;
    if (count == 0) {
        ended_ = true;
        return false;
    }
    // The data end at the first byte 26: cutting the block there means no
    // scanner ever has to look for it. The same pass marks the CRs, which
    // readKeyItem looks up instead of searching each line for its end.
    if (markCarriageReturns(cursor_, count, lineEndMarks_.get())) {
        limit_ = static_cast<const unsigned char*>(std::memchr(cursor_, byteEndOfText, count));
        endInBlock_ = true;
        if (limit_ == cursor_) {
            ended_ = true;
            return false;
        }
    }
    return true;
}

// Steps 1 and 2 of collecting a string or numeric item: false when the data
// end before the first character that is not a blank.
bool FieldReader::startItem()
{
    int c = peek();
    while (c == ' ') {
        advance();
        c = peek();
    }
    return c != endOfData;
}

// After a CR that ended an item or a line, an LF is taken with it.
void FieldReader::finishLineEnd()
{
    if (peek() == '\n')
        advance();
}

// After a closing quotation mark, or a blank that ended a numeric item: the
// blanks and one separator that follow belong to the item just read.
void FieldReader::applyAfterItemRule()
{
    for (;;) {
        const int c = peek();
        if (c == ' ') {
            advance();
        } else if (c == ',') {
            advance();
            return;
        } else if (c == '\r') {
            advance();
            finishLineEnd();
            return;
        } else {
            return;
        }
    }
}

std::string_view FieldReader::readStringItem()
{
    // The usual case: ordinary characters up to a comma or a CR LF, not
    // starting with a tab, which the trimming would remove. The block's
    // slack makes *start readable even when the block is used up.
    const unsigned char* const start = cursor_;
    const std::size_t available = static_cast<std::size_t>(limit_ - start);
    if (*start != '\t') {
        const unsigned length = runEnd(start, available, ItemKind::String);
        if (length < available) {
            const unsigned char stop = start[length];
            std::size_t consumed = 0;
            if (stop == ',')
                consumed = length + 1;
            else if (stop == '\r' && length + 1 < available && start[length + 1] == '\n')
                consumed = length + 2;
            if (consumed != 0) {
                std::memcpy(itemText_.get(), start, 16);
                itemLength_ = length;
                cursor_ = start + consumed;
                return std::string_view(itemText_.get(), itemLength_);
            }
        }
    }
    return readStringItemInGeneral();
}

std::string_view FieldReader::readStringItemInGeneral()
{
    itemLength_ = 0;
    if (!startItem())
        throw FatalError(ErrorCode::InputPastEndOfFile, stringPastEndSite);
    if (peek() == '"') {
        advance();
        readQuotedString();
    } else {
        readUnquotedString();
    }
    return std::string_view(itemText_.get(), itemLength_);
}

// Everything up to the closing quotation mark is the value, NULs excepted;
// only the mark and the end of the data end it, so it is taken in spans.
void FieldReader::readQuotedString()
{
    for (;;) {
        if (cursor_ == limit_ && !refill())
            return;
        const unsigned char* const start = cursor_;
        const std::size_t available = static_cast<std::size_t>(limit_ - start);
        const auto* quote = static_cast<const unsigned char*>(std::memchr(start, '"', available));
        const std::size_t spanLength = quote ? static_cast<std::size_t>(quote - start) : available;

        const unsigned char* piece = start;
        std::size_t left = spanLength;
        while (left > 0) {
            const auto* nul = static_cast<const unsigned char*>(std::memchr(piece, '\0', left));
            const std::size_t pieceLength = nul ? static_cast<std::size_t>(nul - piece) : left;
            if (pieceLength > maxStringLength - itemLength_)
                throw FatalError(ErrorCode::OutOfStringSpace, quotedTooLongSite);
            std::memcpy(itemText_.get() + itemLength_, piece, pieceLength);
            itemLength_ += pieceLength;
            const std::size_t consumed = nul ? pieceLength + 1 : pieceLength;
            piece += consumed;
            left -= consumed;
        }
        cursor_ = start + spanLength;
        if (quote) {
            advance();
            applyAfterItemRule();
            return;
        }
    }
}

// Appends `length` characters after `pendingBlanks` blanks.
void FieldReader::appendAfterBlanks(std::uint64_t& pendingBlanks, const unsigned char* run, std::size_t length)
{
    const std::size_t room = maxStringLength - itemLength_;
    if (pendingBlanks > room || length > room - pendingBlanks)
        throw FatalError(ErrorCode::OutOfStringSpace, unquotedTooLongSite);
    std::memset(itemText_.get() + itemLength_, ' ', pendingBlanks);
    itemLength_ += pendingBlanks;
    pendingBlanks = 0;
    std::memcpy(itemText_.get() + itemLength_, run, length);
    itemLength_ += length;
}

void FieldReader::readUnquotedString()
{
    UnquotedPart part = UnquotedPart::Leading;
    // Blanks seen after the value's last non-blank: they join the value only
    // when something other than a blank follows, so they are only counted.
    std::uint64_t pendingBlanks = 0;
    bool afterLf = false;

    for (;;) {
        if (cursor_ == limit_ && !refill())
            return;
        const unsigned char* const start = cursor_;
        const std::size_t available = static_cast<std::size_t>(limit_ - start);
        if (part == UnquotedPart::Leading && isOrdinary(*start) && *start != '\t')
            part = UnquotedPart::Plain;
        // Characters that are simply collected are taken a run at a time.
        if (part == UnquotedPart::Plain && isOrdinary(*start)) {
            if (pendingBlanks > 0)
                appendAfterBlanks(pendingBlanks, start, 0);
            const std::size_t room = maxStringLength - itemLength_;
            const std::size_t length = copyStringRun(start, available, itemText_.get() + itemLength_, room);
            if (length == room && length < available && isOrdinary(start[length]))
                throw FatalError(ErrorCode::OutOfStringSpace, unquotedTooLongSite);
            itemLength_ += length;
            cursor_ += length;
            afterLf = false;
            continue;
        }
        if (part == UnquotedPart::AfterEmbeddedQuote && isOrdinary(*start)) {
            std::size_t length = 1;
            while (length < available && isOrdinary(start[length]))
                ++length;
            cursor_ += length;
            afterLf = false;
            continue;
        }

        const unsigned char c = *start;
        advance();
        switch (byteRoles[c]) {
        case ByteRole::Comma:
            return;
        case ByteRole::CarriageReturn:
            if (afterLf) {
                afterLf = false;
                continue;
            }
            finishLineEnd();
            return;
        case ByteRole::LineFeed:
            afterLf = true;
            continue;
        case ByteRole::Nul:
            afterLf = false;
            continue;
        case ByteRole::Blank:
        case ByteRole::Quote:
        case ByteRole::Ordinary:
            break;
        }
        afterLf = false;
        switch (part) {
        case UnquotedPart::Leading:
            // Only blanks, tabs and the quotation mark get here.
            if (c == '"')
                part = UnquotedPart::EmbeddedQuoted;
            break;
        case UnquotedPart::Plain:
            if (c == ' ')
                ++pendingBlanks;
            else
                appendAfterBlanks(pendingBlanks, &c, 1);
            break;
        case UnquotedPart::EmbeddedQuoted:
            if (c == '"') {
                // Blanks before the closing mark are inside the value.
                appendAfterBlanks(pendingBlanks, &c, 0);
                part = UnquotedPart::AfterEmbeddedQuote;
            } else if (c == ' ') {
                ++pendingBlanks;
            } else {
                appendAfterBlanks(pendingBlanks, &c, 1);
            }
            break;
        case UnquotedPart::AfterEmbeddedQuote:
            break;
        }
    }
}

float FieldReader::readNumericItem()
{
    // The usual case: a short number up to a comma, a blank or a CR LF. A
    // blank first is no such case: it is skipped, not an end.
    const unsigned char* const start = cursor_;
    const std::size_t available = static_cast<std::size_t>(limit_ - start);
    if (*start != ' ') {
        const unsigned length = runEnd(start, available, ItemKind::Numeric);
        if (length < available) {
            const unsigned char stop = start[length];
            if (stop == ',' || stop == ' '
                || (stop == '\r' && (length == 0 || start[length - 1] != '\n') && length + 1 < available
                    && start[length + 1] == '\n')) {
                std::memcpy(numericText_, start, 16);
                cursor_ = start + length + (stop == '\r' ? 2 : 1);
                if (stop == ' ')
                    applyAfterItemRule();
                return convertShortNumericItem(numericText_, length);
            }
        }
    }
    return readNumericItemInGeneral();
}

float FieldReader::readNumericItemInGeneral()
{
    if (!startItem())
        throw FatalError(ErrorCode::InputPastEndOfFile, numericPastEndSite);
    // Only the first characters of the text take part in the conversion;
    // the rest is read and dropped.
    std::size_t length = 0;
    bool afterLf = false;
    for (;;) {
        if (cursor_ == limit_ && !refill())
            break;
        const unsigned char* const start = cursor_;
        const std::size_t runLength = numericRunLength(start, static_cast<std::size_t>(limit_ - start));
        if (runLength != 0) {
            const std::size_t kept = std::min(runLength, maxNumericText - length);
            std::memcpy(numericText_ + length, start, kept);
            length += kept;
            cursor_ += runLength;
            afterLf = start[runLength - 1] == '\n';
            continue;
        }
        const unsigned char c = *start;
        advance();
        if (c == ',')
            break;
        if (c == ' ') {
            applyAfterItemRule();
            break;
        }
        if (c == '\r') {
            if (afterLf) {
                afterLf = false;
                continue;
            }
            finishLineEnd();
            break;
        }
        afterLf = false; // a NUL, dropped
    }
    return convertNumericItem(std::string_view(numericText_, length));
}

void FieldReader::readRestOfLine()
{
    // The usual case: a CR LF within the block that does not follow an LF.
    const unsigned char* const start = cursor_;
    if (start != limit_) {
        const auto* cr = static_cast<const unsigned char*>(std::memchr(start, '\r', static_cast<std::size_t>(limit_ - start)));
        if (cr && cr + 1 != limit_ && cr[1] == '\n' && (cr == start || cr[-1] != '\n')) {
            cursor_ = cr + 2;
            return;
        }
    }
    readRestOfLineInGeneral();
}

void FieldReader::readRestOfLineInGeneral()
{
    if (peek() == endOfData)
        throw FatalError(ErrorCode::InputPastEndOfFile, restOfLinePastEndSite);
    // Only CR has a role here (a NUL is dropped, everything else collected),
    // and the text is not kept, so the line is searched for its CR.
    bool previousIsLf = false;
    for (;;) {
        if (cursor_ == limit_ && !refill())
            return;
        const unsigned char* const start = cursor_;
        const std::size_t available = static_cast<std::size_t>(limit_ - start);
        const auto* cr = static_cast<const unsigned char*>(std::memchr(start, '\r', available));
        if (!cr) {
            previousIsLf = start[available - 1] == '\n';
            cursor_ = limit_;
            continue;
        }
        const bool afterLf = cr == start ? previousIsLf : cr[-1] == '\n';
        cursor_ = cr + 1;
        if (!afterLf) {
            finishLineEnd();
            return;
        }
        previousIsLf = false;
    }
}

std::optional<std::string_view> FieldReader::readKeyItem(KeyTest dropsLine)
{
    for (;;) {
        // The plain line: a plain key, then the rest of the line up to a CR
        // LF whose CR does not follow an LF, all of it within the block;
        // readStringItem and readRestOfLine would take the same bytes in
        // their usual cases. No byte of the key is a CR, so the first CR
        // marked at or after the line's start is the one that ends it. It is
        // looked up rather than searched for, so that the next line's start
        // hangs on one load and not on a scan of this line. Anything else
        // is left to the general calls below.
        const unsigned char* line = cursor_;
        const unsigned char* const limit = limit_;
        while (limit - line >= 16) {
            const unsigned keyLength = plainKeyLength(line);
            if (keyLength == 16)
                break;
            const std::string_view key(reinterpret_cast<const char*>(line), keyLength);
            if (!dropsLine(key)) {
                std::memcpy(itemText_.get(), line, 16);
                itemLength_ = keyLength;
                cursor_ = line + keyLength + 1;
                return std::string_view(itemText_.get(), itemLength_);
            }
            // The marks of the 57 to 64 bytes from the line's start on.
            const auto position = static_cast<std::size_t>(line - blockStart_);
            std::uint64_t marks;
            std::memcpy(&marks, lineEndMarks_.get() + position / 8, sizeof marks);
            marks >>= position % 8;
            const unsigned char* cr = nullptr;
            if (marks != 0) {
                cr = line + std::countr_zero(marks);
            } else {
                const unsigned char* const rest = line + keyLength + 1;
                cr = static_cast<const unsigned char*>(std::memchr(rest, '\r', static_cast<std::size_t>(limit - rest)));
                if (!cr)
                    break;
            }
            // The LF must be data too; a CR marked past a byte 26 that cut
            // the block short is no data at all.
            if (limit - cr < 2 || cr[1] != '\n' || cr[-1] == '\n')
                break;
            line = cr + 2;
        }
        cursor_ = line;

        if (atEndOfFile())
            return std::nullopt;
        const std::string_view key = readStringItem();
        if (!dropsLine(key))
            return key;
        readRestOfLine();
    }
}

} // namespace hysgraf
