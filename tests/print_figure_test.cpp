// The print figure: which kind a run writes, sample names as print text,
// round ticks, the page layout on a recording surface, and whole runs to
// SVG and PDF read back with libxml2, poppler's tools and rsvg-convert.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <png.h>

#include "ProcessRunner.h"
#include "RecordingSurface.h"
#include "driver/CommandLine.h"
#include "driver/RunPlan.h"
#include "input/SampleTable.h"
#include "plot/DayDiagram.h"
#include "common/FatalError.h"
#include "print/PdfModule.h"
#include "print/PdfSurface.h"
#include "print/PrintFigure.h"
#include "print/TextWidths.h"
#include "print/PrintSurface.h"

namespace hysgraf {
namespace {

using test::readFile;
using test::runCommand;
using test::runHysgraf;
using test::TemporaryDirectory;

TEST(RunPlanTest, OneChoiceOfOutputsFromTheCommandLine)
{
    enum Shows { Window, Batch, Bad };
    struct Case {
        std::vector<std::string_view> arguments;
        Shows shows;
        std::optional<OutputKind> figure;
        bool csv;
    };
    const Case cases[] = {
        {{"x"}, Window, std::nullopt, false},
        {{"--csv", "x"}, Batch, std::nullopt, true},
        {{"-o", "d.png", "x"}, Batch, OutputKind::Png, false},
        {{"-o", "d", "x"}, Batch, OutputKind::Png, false},     // no extension: the screen's picture
        {{"-o", "-", "x"}, Batch, OutputKind::Png, false},
        {{"-o", "a.b/d", "x"}, Batch, OutputKind::Png, false}, // a point in a directory is no extension
        {{"-o", "d.svg", "x"}, Batch, OutputKind::Svg, false},
        {{"-o", "D.SvG", "x"}, Batch, OutputKind::Svg, false},
        {{"-o", "d.PDF", "x"}, Batch, OutputKind::Pdf, false},
        {{"--csv", "-o", "d.pdf", "x"}, Batch, OutputKind::Pdf, true},
        {{"--format", "svg", "-o", "figura.dat", "x"}, Batch, OutputKind::Svg, false}, // any name with --format
        {{"--format=PDF", "-o", "d.png", "x"}, Batch, OutputKind::Pdf, false}, // --format wins over the name
        {{"-o", "d.jpg", "x"}, Bad, std::nullopt, false},
        {{"-o", "d.", "x"}, Bad, std::nullopt, false},
        {{"-o", "d.svgz", "x"}, Bad, std::nullopt, false},
        {{"--format", "eps", "-o", "d.svg", "x"}, Bad, std::nullopt, false},
        {{"--format", "svg", "x"}, Bad, std::nullopt, false}, // --format without -o
        {{"--csv", "-o", "-", "x"}, Bad, std::nullopt, false}, // one standard output for both
    };
    for (const Case& c : cases) {
        std::string trace;
        for (std::string_view argument : c.arguments)
            trace += std::string(argument) + " ";
        SCOPED_TRACE(trace);
        const CommandLine line = parseCommandLine(c.arguments);
        ASSERT_EQ(line.action, Action::Run);
        const PlanChoice choice = planRun(line);
        if (c.shows == Bad) {
            EXPECT_FALSE(choice.plan);
            EXPECT_NE(choice.problem, "");
            continue;
        }
        ASSERT_TRUE(choice.plan);
        EXPECT_EQ(choice.plan->window, c.shows == Window);
        EXPECT_EQ(choice.plan->csv, c.csv);
        ASSERT_EQ(choice.plan->figure.has_value(), c.figure.has_value());
        if (c.figure) {
            EXPECT_EQ(choice.plan->figure->kind, *c.figure);
        }
        EXPECT_EQ(choice.plan->drawsScreen(), c.shows == Window || c.figure == OutputKind::Png);
    }
}

TEST(PrintTextTest, NamesAreUtf8WhereValidAndLatin1Otherwise)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"Basalto 1", "Basalto 1"},
        {"Basalto \xC3\xA9", "Basalto \xC3\xA9"},               // valid UTF-8 stays
        {"Basalto \xE9", "Basalto \xC3\xA9"},                   // a Latin-1 byte
        {"\xC3\xA9 \xE9", "\xC3\x83\xC2\xA9 \xC3\xA9"},         // one invalid byte: the whole name is Latin-1
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                       // an overlong form is not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xEF\xBF\xBD"},       // nor a surrogate; U+0080, a control, is replaced
        {std::string("a\0b\tc\x7F", 6), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD"},
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},                       // U+FFFE, which XML cannot hold
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},               // beyond the BMP
    };
    for (const Case& c : cases)
        EXPECT_EQ(printableName(c.bytes), c.text) << "bytes " << c.bytes;
    // Widths: "MM" is twice "M"; a character beyond the table counts as the widest.
    EXPECT_DOUBLE_EQ(textWidthInEms("MM"), 2 * textWidthInEms("M"));
    EXPECT_GE(textWidthInEms("\xF0\x9F\x98\x80"), textWidthInEms("M"));
}

TEST(RoundTicksTest, StepsOfOneTwoOrFiveTimesAPowerOfTen)
{
    struct Case {
        float low, high;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {0.0f, 5.0f, {"0", "1", "2", "3", "4", "5"}},
        {0.0f, 0.66000003f, {"0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6"}},
        {0.0f, 7.5f, {"0", "2", "4", "6"}}, // steps of 1 would be more than seven
        {0.0f, 121.6f, {"0", "20", "40", "60", "80", "100", "120"}},
        {0.0f, 1.2f, {"0", "0.2", "0.4", "0.6", "0.8", "1", "1.2"}},
        {0.0f, 2.5f, {"0", "0.5", "1", "1.5", "2", "2.5"}},
        {0.0f, 3.1e7f, {"0", "5e+06", "1e+07", "1.5e+07", "2e+07", "2.5e+07", "3e+07"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " to " << c.high);
        const std::vector<AxisTick> ticks = roundTicks(c.low, c.high);
        std::vector<std::string> texts;
        for (const AxisTick& tick : ticks) {
            texts.push_back(tick.text);
            EXPECT_GE(tick.position, c.low);
            EXPECT_LE(tick.position, c.high);
            EXPECT_NEAR(tick.position, std::stod(tick.text), 1e-6 * c.high) << tick.text;
        }
        EXPECT_EQ(texts, c.texts);
    }
}

// What a figure asked of its surface, every clip ended when it finishes.
class RecordingSurface final : public test::RecordingSurface {
public:
    void finish() override
    {
        EXPECT_EQ(clipDepth, 0);
        test::RecordingSurface::finish();
    }
};

// A sample at exactly (x, y) with the given half errors: denominators of
// 1 without error.
void addSample(SampleTable& table, std::string_view name, float x, float dx, float y, float dy)
{
    table.nameSample(name);
    table.addParRecord(x, dx, 1.0f, 0.0f, y, dy, 1.0f, 0.0f);
}

TEST(PrintFigureTest, NamesStayInsideThePlotArea)
{
    SampleTable table;
    addSample(table, "Centro", 2.0f, 0.1f, 0.3f, 0.02f);
    addSample(table, "Um nome comprido na borda direita", 5.0f, 0.0f, 0.2f, 0.0f);
    addSample(table, "Topo", 1.0f, 0.0f, 0.6f, 0.0f); // yMax 0.66: just under the top
    addSample(table, "Negativo", -30.0f, 0.0f, 0.2f, 0.0f); // centre left of the window
    const SampleSet samples = std::move(table).finish();
    const DayDiagram diagram = describeDayDiagram(samples, "NOMES.VSM");
    RecordingSurface surface;
    drawPrintFigure(diagram, surface);
    EXPECT_TRUE(surface.finished);

    const double right = printPlotArea.left + printPlotArea.width;
    const auto* centre = surface.find("Centro");
    ASSERT_NE(centre, nullptr);
    const PagePoint ring = pagePosition(diagram, 2.0f, 0.3f);
    EXPECT_GT(centre->at.x, ring.x);
    EXPECT_LT(centre->at.x, ring.x + 1.5);
    EXPECT_LT(centre->at.y, ring.y); // above the ring
    EXPECT_GT(centre->at.y, ring.y - 2.0);

    const auto* edge = surface.find("Um nome comprido na borda direita");
    ASSERT_NE(edge, nullptr);
    EXPECT_LE(edge->at.x + textWidthInEms(edge->text) * edge->style.size, right);
    EXPECT_LT(edge->at.x, pagePosition(diagram, 5.0f, 0.2f).x);

    const auto* top = surface.find("Topo");
    ASSERT_NE(top, nullptr);
    EXPECT_GT(top->at.y - 0.76 * top->style.size, printPlotArea.top);

    EXPECT_EQ(surface.find("Negativo"), nullptr);
    EXPECT_EQ(surface.circles.size(), 4u) << "every sample has its ring, clipped by the surface";

    for (std::string_view fixed : {"SD", "PSD", "MD", "Hcr/Hc", "Mrs/Ms", "0.05", "1.5",
             "Colecao NOMES.VSM - Diagrama de Day: Mrs/Ms = f(Hcr/Hc)"})
        EXPECT_NE(surface.find(fixed), nullptr) << fixed;
}

// Tick labels along each axis never run into each other, whatever the
// window: round values give way to the reference values, and a reference
// value that meets another keeps only its tick mark.
TEST(PrintFigureTest, TickLabelsNeverOverlap)
{
    struct Case {
        float x, y; // one sample there widens the window
    };
    const Case cases[] = {{1.0f, 0.3f}, {8.3f, 0.3f}, {121.6f, 6.0f}, {30000.0f, 1250.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sample at " << c.x << ", " << c.y);
        SampleTable table;
        addSample(table, "", c.x, 0.0f, c.y, 0.0f);
        const SampleSet samples = std::move(table).finish();
        RecordingSurface surface;
        drawPrintFigure(describeDayDiagram(samples, "EIXOS.VSM"), surface);
        // Values under the x axis are centred on their ticks, those left of
        // the y axis end at the ticks.
        std::vector<const RecordingSurface::Text*> below;
        std::vector<const RecordingSurface::Text*> left;
        for (const auto& text : surface.texts) {
            if (text.style.size != 2.8)
                continue;
            (text.style.anchor == TextAnchor::Middle ? below : left).push_back(&text);
        }
        EXPECT_GE(below.size(), 3u);
        EXPECT_GE(left.size(), 3u);
        for (std::size_t i = 0; i < below.size(); ++i) {
            for (std::size_t j = i + 1; j < below.size(); ++j) {
                const double reach = (textWidthInEms(below[i]->text) + textWidthInEms(below[j]->text)) * 2.8 / 2;
                EXPECT_GT(std::fabs(below[i]->at.x - below[j]->at.x), reach) << below[i]->text << " and " << below[j]->text;
            }
        }
        for (std::size_t i = 0; i < left.size(); ++i) {
            for (std::size_t j = i + 1; j < left.size(); ++j)
                EXPECT_GT(std::fabs(left[i]->at.y - left[j]->at.y), 0.73 * 2.8) << left[i]->text << " and " << left[j]->text;
        }
    }
}

TEST(PrintFigureTest, CurvesAreDrawnWithTheirLabelsAndOneLegendEntryPerName)
{
    SampleTable table;
    const SampleSet samples = std::move(table).finish();
    DayDiagram diagram = describeDayDiagram(samples, "CURVAS.VSM");
    diagram.curves.push_back({{{1.25f, 0.5f}, {3.0f, 0.2f}, {4.8f, 0.04f}, {9.0f, 0.01f}}, CurveStyle::Solid, "SD+MD",
        "SD+MD", CurveFamily::SdMd, {}, {}});
    diagram.curves.push_back({{{1.25f, 0.5f}, {2.0f, 0.3f}}, CurveStyle::Dashed, "10 nm", "SP+SD", CurveFamily::SpSd, {}, {}});
    diagram.curves.push_back({{{1.25f, 0.5f}, {2.5f, 0.3f}}, CurveStyle::Dashed, "15 nm", "SP+SD", CurveFamily::SpSd, {}, {}});
    RecordingSurface surface;
    drawPrintFigure(diagram, surface);

    // Three curves and two legend lines.
    ASSERT_EQ(surface.polylines.size(), 5u);
    EXPECT_EQ(surface.polylines[0].size(), 4u);
    // A label stands by the last point inside the window: (4.8, 0.04), not
    // (9, 0.01); right of it there is no room before the plot's edge, so it
    // ends left of it, below the curve, at most a few mm back along it. The
    // curve's label comes before the legend's entry.
    const auto label = std::find_if(surface.texts.begin(), surface.texts.end(), [](const auto& t) {
        return t.text == "SD+MD";
    });
    ASSERT_NE(label, surface.texts.end());
    const PagePoint last = pagePosition(diagram, 4.8f, 0.04f);
    const double labelEnd = label->at.x + textWidthInEms("SD+MD") * 2.3;
    EXPECT_LE(labelEnd, last.x - 0.8 + 1e-9) << "left of the point";
    EXPECT_GT(labelEnd, last.x - 3.0) << "by the point";
    EXPECT_GT(label->at.y, last.y) << "below the point";
    const auto count = [&](std::string_view text) {
        return std::count_if(surface.texts.begin(), surface.texts.end(), [&](const auto& t) { return t.text == text; });
    };
    EXPECT_EQ(count("SP+SD"), 1) << "one legend entry for both SP curves";
    EXPECT_EQ(count("SD+MD"), 2) << "the curve's label and its legend entry";
    EXPECT_EQ(count("10 nm"), 1);
}

// ---- Whole runs, read back with the tools a reader of the file would use.

// Three samples with exact ratios, one in each field, away from the
// fields' centres (window 0..5, 0..0.66).
constexpr const char* threeSamples
    = "AMO,Alfa,1,g\r\n"
      "PAR,chi,0,0,Mr,0,0,Hcr,1.0,0.1,Hc,1,0,Mrs,0.58,0.02,Ms,1,0\r\n"
      "AMO,Bravo & <Co>,1,g\r\n"
      "PAR,chi,0,0,Mr,0,0,Hcr,3.0,0.2,Hc,1,0,Mrs,0.15,0.01,Ms,1,0\r\n"
      "AMO,Charlie \xE9,1,g\r\n"
      "PAR,chi,0,0,Mr,0,0,Hcr,4.6,0,Hc,1,0,Mrs,0.045,0,Ms,1,0\r\n";

struct NamedPoint {
    std::string name;
    float x, y;
};
const NamedPoint threeSamplePoints[] = {
    {"Alfa", 1.0f, 0.58f},
    {"Bravo & <Co>", 3.0f, 0.15f},
    {"Charlie \xC3\xA9", 4.6f, 0.045f},
};

constexpr double pointsPerMillimetre = 72.0 / 25.4;

// The page position of (x, y) in the window of threeSamples.
PagePoint threeSamplePage(float x, float y)
{
    SampleTable table;
    addSample(table, "", 1.0f, 0.1f, 0.58f, 0.02f);
    const SampleSet samples = std::move(table).finish();
    return pagePosition(describeDayDiagram(samples, "TRES.VSM"), x, y);
}

// The <text> elements of an SVG file: content and x, y, parsed as XML.
std::vector<RecordingSurface::Text> svgTexts(const std::string& bytes, std::string& problem)
{
    std::vector<RecordingSurface::Text> texts;
    xmlDocPtr document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "figure.svg", nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document) {
        problem = "not well-formed XML";
        return texts;
    }
    const xmlNode* root = xmlDocGetRootElement(document);
    if (!root || std::string_view(reinterpret_cast<const char*>(root->name)) != "svg")
        problem = "the root is not <svg>";
    std::vector<const xmlNode*> pending{root};
    while (!pending.empty()) {
        const xmlNode* node = pending.back();
        pending.pop_back();
        for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            if (std::string_view(reinterpret_cast<const char*>(child->name)) == "text") {
                xmlChar* content = xmlNodeGetContent(child);
                xmlChar* x = xmlGetProp(child, BAD_CAST "x");
                xmlChar* y = xmlGetProp(child, BAD_CAST "y");
                texts.push_back({{std::stod(reinterpret_cast<char*>(x)), std::stod(reinterpret_cast<char*>(y))},
                    reinterpret_cast<char*>(content), {}});
                xmlFree(content);
                xmlFree(x);
                xmlFree(y);
            }
            pending.push_back(child);
        }
    }
    xmlFreeDoc(document);
    return texts;
}

// One word of `pdftotext -bbox`: its box in points from the top left.
struct PdfWord {
    std::string text;
    double xMin, yMin, xMax, yMax;
};

std::vector<PdfWord> pdfWords(const std::string& html)
{
    std::vector<PdfWord> words;
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        std::string text = (*it)[5];
        for (const auto& [entity, character] : std::map<std::string, std::string>{{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}}) {
            for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
                text.replace(at, entity.size(), character);
        }
        words.push_back({text, std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    }
    return words;
}

// An RGB picture read from a PNG file.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    unsigned grey(double xMillimetres, double yMillimetres) const
    {
        const int column = static_cast<int>(xMillimetres / printPageSize.width * width);
        const int row = static_cast<int>(yMillimetres / printPageSize.height * height);
        const unsigned char* p = &rgb[(static_cast<std::size_t>(row) * width + column) * 3];
        return p[0] == p[1] && p[1] == p[2] ? p[0] : 1000; // 1000: not a grey
    }
};

std::optional<Picture> readPicture(const std::filesystem::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr))
        return std::nullopt;
    return picture;
}

class PrintRunTest : public ::testing::Test {
protected:
    TemporaryDirectory directory;
};

// Every example, both kinds: the file is what its kind says and every
// sample's name is in it as text.
TEST_F(PrintRunTest, EveryExampleGivesAnSvgAndAPdfWithEveryName)
{
    for (const char* example : {"exemplo", "amostras", "perfil"}) {
        const std::filesystem::path input = test::sourceDirectory() / "examples" / (std::string(example) + ".vsm");
        const test::ProcessResult table = runHysgraf({"--csv", input.string()}, directory.path());
        ASSERT_EQ(table.exitStatus, 0) << table.out;
        std::vector<std::string> names;
        std::istringstream lines(table.out);
        std::string line;
        std::getline(lines, line); // the header
        while (std::getline(lines, line)) {
            // The name is the first field, quoted when it holds a comma.
            std::string name = line.front() == '"' ? line.substr(1, line.find('"', 1) - 1) : line.substr(0, line.find(','));
            names.push_back(printableName(name));
        }
        ASSERT_FALSE(names.empty());

        for (const char* kind : {"svg", "pdf"}) {
            SCOPED_TRACE(testing::Message() << example << "." << kind);
            const std::string output = std::string(example) + "." + kind;
            const test::ProcessResult run = runHysgraf({"-o", output, input.string()}, directory.path());
            ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
            EXPECT_EQ(run.out, "");
            const std::string bytes = readFile(directory.path() / output);
            std::vector<std::string> found;
            if (std::string_view(kind) == "svg") {
                std::string problem;
                for (const auto& text : svgTexts(bytes, problem))
                    found.push_back(text.text);
                EXPECT_EQ(problem, "");
                const test::ProcessResult lint = runCommand({"xmllint", "--noout", output}, directory.path());
                EXPECT_EQ(lint.exitStatus, 0) << lint.err;
            } else {
                EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
                const test::ProcessResult info = runCommand({"pdfinfo", output}, directory.path());
                EXPECT_TRUE(std::regex_search(info.out, std::regex("\nPages: +1\n"))) << info.out;
                EXPECT_TRUE(std::regex_search(info.out, std::regex("\nPage size: +453.543 x 340.157 pts"))) << info.out;
                const test::ProcessResult text = runCommand({"pdftotext", "-raw", output, "-"}, directory.path());
                ASSERT_EQ(text.exitStatus, 0) << text.err;
                found.push_back(text.out);
            }
            for (const std::string& name : names) {
                const bool present = std::any_of(found.begin(), found.end(),
                    [&](const std::string& text) { return text.find(name) != std::string::npos; });
                EXPECT_TRUE(present) << "name " << name;
            }
        }
    }
}

// Names stand where the window puts their samples: just right of the ring
// and above it, in both kinds.
TEST_F(PrintRunTest, NamesStandWhereThePlotWindowPutsTheirSamples)
{
    directory.write("TRES.VSM", threeSamples);
    ASSERT_EQ(runHysgraf({"-o", "tres.svg", "tres"}, directory.path()).exitStatus, 0);
    ASSERT_EQ(runHysgraf({"-o", "tres.pdf", "tres"}, directory.path()).exitStatus, 0);

    std::string problem;
    const auto texts = svgTexts(readFile(directory.path() / "tres.svg"), problem);
    ASSERT_EQ(problem, "");
    const test::ProcessResult bbox = runCommand({"pdftotext", "-bbox", "tres.pdf", "-"}, directory.path());
    ASSERT_EQ(bbox.exitStatus, 0) << bbox.err;
    const std::vector<PdfWord> words = pdfWords(bbox.out);

    double lastX = 0;
    double lastY = 0;
    for (const NamedPoint& sample : threeSamplePoints) {
        SCOPED_TRACE(sample.name);
        const PagePoint centre = threeSamplePage(sample.x, sample.y);
        const auto text = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.text == sample.name; });
        ASSERT_NE(text, texts.end());
        EXPECT_GT(text->at.x, centre.x);
        EXPECT_LT(text->at.x, centre.x + 1.5);
        EXPECT_LT(text->at.y, centre.y);
        EXPECT_GT(text->at.y, centre.y - 2.0);
        // The samples grow in Hcr/Hc and fall in Mrs/Ms: the names go right and down.
        EXPECT_GT(text->at.x, lastX);
        EXPECT_GT(text->at.y, lastY);

        const std::string firstWord = sample.name.substr(0, sample.name.find(' '));
        const auto word = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.text == firstWord; });
        ASSERT_NE(word, words.end()) << bbox.out;
        // The same place in the PDF, within half a point.
        EXPECT_NEAR(word->xMin, text->at.x * pointsPerMillimetre, 0.5);
        EXPECT_GT(word->yMax, text->at.y * pointsPerMillimetre - 0.5); // the baseline, or the descent below it
        EXPECT_LT(word->yMax, (text->at.y + 1.0) * pointsPerMillimetre);
        EXPECT_LT(word->yMin, text->at.y * pointsPerMillimetre - 4);
        lastX = text->at.x;
        lastY = text->at.y;
    }
}

// Both kinds rasterised, and the PNG that --dpi draws: the three fields
// are grey at their centres, the rest of the plot white.
TEST_F(PrintRunTest, RasterisedFiguresShowTheFieldsGrey)
{
    directory.write("TRES.VSM", threeSamples);
    ASSERT_EQ(runHysgraf({"-o", "tres.svg", "tres"}, directory.path()).exitStatus, 0);
    ASSERT_EQ(runHysgraf({"-o", "tres.pdf", "tres"}, directory.path()).exitStatus, 0);
    const test::ProcessResult svg
        = runCommand({"rsvg-convert", "-w", "640", "-h", "480", "-o", "svg.png", "tres.svg"}, directory.path());
    ASSERT_EQ(svg.exitStatus, 0) << svg.err;
    const test::ProcessResult pdf = runCommand(
        {"pdftoppm", "-png", "-singlefile", "-scale-to-x", "640", "-scale-to-y", "480", "tres.pdf", "pdf"}, directory.path());
    ASSERT_EQ(pdf.exitStatus, 0) << pdf.err;
    const test::ProcessResult print = runHysgraf({"-o", "print.png", "--dpi", "100", "tres"}, directory.path());
    ASSERT_EQ(print.exitStatus, 0) << print.err;

    struct Spot {
        const char* what;
        float x, y;
        unsigned grey;
    };
    const Spot spots[] = {
        {"SD centre", 0.75f, 0.58f, 0xD9},
        {"PSD centre", 2.75f, 0.275f, 0xD9},
        {"MD centre", 4.5f, 0.025f, 0xD9},
        {"above PSD", 3.0f, 0.6f, 0xFF},
        {"below PSD", 1.0f, 0.025f, 0xFF},
        {"beside PSD", 4.5f, 0.3f, 0xFF},
    };
    for (const char* file : {"svg.png", "pdf.png", "print.png"}) {
        SCOPED_TRACE(file);
        const std::optional<Picture> picture = readPicture(directory.path() / file);
        ASSERT_TRUE(picture);
        for (const Spot& spot : spots) {
            const PagePoint at = threeSamplePage(spot.x, spot.y);
            EXPECT_NEAR(picture->grey(at.x, at.y), spot.grey, 2) << spot.what;
        }
        EXPECT_EQ(picture->grey(2, 2), 0xFFu) << "the page's corner";
    }
}

TEST_F(PrintRunTest, OtherExtensionsAreABadOptionAndWriteNothing)
{
    directory.write("TRES.VSM", threeSamples);
    for (const char* name : {"fig.jpg", "fig.eps", "fig.", "TRES.VSM"}) {
        SCOPED_TRACE(name);
        const test::ProcessResult run = runHysgraf({"-o", name, "tres"}, directory.path());
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find("png, svg ou pdf"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 1)
        << "nothing but the input";
    EXPECT_EQ(readFile(directory.path() / "TRES.VSM"), threeSamples);
}

// --format names the kind where the name cannot: standard output.
TEST_F(PrintRunTest, FormatWritesTheKindToStandardOutput)
{
    directory.write("TRES.VSM", threeSamples);
    const test::ProcessResult svg = runHysgraf({"--format", "svg", "-o", "-", "tres"}, directory.path());
    ASSERT_EQ(svg.exitStatus, 0) << svg.err;
    EXPECT_EQ(svg.out.substr(0, 5), "<?xml");
    EXPECT_NE(svg.out.find("</svg>"), std::string::npos);
    const test::ProcessResult pdf = runHysgraf({"--format", "pdf", "-o", "-", "tres"}, directory.path());
    ASSERT_EQ(pdf.exitStatus, 0) << pdf.err;
    EXPECT_EQ(pdf.out.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.out.find("%%EOF"), std::string::npos);
}

TEST_F(PrintRunTest, AFailedWriteLeavesNoFile)
{
    directory.write("TRES.VSM", threeSamples);
    for (const char* name : {"missing/fig.svg", "missing/fig.pdf"}) {
        SCOPED_TRACE(name);
        const test::ProcessResult run = runHysgraf({"-o", name, "tres"}, directory.path());
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.out.find("Path not found"), std::string::npos) << run.out;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 1);
}

// A device that refuses the bytes: the report names it, for the SVG written
// by the program and for the PDF whose bytes come back through cairo.
TEST_F(PrintRunTest, AFullDeviceIsDiskFullForBothKinds)
{
    directory.write("TRES.VSM", threeSamples);
    const std::filesystem::path full = test::fullDevice(directory);
    if (full.empty())
        GTEST_SKIP() << "no device node can be made in " << directory.path();
    for (const char* kind : {"svg", "pdf"}) {
        SCOPED_TRACE(kind);
        const test::ProcessResult run = runHysgraf({"--format", kind, "-o", full.string(), "tres"}, directory.path());
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.out.find("Disk full in module HYSGRAF  at address 1200:"), std::string::npos) << run.out << run.err;
    }
}

// A program without its PDF module (copied away from it) says why, and
// leaves neither the figure nor a temporary file behind; SVG still works.
TEST_F(PrintRunTest, WithoutTheModuleAPdfIsRefusedAndNothingIsLeft)
{
    directory.write("TRES.VSM", threeSamples);
    const std::filesystem::path program = directory.path() / "bin" / "hysgraf";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(HYSGRAF_EXECUTABLE, program);
    const test::ProcessResult pdf = runCommand({program.string(), "-o", "tres.pdf", "tres"}, directory.path());
    EXPECT_EQ(pdf.exitStatus, 1);
    EXPECT_EQ(pdf.out, "\r\nDevice unavailable in module HYSGRAF  at address 1300:0001\r\n");
    EXPECT_NE(pdf.err.find("hysgraf: não foi possível carregar o módulo PDF (hysgraf-pdf.so não encontrado)"),
        std::string::npos) << pdf.err;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"TRES.VSM", "bin"}));

    const test::ProcessResult svg = runCommand({program.string(), "-o", "tres.svg", "tres"}, directory.path());
    EXPECT_EQ(svg.exitStatus, 0) << svg.out << svg.err;
}

// cairo (and the libraries behind it) is loaded by PDF runs only.
TEST_F(PrintRunTest, OnlyPdfRunsLoadCairo)
{
    directory.write("TRES.VSM", threeSamples);
    struct Case {
        std::vector<std::string> arguments;
        bool loadsCairo;
    };
    const Case cases[] = {
        {{"-o", "x.png", "tres"}, false},
        {{"-o", "x.svg", "tres"}, false},
        {{"--csv", "tres"}, false},
        {{"-o", "x.pdf", "tres"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments[1]);
        std::vector<std::string> command{HYSGRAF_EXECUTABLE};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const test::ProcessResult run = runCommand(command, directory.path(), {}, {"LD_DEBUG=libs"});
        ASSERT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err.find("libcairo") != std::string::npos, c.loadsCairo);
    }
}

// The PDF module in process: its entry point refuses another version, and
// a sink that fails mid-file has its own error raised by finish(), never
// thrown through cairo.
class FailingSink final : public ByteSink {
public:
    std::size_t taken = 0;
    void write(std::string_view bytes) override
    {
        if (taken + bytes.size() > 2000)
            throw FatalError(ErrorCode::DiskFull, Location{0x1200, 0x0099});
        taken += bytes.size();
    }
};

TEST(PdfModuleTest, VersionCheckAndSinkFailures)
{
    void* module = ::dlopen(HYSGRAF_PDF_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    const auto entry = reinterpret_cast<int (*)(std::uint32_t, void*, std::size_t)>(::dlsym(module, "hysgrafModuleEntry"));
    ASSERT_NE(entry, nullptr);
    PdfModuleTable table{};
    EXPECT_NE(entry(pdfModuleVersion + 1, &table, sizeof table), 0);
    EXPECT_NE(entry(pdfModuleVersion, &table, sizeof table - 1), 0);
    EXPECT_EQ(table.open, nullptr) << "a refused table is left alone";
    ASSERT_EQ(entry(pdfModuleVersion, &table, sizeof table), 0);

    SampleTable samples;
    for (int i = 0; i < 200; ++i)
        addSample(samples, "Amostra " + std::to_string(i), 1.0f + i * 0.02f, 0.05f, 0.1f + i * 0.002f, 0.01f);
    const SampleSet set = std::move(samples).finish();
    const DayDiagram diagram = describeDayDiagram(set, "FALHA.VSM");
    FailingSink sink;
    PdfSurface surface(table, sink, printPageSize);
    try {
        drawPrintFigure(diagram, surface);
        ADD_FAILURE() << "finish() returned after the sink failed";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.code(), ErrorCode::DiskFull);
        EXPECT_EQ(error.location(), (Location{0x1200, 0x0099}));
    }
    EXPECT_LE(sink.taken, 2000u);

    // A surface dropped unfinished writes nothing more.
    FailingSink quiet;
    std::size_t before = 0;
    {
        PdfSurface dropped(table, quiet, printPageSize);
        dropped.drawText({10, 10}, "nada", TextStyle{});
        before = quiet.taken;
    }
    EXPECT_EQ(quiet.taken, before);
}

} // namespace
} // namespace hysgraf
