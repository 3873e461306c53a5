// The FORC diagram as SVG, read back with libxml2 and libpng: one raster
// image of the colour map (white at zero, a hue a sign, blank where rho is
// undefined), contour paths over it, axes, colour bar and profiles as text
// and vectors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <png.h>

#include "RecordingSurface.h"
#include "curves/ForcStatistics.h"
#include "print/ForcFigure.h"
#include "print/SvgSurface.h"
#include "print/TextWidths.h"

namespace hysgraf {
namespace {

class StringSink final : public ByteSink {
public:
    void write(std::string_view bytes) override { text += bytes; }
    std::string text;
};

// Ba and Bb from -50 to 50 mT by 1 mT; rho = +1 above Bu = 10 mT, -0.5
// below Bu = -10 mT and 0 between, defined where Bb >= Ba.
ForcDistribution steppedDistribution()
{
    ForcDistribution d;
    d.rows = d.columns = 101;
    d.baFirst = d.bbFirst = -0.05;
    d.baStep = d.bbStep = 0.001;
    d.rhoValues.assign(d.rows * d.columns, std::numeric_limits<double>::quiet_NaN());
    d.standardErrors.assign(d.rows * d.columns, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t i = 0; i < d.rows; ++i)
        for (std::size_t j = i; j < d.columns; ++j) {
            const double bu = d.bu(i, j);
            d.rhoValues[i * d.columns + j] = bu > 0.0101 ? 1.0 : bu < -0.0101 ? -0.5 : 0.0;
            d.standardErrors[i * d.columns + j] = 0.01;
        }
    return d;
}

std::string base64Decoded(std::string_view text)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        const std::size_t digit = alphabet.find(c);
        EXPECT_NE(digit, std::string::npos) << c;
        value = value << 6 | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>(value >> bits & 0xFF);
        }
    }
    return bytes;
}

struct Picture {
    std::vector<const xmlNode*> images, paths;
    std::vector<std::string> texts;
};

void collect(const xmlNode* node, Picture& picture)
{
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        const std::string name = reinterpret_cast<const char*>(node->name);
        if (name == "image")
            picture.images.push_back(node);
        else if (name == "path")
            picture.paths.push_back(node);
        else if (name == "text") {
            xmlChar* content = xmlNodeGetContent(node);
            picture.texts.emplace_back(reinterpret_cast<const char*>(content));
            xmlFree(content);
        }
        collect(node->children, picture);
    }
}

std::string attribute(const xmlNode* node, const char* name, const char* space = nullptr)
{
    xmlChar* value = space ? xmlGetNsProp(node, reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(space))
                           : xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

TEST(ForcFigure, TheColourMapIsOneImageOfWhiteZeroTwoHuesAndBlankUndefined)
{
    const ForcDistribution rho = steppedDistribution();
    const ForcSummary summary = summarizeForc(rho);
    StringSink sink;
    SvgSurface svg(sink, forcFigurePage);
    drawForcFigure({rho, summary, "basalto.frc", "SF 3"}, svg);
    svg.finish();

    xmlDocPtr document = xmlReadMemory(sink.text.data(), static_cast<int>(sink.text.size()), "forc.svg", nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(document, nullptr);
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> owned(document, xmlFreeDoc);
    Picture picture;
    collect(xmlDocGetRootElement(document), picture);
    ASSERT_EQ(picture.images.size(), 1u);
    const std::string href = attribute(picture.images[0], "href", "http://www.w3.org/1999/xlink");
    const std::string_view prefix = "data:image/png;base64,";
    ASSERT_TRUE(href.starts_with(prefix)) << href.substr(0, 40);
    const std::string png = base64Decoded(std::string_view(href).substr(prefix.size()));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&image, png.data(), png.size()), 0) << image.message;
    image.format = PNG_FORMAT_RGBA;
    // A pixel a half step (0,5 mT): Bc's 50 mT would take 100 pixels and
    // Bu's 100 mT 200, both raised to the fewest.
    ASSERT_EQ(image.width, 240u);
    ASSERT_EQ(image.height, 240u);
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0) << image.message;

    // The raster spans Bc 0 to 50 mT across and Bu 50 down to -50 mT.
    struct Sample {
        double bc, bu; // mT
        unsigned red, green, blue, alpha;
    };
    const Sample samples[] = {
        {20, 0, 255, 255, 255, 255},   // rho 0: white
        {5, 30, 178, 24, 43, 255},     // the largest positive: the full red
        {5, -30, 144, 179, 214, 255},  // half the largest, negative: half way to blue
        {45, 40, 0, 0, 0, 0},          // Bb < Ba there: blank
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(std::to_string(s.bc) + " mT, " + std::to_string(s.bu) + " mT");
        const auto column = static_cast<std::size_t>(s.bc / 50 * image.width);
        const auto row = static_cast<std::size_t>((50 - s.bu) / 100 * image.height);
        const unsigned char* p = &pixels[(row * image.width + column) * 4];
        EXPECT_EQ(p[3], s.alpha);
        if (s.alpha != 0) {
            EXPECT_EQ(p[0], s.red);
            EXPECT_EQ(p[1], s.green);
            EXPECT_EQ(p[2], s.blue);
        }
    }

    // The five contour levels of the positive step are paths of their own.
    int contours = 0;
    for (const xmlNode* path : picture.paths)
        if (attribute(path, "stroke-width") == "0.15" && attribute(path, "stroke-dasharray").empty())
            ++contours;
    EXPECT_EQ(contours, 5);
    for (const char* text : {"Bc (mT)", "Bu (mT)", "Am²/T²", "basalto.frc", "FORC, SF 3", "crista (Bu = 0)"})
        EXPECT_NE(std::find(picture.texts.begin(), picture.texts.end(), text), picture.texts.end()) << text;
}

// No node defined (every fit refused): the figure is still whole, its image
// all blank and without contours.
TEST(ForcFigure, ADistributionWithoutDefinedNodesGivesABlankFigure)
{
    ForcDistribution rho = steppedDistribution();
    std::fill(rho.rhoValues.begin(), rho.rhoValues.end(), std::numeric_limits<double>::quiet_NaN());
    const ForcSummary summary = summarizeForc(rho);
    StringSink sink;
    SvgSurface svg(sink, forcFigurePage);
    drawForcFigure({rho, summary, "vazio.frc", "SF 3"}, svg);
    svg.finish();
    xmlDocPtr document = xmlReadMemory(sink.text.data(), static_cast<int>(sink.text.size()), "forc.svg", nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(document, nullptr);
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> owned(document, xmlFreeDoc);
    Picture picture;
    collect(xmlDocGetRootElement(document), picture);
    ASSERT_EQ(picture.images.size(), 1u);
    const std::string href = attribute(picture.images[0], "href", "http://www.w3.org/1999/xlink");
    const std::string png = base64Decoded(std::string_view(href).substr(std::string_view("data:image/png;base64,").size()));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&image, png.data(), png.size()), 0) << image.message;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0) << image.message;
    for (std::size_t k = 3; k < pixels.size(); k += 4)
        ASSERT_EQ(pixels[k], 0) << k / 4;
    for (const xmlNode* path : picture.paths)
        EXPECT_NE(attribute(path, "stroke-width"), "0.15");
}

} // namespace
} // namespace hysgraf

namespace hysgraf {
namespace {

// The raster follows the grid: a pixel a half field step over the defined
// nodes, each side within its limits.
TEST(ForcFigure, TheRasterFollowsTheGridWithinLimits)
{
    struct Case {
        const char* what;
        double step;  // T, of Ba and Bb
        std::size_t nodes; // a side of the square grid from -nodes/2 steps
        unsigned width, height;
    };
    const Case cases[] = {
        {"coarse: both sides raised to the fewest", 0.005, 21, 240, 240},
        {"Bc 150 mT, Bu 300 mT by 0.5 mT", 0.001, 301, 300, 600},
        {"fine: Bu cut to the most", 0.0002, 601, 600, 1000},
        {"one node: no extent, the fewest", 0.001, 1, 240, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForcDistribution d;
        d.rows = d.columns = c.nodes;
        d.baFirst = d.bbFirst = -c.step * static_cast<double>(c.nodes / 2);
        d.baStep = d.bbStep = c.step;
        d.rhoValues.assign(d.rows * d.columns, std::numeric_limits<double>::quiet_NaN());
        for (std::size_t i = 0; i < d.rows; ++i)
            for (std::size_t j = i; j < d.columns; ++j)
                d.rhoValues[i * d.columns + j] = 1;
        d.standardErrors = d.rhoValues;
        const RasterSize size = forcRasterSize(d);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

} // namespace
} // namespace hysgraf

namespace hysgraf {
namespace {

using test::RecordingSurface;

// The file's name is the first text; it ends inside the page's right
// margin of 10 mm, at its own size while it fits, smaller down to the
// ticks' 2.6 mm, then with its beginning given up.
TEST(ForcFigure, ALongFileNameIsMeasuredAgainstThePage)
{
    const ForcDistribution rho = steppedDistribution();
    const ForcSummary summary = summarizeForc(rho);
    const std::string longPath = "/dados/" + std::string(200, 'x') + "/amostra-ção.frc";
    struct Case {
        std::string name;
        double size;       // 0: whatever fits, between 2.6 and 3.6
    };
    const Case cases[] = {
        {"basalto.frc", 3.6},
        {std::string(45, 'M') + ".frc", 0},
        {longPath, 2.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSurface recorder;
        drawForcFigure({rho, summary, c.name, "SF 3"}, recorder);
        ASSERT_FALSE(recorder.texts.empty());
        const RecordingSurface::Text& name = recorder.texts.front();
        EXPECT_LE(name.at.x + textWidthInEms(name.text) * name.style.size, forcFigurePage.width - 10 + 1e-9);
        if (c.size > 0)
            EXPECT_DOUBLE_EQ(name.style.size, c.size);
        else {
            EXPECT_GT(name.style.size, 2.6);
            EXPECT_LT(name.style.size, 3.6);
        }
        if (c.name == longPath) {
            EXPECT_TRUE(name.text.starts_with("…")) << name.text;
            EXPECT_TRUE(name.text.ends_with("x/amostra-ção.frc")) << name.text;
        } else {
            EXPECT_EQ(name.text, c.name);
        }
    }
}

} // namespace
} // namespace hysgraf
