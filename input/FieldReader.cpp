#include "input/FieldReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "common/FatalError.h"

namespace hysgraf {
namespace {

constexpr Location stringPastEndSite{0x2000, 0x0001};
constexpr Location numericPastEndSite{0x2000, 0x0002};
constexpr Location restOfLinePastEndSite{0x2000, 0x0003};
constexpr Location quotedTooLongSite{0x2000, 0x0010};
constexpr Location unquotedTooLongSite{0x2000, 0x0011};

constexpr unsigned char byteEndOfText = 26;

// What the front of an unquoted string item has shown so far. Only the
// value is stored: the leading blanks and tabs that the trimming removes
// never are, and after an embedded closing quotation mark nothing is.
enum class UnquotedPart {
    Leading,            // only blanks and tabs so far
    Plain,              // the value proper
    EmbeddedQuoted,     // the text began with a quotation mark
    AfterEmbeddedQuote, // the rest is read and dropped
};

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

FieldReader::FieldReader(ByteSource& source)
    : source_(source)
    , block_(blockSize)
    , itemText_(std::make_unique<char[]>(maxStringLength))
{
}

bool FieldReader::refill()
{
    if (ended_)
        return false;
    if (endInBlock_) {
        ended_ = true;
        return false;
    }
    position_ = 0;
    blockEnd_ = source_.read(block_);
    if (blockEnd_ == 0) {
        ended_ = true;
        return false;
    }
    // The data end at the first byte 26: cutting the block there means no
    // scanner ever has to look for it.
    if (const void* stop = std::memchr(block_.data(), byteEndOfText, blockEnd_)) {
        blockEnd_ = static_cast<std::size_t>(static_cast<const unsigned char*>(stop) - block_.data());
        endInBlock_ = true;
        if (blockEnd_ == 0) {
            ended_ = true;
            return false;
        }
    }
    return true;
}

bool FieldReader::atEndOfFile() { return peek() == endOfData; }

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
        if (position_ == blockEnd_ && !refill())
            return;
        const unsigned char* start = block_.data() + position_;
        const std::size_t available = blockEnd_ - position_;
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
        position_ += spanLength;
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
        if (position_ == blockEnd_ && !refill())
            return;
        const unsigned char* const start = block_.data() + position_;
        const std::size_t available = blockEnd_ - position_;
        if (part == UnquotedPart::Leading && byteRoles[*start] == ByteRole::Ordinary && *start != '\t')
            part = UnquotedPart::Plain;
        // The common case, taken a run at a time: characters that are simply
        // collected, copied while they are looked at.
        if (part == UnquotedPart::Plain && byteRoles[*start] == ByteRole::Ordinary) {
            if (pendingBlanks > 0)
                appendAfterBlanks(pendingBlanks, start, 0);
            char* const out = itemText_.get() + itemLength_;
            const std::size_t room = maxStringLength - itemLength_;
            const std::size_t limit = std::min(available, room);
            std::size_t length = 0;
            while (length < limit && byteRoles[start[length]] == ByteRole::Ordinary) {
                out[length] = static_cast<char>(start[length]);
                ++length;
            }
            if (length == room && length < available && byteRoles[start[length]] == ByteRole::Ordinary)
                throw FatalError(ErrorCode::OutOfStringSpace, unquotedTooLongSite);
            itemLength_ += length;
            position_ += length;
            afterLf = false;
            continue;
        }
        if (part == UnquotedPart::AfterEmbeddedQuote && byteRoles[*start] == ByteRole::Ordinary) {
            std::size_t length = 1;
            while (length < available && byteRoles[start[length]] == ByteRole::Ordinary)
                ++length;
            position_ += length;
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
    if (!startItem())
        throw FatalError(ErrorCode::InputPastEndOfFile, numericPastEndSite);
    // Only the first characters of the text take part in the conversion;
    // the rest is read and dropped.
    std::size_t length = 0;
    bool afterLf = false;
    for (;;) {
        if (position_ == blockEnd_ && !refill())
            break;
        const unsigned char* const start = block_.data() + position_;
        const unsigned char* const end = block_.data() + blockEnd_;
        const unsigned char* run = start;
        while (run != end && (byteRoles[*run] == ByteRole::Ordinary || byteRoles[*run] == ByteRole::Quote
                                 || byteRoles[*run] == ByteRole::LineFeed))
            ++run;
        if (run != start) {
            const std::size_t runLength = static_cast<std::size_t>(run - start);
            const std::size_t kept = std::min(runLength, maxNumericText - length);
            std::memcpy(numericText_ + length, start, kept);
            length += kept;
            position_ += runLength;
            afterLf = run[-1] == '\n';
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
    if (peek() == endOfData)
        throw FatalError(ErrorCode::InputPastEndOfFile, restOfLinePastEndSite);
    // Only CR has a role here (a NUL is dropped, everything else collected),
    // and the text is not kept, so the line is searched for its CR.
    bool previousIsLf = false;
    for (;;) {
        if (position_ == blockEnd_ && !refill())
            return;
        const unsigned char* start = block_.data() + position_;
        const std::size_t available = blockEnd_ - position_;
        const auto* cr = static_cast<const unsigned char*>(std::memchr(start, '\r', available));
        if (!cr) {
            previousIsLf = start[available - 1] == '\n';
            position_ = blockEnd_;
            continue;
        }
        const bool afterLf = cr == start ? previousIsLf : cr[-1] == '\n';
        position_ = static_cast<std::size_t>(cr - block_.data()) + 1;
        if (!afterLf) {
            finishLineEnd();
            return;
        }
        previousIsLf = false;
    }
}

} // namespace hysgraf
