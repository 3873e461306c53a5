// The text tables under the table readers: records and cells from bytes
// (TableTokenizer), and a MagIC file's tables on top of them (MagicText).
// Every case is read twice: whole, and one byte per read(), so that every
// record also crosses the boundaries of what the source hands out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace std::string_literals;

#include "common/FatalError.h"
#include "input/ByteSource.h"
#include "input/MagicText.h"
#include "input/TableTokenizer.h"

namespace hysgraf {
namespace {

// Hands out its bytes `step` at a time.
class TrickleSource final : public ByteSource {
public:
    TrickleSource(std::string_view bytes, std::size_t step)
        : bytes_(bytes)
        , step_(step)
    {
    }
    std::size_t read(std::span<unsigned char> buffer) override
    {
        const std::size_t count = std::min({bytes_.size(), buffer.size(), step_});
        std::memcpy(buffer.data(), bytes_.data(), count);
        bytes_.remove_prefix(count);
        return count;
    }

private:
    std::string_view bytes_;
    std::size_t step_;
};

// Records as "cell|cell" joined by " / ", each with its line as "@N", or
// "!CODE message" for a failure.
std::string records(std::string_view bytes, char delimiter, Quoting quoting, std::size_t step)
{
    TrickleSource source(bytes, step);
    TableTokenizer tokenizer(source, delimiter, quoting, 0x2600);
    std::string text;
    try {
        while (tokenizer.nextRecord()) {
            if (!text.empty())
                text += " / ";
            text += '@' + std::to_string(tokenizer.lineNumber()) + ' ';
            bool first = true;
            for (std::string_view cell : tokenizer.cells()) {
                text += first ? "" : "|";
                text += cell;
                first = false;
            }
        }
    } catch (const FatalError& error) {
        return '!' + std::to_string(static_cast<int>(error.code())) + ' ' + std::string(error.message());
    }
    return text;
}

struct TokenizerCase {
    std::string bytes;
    char delimiter;
    Quoting quoting;
    std::string_view expected;
};

const TokenizerCase tokenizerCases[] = {
    {"", ',', Quoting::Rfc4180, ""},
    // Line ends: LF, CR LF and a lone CR; no line end after the last line.
    {"a,b\nc,d\r\ne\rf", ',', Quoting::Rfc4180, "@1 a|b / @2 c|d / @3 e / @4 f"},
    // An empty line is one empty cell; blanks stay in the cells.
    {"a\n\n b ,\n", ',', Quoting::Rfc4180, "@1 a / @2  / @3  b |"},
    // The byte-order mark goes; the data end at a byte 26.
    {"\xEF\xBB\xBFx;y\nz\x1Aw\n", ';', Quoting::Rfc4180, "@1 x|y / @2 z"},
    // Every mark before the first record goes, one after the start stays.
    {"\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBFx\n\xEF\xBB\xBFy", ';', Quoting::Rfc4180, "@1 x / @2 \xEF\xBB\xBFy"},
    {"\xEF\xBB\xBF", ';', Quoting::Rfc4180, ""},
    // Quoted cells hold delimiters and line ends, and "" is one quotation
    // mark; the record keeps the line it starts on.
    {"\"a,b\",\"say \"\"hi\"\"\"\n\"two\nlines\",x\ny", ',', Quoting::Rfc4180,
        "@1 a,b|say \"hi\" / @2 two\nlines|x / @4 y"},
    // A quotation mark inside a plain cell is text; text after a closing
    // one is kept.
    {"ab\"c,\"d\"e\n", ',', Quoting::Rfc4180, "@1 ab\"c|de"},
    // Without quoting, a quotation mark is text like any other.
    {"\"a\tb\"\n", '\t', Quoting::None, "@1 \"a|b\""},
    // Failures name the line the record starts on.
    {"a\n\"open\n", ',', Quoting::Rfc4180, "!108 Unclosed quotation in line 2"},
    {"a\nb\x01\n", ',', Quoting::Rfc4180, "!105 Not a text file in line 2"},
    {"a\n\"b\x00\"\n"s, ',', Quoting::Rfc4180, "!105 Not a text file in line 2"},
    // More cells than the program holds is a line too long for it, whatever
    // a header says.
    {"a\n" + std::string(TableTokenizer::maximumCells, ',') + "\n", ',', Quoting::Rfc4180,
        "!107 Line too long in line 2"},
    {"a\n" + std::string(TableTokenizer::maximumRecordBytes + 1, 'x'), ',', Quoting::Rfc4180,
        "!107 Line too long in line 2"},
    {"a\n\"" + std::string(TableTokenizer::maximumRecordBytes + 1, 'x'), ',', Quoting::Rfc4180,
        "!107 Line too long in line 2"},
};

TEST(TableTokenizer, RecordsAndCells)
{
    for (const TokenizerCase& c : tokenizerCases) {
        SCOPED_TRACE(c.bytes.substr(0, 60));
        EXPECT_EQ(records(c.bytes, c.delimiter, c.quoting, c.bytes.size() + 1), c.expected);
        if (c.bytes.size() < 100000) {
            EXPECT_EQ(records(c.bytes, c.delimiter, c.quoting, 1), c.expected);
        }
    }
}

// A record just short of the limit is read whole, wherever it starts.
TEST(TableTokenizer, LongestRecordFitsAfterAnyStart)
{
    const std::string record(TableTokenizer::maximumRecordBytes - 1, 'x');
    for (std::size_t before : {0u, 1u, 70000u}) {
        const std::string bytes = std::string(before, '\n') + record + ",y\nz";
        MemoryByteSource source(bytes);
        TableTokenizer tokenizer(source, ',', Quoting::Rfc4180, 0x2600);
        for (std::size_t i = 0; i < before; ++i)
            ASSERT_TRUE(tokenizer.nextRecord());
        ASSERT_TRUE(tokenizer.nextRecord());
        ASSERT_EQ(tokenizer.cells().size(), 2u);
        EXPECT_EQ(tokenizer.cells()[0].size(), record.size());
        EXPECT_EQ(tokenizer.cells()[1], "y");
        ASSERT_TRUE(tokenizer.nextRecord());
        EXPECT_EQ(tokenizer.cells()[0], "z");
        EXPECT_FALSE(tokenizer.nextRecord());
    }
}

// Tables as "name[columns]: record; record", records as cells joined by
// "|", or "!CODE message".
std::string tables(std::string_view bytes, std::size_t step)
{
    TrickleSource source(bytes, step);
    MagicText text(source);
    std::string out;
    try {
        while (text.nextTable()) {
            out += out.empty() ? "" : " ";
            out += std::string(text.tableName()) + '[';
            for (std::size_t i = 0; i < text.columnNames().size(); ++i) {
                out += i ? "|" : "";
                out += text.columnNames()[i];
            }
            out += "]:";
            while (text.nextRecord()) {
                out += ' ';
                for (std::size_t i = 0; i < text.columnNames().size(); ++i) {
                    out += i ? "|" : "";
                    out += text.cell(i);
                }
                out += ';';
            }
        }
    } catch (const FatalError& error) {
        return '!' + std::to_string(static_cast<int>(error.code())) + ' ' + std::string(error.message());
    }
    return out;
}

struct MagicCase {
    std::string_view bytes;
    std::string_view expected;
};

const MagicCase magicCases[] = {
    {"tab\tspecimens\nspecimen\thyst_bc\nsp1\t0.02\nsp2\n",
        "specimens[specimen|hyst_bc]: sp1|0.02; sp2|;"},
    // "tab delimited", blanks around it and empty cells after the name; CR
    // LF, blank lines and blanks around cells.
    {"\xEF\xBB\xBF tab delimited \t er_specimens \t\t\r\n\r\ner_specimen_name \t x\r\n\r\n a \t 1 \r\n\t\t\r\n",
        "er_specimens[er_specimen_name|x]: a|1;"},
    // An upload file: tables after separators; the records of a table
    // that is not read are passed over.
    {"tab\tlocations\nlocation\nL1\n>>>>>>>>>>\ntab\tspecimens\nspecimen\nsp1\n>>>>>>>>>>\ntab\tsites\nsite\nS1\n",
        "locations[location]: L1; specimens[specimen]: sp1; sites[site]: S1;"},
    // A table without columns, and lines outside any table.
    {"tab\tempty\n>>>>>>>>>>\nstray\ntab\tt\nc\n", "empty[]: t[c]:"},
    // Extra cells: empty ones are ignored, others are a failure.
    {"tab\tt\na\tb\n1\t2\t\t\n1\t2\t3\n", "!103 More cells than columns in line 4"},
};

TEST(MagicText, TablesColumnsAndRecords)
{
    for (const MagicCase& c : magicCases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(tables(c.bytes, c.bytes.size() + 1), c.expected);
        EXPECT_EQ(tables(c.bytes, 1), c.expected);
    }
}

TEST(MagicText, TablesAreSkippedWhenNotRead)
{
    const std::string_view bytes = "tab\ta\nx\n1\n2\n>>>>>>>>>>\ntab\tb\ny\n3\n";
    MemoryByteSource source(bytes);
    MagicText text(source);
    ASSERT_TRUE(text.nextTable());
    EXPECT_EQ(text.tableName(), "a");
    ASSERT_TRUE(text.nextTable());
    EXPECT_EQ(text.tableName(), "b");
    EXPECT_EQ(text.columnIndex("y"), 0u);
    EXPECT_EQ(text.columnIndex("x"), MagicText::noColumn);
    ASSERT_TRUE(text.nextRecord());
    EXPECT_EQ(text.cell(0), "3");
    EXPECT_EQ(text.cell(MagicText::noColumn), "");
    EXPECT_EQ(text.lineNumber(), 8u);
    EXPECT_FALSE(text.nextRecord());
    EXPECT_FALSE(text.nextTable());
}

TEST(MagicText, TableNameOfAFirstLine)
{
    const std::string_view yes[][3] = {{"tab", "specimens", ""}, {" Tab delimited ", " rmag_hysteresis", "x"}};
    for (const auto& cells : yes)
        EXPECT_FALSE(magicTableName(cells).empty());
    const std::string_view no[][2] = {{"tabs", "specimens"}, {"tab", " "}, {"tab  delimited", "x"}};
    for (const auto& cells : no)
        EXPECT_TRUE(magicTableName(cells).empty());
}

} // namespace
} // namespace hysgraf
