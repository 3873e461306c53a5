// The record rules of the readingLoop. Each case is a file and the samples
// it gave, as name and Hcr/Hc ratio, or the fatal error that ended it.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>

#include "common/FatalError.h"
#include "input/ByteSource.h"
#include "input/FieldReader.h"
#include "input/ReadingLoop.h"
#include "input/SampleTable.h"

namespace hysgraf {
namespace {

// A PAR record whose sample lies at x = hcr (Hc is 1), y = 0.5; no line end.
std::string par(std::string_view hcr, std::string_view key = "PAR")
{
    return std::string(key) + ",chi,1.2E-6,1E-7,Mr,0.21,0.01,Hcr," + std::string(hcr)
        + ",0,Hc,1,0,Mrs,1,0,Ms,2,0";
}
// Rejected: Hc is 0.
const std::string parRejected = "PAR,chi,0,0,Mr,0,0,Hcr,3,0,Hc,0,0,Mrs,1,0,Ms,2,0";

std::string samples(std::string_view bytes)
{
    MemoryByteSource source(bytes);
    FieldReader reader(source);
    SampleTable table;
    try {
        readingLoop(reader, table);
    } catch (const FatalError& error) {
        return '!' + std::to_string(static_cast<int>(error.code()));
    }
    const SampleSet finished = std::move(table).finish();
    std::string text;
    for (std::size_t i = 0; i < finished.sampleCount(); ++i) {
        const SampleEntry sample = finished.entry(i);
        char digits[32];
        text += (i == 0 ? "\"" : " | \"") + std::string(sample.sampleName) + "\" ";
        text.append(digits, std::to_chars(digits, digits + sizeof digits, sample.x).ptr);
    }
    return text;
}

struct RecordCase {
    std::string bytes;
    std::string_view expected;
};

const RecordCase recordCases[] = {
    {"", ""},
    // Keys: the first three characters, upper cased; quotation marks are
    // not part of the item.
    {"amostra,A,1,g\r\n" + par("3", "Parametros"), "\"A\" 3"},
    {"AMOX,A,1,g\r\n" + par("3", "par"), "\"A\" 3"},
    {"\"AMO\",A,1,g\r\n" + par("3", "\"PAR\""), "\"A\" 3"},
    {"AM,A,1,g\r\n" + par("3", "PA") + "\r\n" + par("4"), "\"\" 4"},
    // The name waits for the next accepted sample; a second AMO replaces
    // it, a rejected PAR leaves it, an accepted one takes it.
    {"AMO,A,1,g\r\nAMO,B,1,g\r\n" + par("3"), "\"B\" 3"},
    {"AMO,A,1,g\r\n" + parRejected + "\r\n" + par("3"), "\"A\" 3"},
    {"AMO,A,1,g\r\n" + par("3") + "\r\n" + par("4"), "\"A\" 3 | \"\" 4"},
    {"AMO,\"A, the first\",1,g\r\n" + par("3"), "\"A, the first\" 3"},
    // A key of another kind drops the rest of its line; without a comma
    // after it, that is the whole next line.
    {"Lab,run 3,11 May\r\n" + par("3"), "\"\" 3"},
    {"Title\r\nAMO,A,1,g\r\n" + par("3"), "\"\" 3"},
    {"Title\r\n" + par("3") + "\r\n" + par("4"), "\"\" 4"},
    {"Title\r\n\r\n" + par("3"), "\"\" 3"},
    // Empty keys: empty lines, lines of blanks, a line starting with a comma.
    {"\r\n   \r\n,AMO,A,1,g\r\n" + par("3"), "\"A\" 3"},
    // Items, not lines: a record over two lines, a line ending in a comma
    // (an empty item shifts the record: Hc becomes 0), a twentieth item.
    {"PAR,chi,1.2E-6,1E-7,Mr,0.21,0.01\r\nHcr,3,0,Hc,1,0,Mrs,1,0,Ms,2,0", "\"\" 3"},
    {"PAR,chi,1.2E-6,1E-7,Mr,0.21,0.01,\r\nHcr,3,0,Hc,1,0,Mrs,1,0,Ms,2,0\r\n" + par("4") + "\r\n" + par("5"),
        "\"\" 5"}, // ... and its twentieth item "0" drops the next line
    {par("3") + ",AMO,B,1,g\r\n" + par("4"), "\"\" 3 | \"B\" 4"},
    {par("3") + ",note,more\r\n" + par("4"), "\"\" 3 | \"\" 4"},
    {par("3") + ",note\r\n" + par("4") + "\r\n" + par("5"), "\"\" 3 | \"\" 5"},
    // The end: before a key it ends the loop, inside a record it is an error.
    {"AMO,A,1,g\r\n" + par("3"), "\"A\" 3"},
    {par("3") + "\r\n\x1a" + par("4"), "\"\" 3"},
    {"AMO,A,1", "!62"},
    {"AMO,A,1\x1a,g", "!62"},
    {"PAR,chi,1,2,Mr", "!62"},
    {par("3") + "\r\n   ", "!62"},
    {par("3") + "\r\nEnd", "!62"},
    // The dropped items are converted in full.
    {"AMO,A,1E39,g", "!6"},
    {"AMO,A,40000%,g", "!13"},
    {"PAR,chi,1E39,0,Mr,0,0,Hcr,3,0,Hc,1,0,Mrs,1,0,Ms,2,0", "!6"},
};

TEST(ReadingLoopTest, Records)
{
    for (const RecordCase& c : recordCases)
        EXPECT_EQ(samples(c.bytes), c.expected) << c.bytes;
}

TEST(ReadingLoopTest, WorkedExample)
{
    const std::string_view file = "Lab,run 3,11 May\r\n"
                                  "AMO,Basalt 12,0.0153,g\r\n"
                                  "PAR,chi,1.2E-6,1E-7,Mr,0.21,0.01,Hcr,45.2,1.1,Hc,20.3,0.4,Mrs,0.0031,0.0001,Ms,0.0145,0.0002\r\n"
                                  "\r\n"
                                  "amo,Gabbro 3,0.0201,g\r\n";
    MemoryByteSource source(file);
    FieldReader reader(source);
    SampleTable table;
    readingLoop(reader, table);
    EXPECT_EQ(table.sampleCount(), 1u);
    const SampleSet samples = std::move(table).finish();
    ASSERT_EQ(samples.sampleCount(), 1u);
    const SampleEntry sample = samples.entry(0);
    EXPECT_EQ(sample.sampleName, "Basalt 12");
    EXPECT_EQ(sample.x, 0x1.1d0144p+1f);
    EXPECT_EQ(sample.y, 0x1.b5d92ap-3f);
}

} // namespace
} // namespace hysgraf
