// The PDF module's page read back from its content stream: every line's and
// curve's end and every box lies on the module's grid of 1/8 pt, each point
// within half a step of where it was asked and each box around the asked one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <zlib.h>

#include "print/PdfModule.h"
#include "print/PdfSurface.h"
#include "print/PrintSurface.h"

namespace hysgraf {
namespace {

constexpr double pointsPerMillimetre = 72.0 / 25.4;
constexpr double step = 1.0 / 8; // pt

class StringSink final : public ByteSink {
public:
    std::string bytes;
    void write(std::string_view more) override { bytes.append(more); }
};

// The first stream of the file, the page's content as cairo writes it, inflated.
std::string pageContent(const std::string& pdf)
{
    const std::size_t start = pdf.find("stream\n");
    const std::size_t end = pdf.find("endstream", start);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    z_stream zlib{};
    if (inflateInit(&zlib) != Z_OK)
        return {};
    std::string content;
    zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pdf.data() + start + 7));
    zlib.avail_in = static_cast<uInt>(end - start - 7);
    int status = Z_OK;
    while (status == Z_OK) {
        char buffer[16384];
        zlib.next_out = reinterpret_cast<Bytef*>(buffer);
        zlib.avail_out = sizeof buffer;
        status = inflate(&zlib, Z_NO_FLUSH);
        content.append(buffer, sizeof buffer - zlib.avail_out);
    }
    inflateEnd(&zlib);
    return status == Z_STREAM_END ? content : std::string();
}

// The operands of every path operator (m, l, c, re) in the order written.
struct PathOperation {
    std::string name;
    std::vector<double> operands;
};

std::vector<PathOperation> pathOperations(const std::string& content)
{
    std::vector<PathOperation> operations;
    std::vector<double> numbers;
    std::istringstream words(content);
    for (std::string word; words >> word;) {
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        if (end != word.c_str() && *end == '\0') {
            numbers.push_back(value);
            continue;
        }
        if (word == "m" || word == "l" || word == "c" || word == "re")
            operations.push_back({word, numbers});
        numbers.clear();
    }
    return operations;
}

bool onGrid(double points) { return std::fabs(points / step - std::round(points / step)) < 1e-6; }

TEST(PdfModuleTest, PathsLieOnTheGridWhereAsked)
{
    void* module = ::dlopen(HYSGRAF_PDF_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    const auto entry = reinterpret_cast<int (*)(std::uint32_t, void*, std::size_t)>(::dlsym(module, "hysgrafModuleEntry"));
    ASSERT_NE(entry, nullptr);
    PdfModuleTable table{};
    ASSERT_EQ(entry(pdfModuleVersion, &table, sizeof table), 0);

    // Points in mm, each off the grid in its own way: on it, just off it,
    // halfway between two grid points, the page's far corner.
    const PageSegment segments[] = {
        {{10, 20}, {30.03, 20}},
        {{12.3456, 50.5}, {12.3456, 70.77}},
        {{25.4 / 72 * 16.0625, 0.01}, {159.99, 119.99}},
    };
    const PagePoint centre{40.4, 60.6};
    const double radius = 0.7;
    const PageRect box{20.02, 30.03, 10.01, 5.55};
    const PageRect page{0, 0, printPageSize.width, printPageSize.height};

    StringSink sink;
    {
        PdfSurface surface(table, sink, printPageSize);
        surface.fillRectangle(page, {0xFF, 0xFF, 0xFF});
        surface.strokeSegments(segments, {0.18, {0, 0, 0}, LineDash::Solid});
        surface.strokeCircle(centre, radius, {0.25, {0, 0, 0}, LineDash::Solid});
        surface.fillRectangle(box, {0xD9, 0xD9, 0xD9});
        surface.finish();
    }
    const std::vector<PathOperation> operations = pathOperations(pageContent(sink.bytes));
    ASSERT_FALSE(operations.empty()) << sink.bytes.substr(0, 400);

    std::vector<PagePoint> lineEnds; // of m and l, in order
    std::vector<PageRect> boxes;
    for (const PathOperation& operation : operations) {
        SCOPED_TRACE(operation.name);
        // A curve's control points are cairo's, off the grid; its end is on it.
        const std::size_t first = operation.name == "c" ? 4 : 0;
        for (std::size_t i = first; i < operation.operands.size(); ++i)
            EXPECT_TRUE(onGrid(operation.operands[i])) << operation.operands[i];
        if (operation.name == "re" && operation.operands.size() == 4)
            boxes.push_back({operation.operands[0], operation.operands[1], operation.operands[2], operation.operands[3]});
        else if ((operation.name == "m" || operation.name == "l") && operation.operands.size() == 2)
            lineEnds.push_back({operation.operands[0], operation.operands[1]});
    }

    // The segments' ends first, then the ring's start: its centre and radius on the grid.
    ASSERT_GE(lineEnds.size(), 2 * std::size(segments) + 1);
    for (std::size_t i = 0; i < std::size(segments); ++i) {
        for (const auto& [asked, written] : {std::pair{segments[i].from, lineEnds[2 * i]}, std::pair{segments[i].to, lineEnds[2 * i + 1]}}) {
            EXPECT_NEAR(written.x, asked.x * pointsPerMillimetre, step / 2 + 1e-9) << "segment " << i;
            EXPECT_NEAR(written.y, asked.y * pointsPerMillimetre, step / 2 + 1e-9) << "segment " << i;
        }
    }
    const PagePoint ringStart = lineEnds[2 * std::size(segments)];
    EXPECT_NEAR(ringStart.x, (centre.x + radius) * pointsPerMillimetre, step + 1e-9);
    EXPECT_NEAR(ringStart.y, centre.y * pointsPerMillimetre, step / 2 + 1e-9);

    // Boxes grow to the grid: the page stays covered, the grey box holds the asked one.
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& [asked, written] : {std::pair{page, boxes[0]}, std::pair{box, boxes[1]}}) {
        const double left = asked.left * pointsPerMillimetre;
        const double top = asked.top * pointsPerMillimetre;
        const double right = (asked.left + asked.width) * pointsPerMillimetre;
        const double bottom = (asked.top + asked.height) * pointsPerMillimetre;
        EXPECT_LE(written.left, left);
        EXPECT_GT(written.left, left - step - 1e-9);
        EXPECT_LE(written.top, top);
        EXPECT_GT(written.top, top - step - 1e-9);
        EXPECT_GE(written.left + written.width, right);
        EXPECT_LT(written.left + written.width, right + step + 1e-9);
        EXPECT_GE(written.top + written.height, bottom);
        EXPECT_LT(written.top + written.height, bottom + step + 1e-9);
    }
}

} // namespace
} // namespace hysgraf
