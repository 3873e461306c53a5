// Every plot kind on every output, through the program: the SVG parsed,
// the PDF's text read back, the screen picture sampled; and the note on
// the samples a kind leaves out.

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "ProcessRunner.h"

namespace hysgraf {
namespace {

using test::readFile;
using test::runCommand;
using test::runHysgraf;
using test::TemporaryDirectory;

// The contents of every <text> element of an SVG file, or none when it is
// not well-formed XML with an <svg> root.
std::vector<std::string> svgTexts(const std::string& bytes)
{
    std::vector<std::string> texts;
    xmlDocPtr document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "figure.svg", nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document)
        return texts;
    const xmlNode* root = xmlDocGetRootElement(document);
    std::vector<const xmlNode*> pending;
    if (root && std::string_view(reinterpret_cast<const char*>(root->name)) == "svg")
        pending.push_back(root);
    while (!pending.empty()) {
        const xmlNode* node = pending.back();
        pending.pop_back();
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            if (std::string_view(reinterpret_cast<const char*>(child->name)) == "text") {
                xmlChar* content = xmlNodeGetContent(child);
                texts.emplace_back(reinterpret_cast<char*>(content));
                xmlFree(content);
            }
            pending.push_back(child);
        }
    }
    xmlFreeDoc(document);
    return texts;
}

// The most pixels of the screen's light grey (the guides' colour) in one
// row of a PNG file; -1 when it cannot be read as 640x480.
int longestGreyRow(const std::filesystem::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return -1;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) || image.width != 640 || image.height != 480)
        return -1;
    int most = 0;
    for (std::size_t row = 0; row < 480; ++row) {
        int count = 0;
        for (std::size_t column = 0; column < 640; ++column) {
            const unsigned char* p = &rgb[(row * 640 + column) * 3];
            count += p[0] == 170 && p[1] == 170 && p[2] == 170;
        }
        most = std::max(most, count);
    }
    return most;
}

struct KindCase {
    const char* kind;
    std::vector<std::string> texts; // on the page, besides the samples' names
};

// The example MagIC measurements: three processed loops, so every kind has
// every value it needs.
TEST(PlotKindsRun, EveryKindOnEveryOutput)
{
    const TemporaryDirectory directory;
    const std::string input = (test::sourceDirectory() / "examples" / "medidas.txt").string();
    const KindCase cases[] = {
        {"day", {"Hcr/Hc", "Mrs/Ms", "PSD"}},
        {"bc", {"Bc (mT)", "Mrs/Ms", "SD uniaxial", "SD cúbico", "0.87"}},
        {"bcr", {"Bcr (mT)", "Mrs/Ms", "SD uniaxial"}},
        {"brh", {"Brh/Bc", "Mrs/Ms", "SD uniaxial"}},
        {"shape", {"Bcr/Bc", "sigmaHYS"}},
    };
    const std::vector<std::string> names = {"sp00001", "sp00002", "sp00003"};
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<std::string> expected = c.texts;
        expected.insert(expected.end(), names.begin(), names.end());
        const std::string kind = c.kind;

        const auto svg = runHysgraf({"--plot", kind, "-o", kind + ".svg", input}, directory.path());
        ASSERT_EQ(svg.exitStatus, 0) << svg.err;
        EXPECT_EQ(svg.err, "");
        const std::vector<std::string> texts = svgTexts(readFile(directory.path() / (kind + ".svg")));
        for (const std::string& text : expected)
            EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << "SVG: " << text;

        const auto pdf = runHysgraf({"--plot=" + kind, "-o", kind + ".pdf", input}, directory.path());
        ASSERT_EQ(pdf.exitStatus, 0) << pdf.err;
        const test::ProcessResult text = runCommand({"pdftotext", "-raw", kind + ".pdf", "-"}, directory.path());
        ASSERT_EQ(text.exitStatus, 0) << text.err;
        for (const std::string& word : expected)
            EXPECT_NE(text.out.find(word), std::string::npos) << "PDF: " << word;

        const auto png = runHysgraf({"--plot", kind, "-o", kind + ".png", input}, directory.path());
        ASSERT_EQ(png.exitStatus, 0) << png.err;
        // The guides run across the window in light grey; the Day diagram
        // has none of that colour so long.
        const int grey = longestGreyRow(directory.path() / (kind + ".png"));
        if (kind == "day") {
            EXPECT_LT(grey, 200);
            const auto plain = runHysgraf({"-o", "plain.png", input}, directory.path());
            ASSERT_EQ(plain.exitStatus, 0);
            EXPECT_EQ(readFile(directory.path() / "plain.png"), readFile(directory.path() / "day.png"));
        } else {
            EXPECT_GE(grey, 300);
        }
    }
}

TEST(PlotKindsRun, SamplesWithoutTheValuesAreNamed)
{
    const TemporaryDirectory directory;
    // What --csv writes: ratios only, no Bc, no processed loop.
    std::string ratios = "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\nA1,2.5,0.1,0.2,0.01\n,3,0.1,0.1,0.01\n";
    directory.write("razoes.csv", ratios);
    std::string many = "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\n";
    for (int i = 1; i <= 23; ++i) {
        many += 'S';
        many += std::to_string(i);
        many += ",2,0,0.1,0\n";
    }
    directory.write("muitas.csv", many);
    std::string manyLines;
    for (int i = 1; i <= 20; ++i) {
        manyLines += "hysgraf: amostra S";
        manyLines += std::to_string(i);
        manyLines += " deixada de fora do gráfico shape: sem sigmaHYS de um laço processado\n";
    }
    manyLines += "hysgraf: e mais 3 amostras deixadas de fora\n";

    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string err;
    };
    const Case cases[] = {
        {{"--plot", "bc", "-o", "x.svg", "razoes.csv"}, 0,
            "hysgraf: amostra A1 deixada de fora do gráfico bc: sem Bc medido\n"
            "hysgraf: amostra 2 (sem nome) deixada de fora do gráfico bc: sem Bc medido\n"},
        {{"--plot", "brh", "-o", "x.png", "razoes.csv"}, 0,
            "hysgraf: amostra A1 deixada de fora do gráfico brh: sem Brh de um laço processado ou sem Bc\n"
            "hysgraf: amostra 2 (sem nome) deixada de fora do gráfico brh: sem Brh de um laço processado ou sem Bc\n"},
        {{"--plot", "day", "-o", "x.svg", "razoes.csv"}, 0, ""},
        {{"--plot", "bc", "--csv", "razoes.csv"}, 0, ""}, // nothing drawn, nothing left out
        {{"--plot", "shape", "-o", "x.pdf", "muitas.csv"}, 0, manyLines},
        {{"--plot", "néel", "-o", "x.svg", "razoes.csv"}, 2,
            "hysgraf: --plot precisa de day, bc, bcr, brh ou shape: néel (veja hysgraf --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        const auto result = runHysgraf(c.arguments, directory.path());
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_EQ(result.err, c.err);
    }
}

} // namespace
} // namespace hysgraf
