// The item rules of the FieldReader, as transcripts: each case is a text, a
// sequence of reads and what they gave. The reads are
//
//     S  readStringItem     -> the value in quotation marks, "" when empty
//     N  readNumericItem    -> the number, shortest form
//     L  readRestOfLine     -> L
//     E  atEndOfFile        -> eof or data
//
// and a fatal error ends the transcript as !code. Every case runs from
// sources that hand out the bytes all at once and in pieces of 1, 2 and 3
// bytes, so that no rule depends on where a block ends, and both at the
// start of the data and after an item; once with the bytes copied into the
// reader, once lent to it.
//
// readKeyItem is checked against the calls it stands for.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/FatalError.h"
#include "input/ByteSource.h"
#include "input/FieldReader.h"

namespace hysgraf {
namespace {

using namespace std::string_literals;

// Hands out at most `piece` bytes per read.
class PiecewiseByteSource final : public ByteSource {
public:
    PiecewiseByteSource(std::string_view bytes, std::size_t piece)
        : bytes_(bytes)
        , piece_(piece)
    {
    }

    std::size_t read(std::span<unsigned char> buffer) override
    {
        const std::size_t count = std::min({bytes_.size(), buffer.size(), piece_});
        bytes_.copy(reinterpret_cast<char*>(buffer.data()), count);
        bytes_.remove_prefix(count);
        return count;
    }

private:
    std::string_view bytes_;
    std::size_t piece_;
};

// A prefix, then the same byte for ever.
class EndlessByteSource final : public ByteSource {
public:
    EndlessByteSource(std::string_view prefix, unsigned char byte)
        : prefix_(prefix)
        , byte_(byte)
    {
    }

    std::size_t read(std::span<unsigned char> buffer) override
    {
        const std::size_t count = std::min(prefix_.size(), buffer.size());
        prefix_.copy(reinterpret_cast<char*>(buffer.data()), count);
        prefix_.remove_prefix(count);
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(count), buffer.end(), byte_);
        return buffer.size();
    }

private:
    std::string_view prefix_;
    unsigned char byte_;
};

// Lends at most `piece` bytes at a time, up to the very end of the data.
// The slack after the data is made of bytes with a role, so that any of
// them taken for data shows in a transcript.
class LendingByteSource final : public ByteSource {
public:
    LendingByteSource(std::string_view bytes, std::size_t piece)
        : bytes_(std::string(bytes).append("\r\n,\" \x1a\0\r\n\r,\"\x1a \0\r"s))
        , size_(bytes.size())
        , piece_(piece)
    {
        static_assert(lendSlack <= 16);
    }

    std::size_t read(std::span<unsigned char>) override { return 0; }

    std::span<const unsigned char> lend(std::size_t maximum) override
    {
        const std::size_t count = std::min({size_ - position_, maximum, piece_});
        const auto* data = reinterpret_cast<const unsigned char*>(bytes_.data()) + position_;
        position_ += count;
        return {data, count};
    }

private:
    std::string bytes_;
    std::size_t size_;
    std::size_t position_ = 0;
    std::size_t piece_;
};

std::string quoteValue(std::string_view value)
{
    std::string text = "\"";
    for (const char c : value) {
        switch (c) {
        case '\r': text += "\\r"; break;
        case '\n': text += "\\n"; break;
        case '\t': text += "\\t"; break;
        case '\0': text += "\\0"; break;
        case '"': text += "\\\""; break;
        default: text += c; break;
        }
    }
    return text + '"';
}

std::string transcript(ByteSource& source, std::string_view reads)
{
    FieldReader reader(source);
    std::string text;
    for (const char read : reads) {
        if (!text.empty())
            text += ' ';
        try {
            switch (read) {
            case 'S':
                text += quoteValue(reader.readStringItem());
                break;
            case 'N': {
                char digits[32];
                text.append(digits, std::to_chars(digits, digits + sizeof digits, reader.readNumericItem()).ptr);
                break;
            }
            case 'L':
                reader.readRestOfLine();
                text += 'L';
                break;
            case 'E':
                text += reader.atEndOfFile() ? "eof" : "data";
                break;
            default:
                ADD_FAILURE() << "unknown read " << read;
            }
        } catch (const FatalError& error) {
            return text + '!' + std::to_string(static_cast<int>(error.code()));
        }
    }
    return text;
}

struct ReadCase {
    std::string bytes;
    std::string_view reads;
    std::string_view expected;
};

const ReadCase readCases[] = {
    // Separators between numeric items.
    {"1.5,2.5", "NN", "1.5 2.5"},
    {"1.5 2.5", "NN", "1.5 2.5"},
    {"1.5 , 2.5", "NNE", "1.5 2.5 eof"},       // the comma goes with the blanks
    {"1.5,,2.5", "NNNN", "1.5 0 2.5 !62"},
    {"1.5,,2.5", "SSS", "\"1.5\" \"\" \"2.5\""},
    {"1.5 ,\r\n2.5", "NNN", "1.5 0 2.5"},       // a comma, then a line end: an empty item
    {"1.5 \r\n2.5", "NN", "1.5 2.5"},           // blanks, then one line end
    {"1.5   ", "NE", "1.5 eof"},
    {"1.5\t2.5", "NE", "1.52 eof"},             // a tab separates nothing
    {"\"12\"", "NE", "0 eof"},                  // the mark is collected, no number
    {std::string(254, '\t') + "12", "N", "1"},  // only 255 characters take part
    // Line ends: CR (LF), a lone LF separating nothing, LF then CR.
    {"1.5\r\n2.5\r\n", "NNE", "1.5 2.5 eof"},
    {"1\r2\r\r\n3", "NSNN", "1 \"2\" 0 3"},      // a CR alone ends a line too
    {"1.5\n2.5 3", "NN", "1.52 3"},             // the LF is collected, then ignored
    {"ab\ncd,ef\n", "SSE", "\"abcd\" \"ef\" eof"},
    {"ab\n\rcd,", "S", "\"abcd\""},              // CR directly after LF: dropped
    {"ab\n\n\rcd,", "S", "\"abcd\""},
    {"1\n\r2,", "NE", "12 eof"},
    {"0,1\n\r\n2,", "NNE", "0 12 eof"},
    {"ab\n\0\rcd"s, "SS", "\"ab\" \"cd\""},      // a NUL breaks "directly"
    {"ab\r\n\rcd", "SSS", "\"ab\" \"\" \"cd\""},  // the LF of a line end is not one
    {"ab\r\n\r\ncd", "SSS", "\"ab\" \"\" \"cd\""},
    {"\r\n  \r\n", "SSE", "\"\" \"\" eof"},
    // NUL is dropped everywhere.
    {"1\0" "2,a\0b,\"c\0d\""s, "NSS", "12 \"ab\" \"cd\""},
    // Unquoted string values: the trimming.
    {"   Basalt 12   ,x", "SS", "\"Basalt 12\" \"x\""},
    {"\t\t x \t ,y", "S", "\"x \\t\""},         // trailing tabs stay
    {"\tx\t,y", "SS", "\"x\\t\" \"y\""},
    {"ab\"cd\",e", "SS", "\"ab\\\"cd\\\"\" \"e\""},
    {"\t\"ab\"cd,e", "SS", "\"ab\" \"e\""},      // a mark after the trimming: up to the next
    {"\t\"a  \"  ,e", "SS", "\"a  \" \"e\""},
    {"\t\"ab  ,e", "SS", "\"ab\" \"e\""},        // no closing mark: to the end, trimmed
    // Quoted string values and the after-item rule.
    {"\"  Basalt 12  \",x", "SS", "\"  Basalt 12  \" \"x\""},
    {"\"ab\"cd,", "SSE", "\"ab\" \"cd\" eof"},
    {"\"a,b\r\nc\"\r\nd", "SS", "\"a,b\\r\\nc\" \"d\""},
    {"\"a\"   ,b", "SS", "\"a\" \"b\""},
    {"\"a\"  \r\nb", "SS", "\"a\" \"b\""},
    {"\"a\"\nb", "SS", "\"a\" \"b\""},
    {"  \"a\",\"\",b", "SSS", "\"a\" \"\" \"b\""},
    {"\"abc", "SE", "\"abc\" eof"},
    // The rest of a line.
    {"Lab,run 3,11 May\r\nAMO", "SLS", "\"Lab\" L \"AMO\""},
    {"title\r\nAMO,x,1,g\r\nY", "SLS", "\"title\" L \"Y\""},
    {"title\r\n\r\nY", "SLS", "\"title\" L \"Y\""},
    {"x,\r\nnext", "SLS", "\"x\" L \"next\""},
    {"x,a\r\n\rY", "SLSS", "\"x\" L \"\" \"Y\""},   // the line end takes its LF
    {"x,a\n\rb\r\nY", "SLS", "\"x\" L \"Y\""},    // LF then CR: collected
    {"x,a\n\0\rY"s, "SLS", "\"x\" L \"Y\""},
    {"x,\"a\r\nb\"\r\nY", "SLSS", "\"x\" L \"b\\\"\" \"Y\""},
    {"x,abc", "SLE", "\"x\" L eof"},
    {"x", "SL", "\"x\" !62"},                     // a key with no line end after it
    // The end of the data.
    {"", "ES", "eof !62"},
    {"", "NL", "!62"},
    {"", "L", "!62"},
    {"   ", "ES", "data !62"},
    {"   ", "N", "!62"},
    {"ab\x1a,cd", "SES", "\"ab\" eof !62"},
    {"\x1a" "1,2", "E", "eof"},
    {"\"ab\x1a" "cd\"", "SE", "\"ab\" eof"},
    {"x,abc\x1a\r\nY", "SLE", "\"x\" L eof"},
    {"1.5\x1a", "NE", "1.5 eof"},
};

TEST(FieldReaderTest, ItemRules)
{
    for (const ReadCase& c : readCases) {
        // Once as the start of the data, once after an item that brings the
        // bytes into the reader's block before the case begins.
        for (const bool afterItem : {false, true}) {
            const std::string bytes = std::string(afterItem ? "pre," : "").append(c.bytes);
            const std::string reads = std::string(afterItem ? "S" : "").append(c.reads);
            const std::string expected = std::string(afterItem ? "\"pre\" " : "").append(c.expected);
            for (const std::size_t piece : {bytes.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
                PiecewiseByteSource copied(bytes, piece);
                EXPECT_EQ(transcript(copied, reads), expected)
                    << "bytes " << quoteValue(bytes) << " in pieces of " << piece;
                LendingByteSource lent(bytes, piece);
                EXPECT_EQ(transcript(lent, reads), expected)
                    << "bytes " << quoteValue(bytes) << " lent in pieces of " << piece;
            }
        }
    }
}

// The key test of the readKeyItem cases: lines whose key starts with "AMO"
// and empty keys are kept, all others dropped.
bool dropsTestLine(std::string_view key) { return !key.empty() && !key.starts_with("AMO"); }

// The kept keys, each followed by the string item after it, up to the end
// of the data or a fatal error.
std::string keyTranscript(ByteSource& source, bool useReadKeyItem)
{
    FieldReader reader(source);
    std::string text;
    try {
        for (;;) {
            std::optional<std::string_view> key;
            if (useReadKeyItem) {
                key = reader.readKeyItem(dropsTestLine);
            } else {
                while (!key && !reader.atEndOfFile()) {
                    key = reader.readStringItem();
                    if (dropsTestLine(*key)) {
                        key.reset();
                        reader.readRestOfLine();
                    }
                }
            }
            if (!key)
                return text + "eof";
            text += quoteValue(*key) + ' ';
            text += quoteValue(reader.readStringItem()) + ' ';
        }
    } catch (const FatalError& error) {
        return text + '!' + std::to_string(static_cast<int>(error.code()));
    }
}

constexpr std::string_view afterLines = "Note,after\r\nAMO,next,1\r\n";
// Puts a byte 26 before the last 64 bytes of a large block.
const std::string longLine = "Note," + std::string(100, 'z') + "\r\n";

// Each case follows a dropped line of a varying length, so that the blocks
// end at every byte of the case in turn, and the bytes of the case stand at
// every place in a block's groups of 64. The keys of the first group are
// kept, to show their values.
const std::string keyCases[] = {
    "AMO,Basalt 12,0.0153,g\r\n"s.append(afterLines),
    ",first,AMO\r\n"s.append(afterLines),                 // an empty key
    "\tAMO,tab first\r\n"s.append(afterLines),
    "  AMO,blanks first\r\n"s.append(afterLines),
    "AMO x,a blank inside\r\n"s.append(afterLines),
    "AMO  ,blanks after\r\n"s.append(afterLines),
    "\"AMO\",quoted\r\n"s.append(afterLines),
    "AMO\"x\",a quotation mark inside\r\n"s.append(afterLines),
    "AM\nO,LF inside\r\n"s.append(afterLines),
    "AM\0O,NUL inside\r\n"s.append(afterLines),
    "AMO\t,a tab after\r\n"s.append(afterLines),
    "AMO\xe9,bytes above 127\r\n"s.append(afterLines),
    "AMOabcdefghijkl,fifteen characters\r\n"s.append(afterLines),
    "AMOabcdefghijklm,sixteen characters\r\n"s.append(afterLines),
    "AMO\r\nended by the line end\r\n"s.append(afterLines),
    // Dropped keys and the rest of their line.
    "Lab,run 3,11 May\r\n"s.append(afterLines),
    "ab,short key\r\n"s.append(afterLines),
    "!bang,a byte below the quotation mark\r\n"s.append(afterLines),
    "Title\r\nAMO,the whole next line\r\n"s.append(afterLines),
    "Title\r\n\r\n"s.append(afterLines),
    "Key,\r\n"s.append(afterLines),
    "Key,a\n\rb\r\n"s.append(afterLines),                // LF then CR: collected
    "Key,\n\r\nAMO,collected\r\n"s.append(afterLines),
    "Key,a\n\0\rAMO,b\r\n"s.append(afterLines),          // a NUL breaks "directly"
    "Key,a\rAMO,b\r\n"s.append(afterLines),                // a CR alone
    "Key,a\r\r\n"s.append(afterLines),
    "Key,a\r\n\rAMO\r\n"s.append(afterLines),
    "Key,\"a\r\nAMO\",b\r\n"s.append(afterLines),         // no quoting in the rest
    "K," + std::string(54, 'y') + "\r\n" + std::string(afterLines),
    "K," + std::string(62, 'y') + "\r\n" + std::string(afterLines),
    "K," + std::string(200, 'y') + "\r\n" + std::string(afterLines),
    // The end of the data.
    "Key,a\x1a\r\nAMO,b\r\n" + longLine,
    "Key\x1a,a\r\nAMO,b\r\n" + longLine,
    "Key,a\r\n\x1a" + std::string(afterLines) + longLine,
    "Key,last line",
    "Key,last line\r",
    "Key",
    "Key,a\r\n   ",
    "Key,a\r\nAMO,b",
};

TEST(FieldReaderTest, KeyItemsAsTheCallsTheyStandFor)
{
    for (const std::string& c : keyCases) {
        for (const std::size_t piece : {16u, 17u, 29u, 64u, 100u, 4096u}) {
            for (std::size_t shift = 0; shift < 80; ++shift) {
                // The calls themselves do not depend on the pieces (ItemRules);
                // single bytes keep the reference clear of the block scans.
                const std::string bytes = "F," + std::string(shift, 'x') + "\r\n" + c;
                PiecewiseByteSource reference(bytes, 1);
                const std::string expected = keyTranscript(reference, false);
                PiecewiseByteSource copied(bytes, piece);
                EXPECT_EQ(keyTranscript(copied, true), expected) << "bytes " << quoteValue(bytes) << " in pieces of " << piece;
                LendingByteSource lent(bytes, piece);
                EXPECT_EQ(keyTranscript(lent, true), expected) << "bytes " << quoteValue(bytes) << " lent in pieces of " << piece;
            }
        }
    }
}

struct LengthCase {
    std::string bytes;
    std::size_t valueLength; // 0: the item raises "Out of string space"
};

// The limit is on the value: what the trimming removes does not count, and
// trailing blanks count only once something follows them.
const LengthCase lengthCases[] = {
    {std::string(32767, 'a') + ",", 32767},
    {std::string(32768, 'a') + ",", 0},
    {"\"" + std::string(32767, 'a') + "\"", 32767},
    {"\"" + std::string(32768, 'a') + "\"", 0},
    {"\"" + std::string(32767, 'a') + "\0\""s, 32767},
    {std::string(40000, '\t') + "x,", 1},
    {"x" + std::string(40000, ' ') + ",", 1},
    {"x" + std::string(32765, ' ') + "y,", 32767},
    {"x" + std::string(32766, ' ') + "y,", 0},
    {"\t\"" + std::string(32767, 'a') + "\"" + std::string(50000, 'b') + ",", 32767},
    {"\t\"" + std::string(32767, 'a') + " \",", 0},
};

TEST(FieldReaderTest, StringSpace)
{
    for (const LengthCase& c : lengthCases) {
        MemoryByteSource source(c.bytes);
        FieldReader reader(source);
        if (c.valueLength == 0) {
            try {
                reader.readStringItem();
                ADD_FAILURE() << "no error for " << c.bytes.size() << " bytes starting " << quoteValue(c.bytes.substr(0, 3));
            } catch (const FatalError& error) {
                EXPECT_EQ(error.code(), ErrorCode::OutOfStringSpace);
            }
        } else {
            EXPECT_EQ(reader.readStringItem().size(), c.valueLength)
                << c.bytes.size() << " bytes starting " << quoteValue(c.bytes.substr(0, 3));
        }
    }
}

// An item that never ends must fail as soon as its value is too long,
// not when memory runs out.
TEST(FieldReaderTest, EndlessItemFailsAtTheLimit)
{
    for (const std::string_view prefix : {"", "\"", "\t\""}) {
        EndlessByteSource source(prefix, 'a');
        FieldReader reader(source);
        try {
            reader.readStringItem();
            ADD_FAILURE() << "no error after " << quoteValue(prefix);
        } catch (const FatalError& error) {
            EXPECT_EQ(error.code(), ErrorCode::OutOfStringSpace) << "after " << quoteValue(prefix);
        }
    }
}

TEST(FieldReaderTest, StringValuesShareOneBuffer)
{
    MemoryByteSource source("Basalt 12,Gabbro 3,x\r\n");
    FieldReader reader(source);
    const char* first = reader.readStringItem().data();
    EXPECT_EQ(reader.readStringItem().data(), first);
    EXPECT_EQ(reader.readStringItem(), "x");
}

} // namespace
} // namespace hysgraf
