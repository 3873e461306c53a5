// The print figure on log axes, as the program writes it: where the texts
// of the SVG and the PDF stand, against the page positions that log10 of
// the values fixes on the 134 x 90 mm plot area (left 20 mm, top 13 mm).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>
#include <regex>
#include <string>

#include "ProcessRunner.h"

namespace hysgraf {
namespace {

using test::runHysgraf;
using test::TemporaryDirectory;

// One sample at Hcr/Hc 10 +- 1, Mrs/Ms 0.1 +- 0.01: the log window stays
// 1..100 and 0.005..1.
constexpr const char* oneSample
    = "AMO,A,1,g\r\n"
      "PAR,a,0,0,b,0,0,Hcr,10,1,Hc,1,0,Mrs,0.1,0.01,Ms,1,0\r\n";

constexpr double plotLeft = 20, plotBottom = 103, plotWidth = 134, plotHeight = 90;
const double decadesDown = -std::log10(double(0.005f)); // the y window spans log10(0.005) to 0

double pageX(double ratio) { return plotLeft + plotWidth * std::log10(ratio) / 2; }
double pageY(double ratio) { return plotBottom - plotHeight * (std::log10(ratio) + decadesDown) / decadesDown; }

struct Placed {
    double x = 0, y = 0;
};

// The first <text> of each content: its x and y attributes.
std::map<std::string, Placed> svgTexts(const std::string& svg)
{
    std::map<std::string, Placed> texts;
    const std::regex element(R"re(<text x="([^"]+)" y="([^"]+)"[^>]*>([^<]*)</text>)re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it)
        texts.try_emplace((*it)[3].str(), Placed{std::stod((*it)[1].str()), std::stod((*it)[2].str())});
    return texts;
}

struct Box {
    double left = 0, top = 0, right = 0, bottom = 0; // mm
};

// The words of a PDF with their boxes, through poppler's pdftotext.
std::map<std::string, Box> pdfWords(const std::filesystem::path& pdf)
{
    std::map<std::string, Box> words;
    const std::string command = "pdftotext -bbox '" + pdf.string() + "' -";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return words;
    std::string html;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        html.append(buffer, n);
    pclose(pipe);
    const std::regex word(R"re(<word xMin="([^"]+)" yMin="([^"]+)" xMax="([^"]+)" yMax="([^"]+)">([^<]*)</word>)re");
    constexpr double mmPerPoint = 25.4 / 72;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        words.try_emplace((*it)[5].str(), Box{std::stod((*it)[1].str()) * mmPerPoint, std::stod((*it)[2].str()) * mmPerPoint,
                                             std::stod((*it)[3].str()) * mmPerPoint, std::stod((*it)[4].str()) * mmPerPoint});
    return words;
}

TEST(PrintOnLogAxes, SvgTextsStandAtTheirLogarithms)
{
    TemporaryDirectory directory;
    directory.write("A.VSM", oneSample);
    for (const bool curves : {false, true}) {
        SCOPED_TRACE(curves ? "--curves --log" : "--log");
        std::vector<std::string> arguments{"--log", "-o", "a.svg", "a"};
        if (curves)
            arguments.insert(arguments.begin(), "--curves");
        const auto run = runHysgraf(arguments, directory.path());
        ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
        const auto texts = svgTexts(test::readFile(directory.path() / "a.svg"));

        // Under the x axis, centred on their values: decades and references.
        for (const auto& [text, ratio] : {std::pair{"10", 10.0}, {"100", 100.0}, {"1.5", 1.5}, {"4", 4.0}}) {
            ASSERT_TRUE(texts.count(text)) << text;
            EXPECT_NEAR(texts.at(text).x, pageX(ratio), 0.006) << text;
            EXPECT_EQ(texts.at(text).y, texts.at("10").y) << text;
        }
        // Left of the y axis, ending on one column; the baselines lie as
        // far apart as the logarithms.
        const Placed tenth = texts.at("0.1");
        for (const auto& [text, ratio] : {std::pair{"0.01", 0.01}, {"0.05", 0.05}, {"0.5", 0.5}}) {
            ASSERT_TRUE(texts.count(text)) << text;
            EXPECT_EQ(texts.at(text).x, tenth.x) << text;
            EXPECT_NEAR(texts.at(text).y - tenth.y, pageY(ratio) - pageY(0.1), 0.012) << text;
        }
        // The sample's name just right of and above its centre (10, 0.1).
        ASSERT_TRUE(texts.count("A"));
        EXPECT_GT(texts.at("A").x, pageX(10));
        EXPECT_LT(texts.at("A").x, pageX(10) + 2);
        EXPECT_LT(texts.at("A").y, pageY(0.1));
        EXPECT_GT(texts.at("A").y, pageY(0.1) - 3);

        for (const char* text : {"10 nm", "15 nm", "25 nm", "30 nm", "SD+MD", "SP+SD", "SP envelope"})
            EXPECT_EQ(texts.count(text), curves ? 1u : 0u) << text;
    }
}

TEST(PrintOnLogAxes, PdfWordsStandAtTheirLogarithms)
{
    TemporaryDirectory directory;
    directory.write("A.VSM", oneSample);
    const auto run = runHysgraf({"--log", "-o", "a.pdf", "a"}, directory.path());
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    const auto words = pdfWords(directory.path() / "a.pdf");
    if (words.empty())
        GTEST_SKIP() << "pdftotext (poppler-utils) gave no words";

    // Glyph boxes differ from advance widths by a hair: 0.3 mm.
    for (const auto& [text, ratio] : {std::pair{"10", 10.0}, {"100", 100.0}, {"1.5", 1.5}}) {
        ASSERT_TRUE(words.count(text)) << text;
        EXPECT_NEAR((words.at(text).left + words.at(text).right) / 2, pageX(ratio), 0.3) << text;
    }
    const Box tenth = words.at("0.1");
    for (const auto& [text, ratio] : {std::pair{"0.01", 0.01}, {"0.05", 0.05}}) {
        ASSERT_TRUE(words.count(text)) << text;
        EXPECT_NEAR(words.at(text).right, tenth.right, 0.05) << text;
        EXPECT_NEAR(words.at(text).bottom - tenth.bottom, pageY(ratio) - pageY(0.1), 0.05) << text;
    }

    const auto overlaid = runHysgraf({"--curves", "--log", "-o", "c.pdf", "a"}, directory.path());
    ASSERT_EQ(overlaid.exitStatus, 0) << overlaid.out << overlaid.err;
    const auto curveWords = pdfWords(directory.path() / "c.pdf");
    for (const char* text : {"SD+MD", "SP+SD", "envelope", "nm"})
        EXPECT_TRUE(curveWords.count(text)) << text;
}

} // namespace
} // namespace hysgraf
