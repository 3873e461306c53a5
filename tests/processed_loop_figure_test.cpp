// The four-panel figure of a processed loop: round axis ends, a well-formed
// SVG whose panels and caption say what was done to the loop, and the
// program writing it under --loops for processed loops while the single
// method keeps the figure of before.

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LoopSynthetic.h"
#include "ProcessRunner.h"
#include "print/ProcessedLoopFigure.h"
#include "print/SvgSurface.h"

namespace hysgraf {
namespace {

// Gathers what an SvgSurface writes, in order, so that a test can parse the page from memory. The
// test reads the text while the surface still exists, so the drawing call must have written the
// whole document by the time it returns.
class StringSink final : public ByteSink {
public:
    void write(std::string_view bytes) override { text += bytes; }
    std::string text;
};

TEST(ProcessedLoopFigure, AxesEndAtRoundValues)
{
    struct Case {
        double low, high;
        RoundAxis expected;
    };
    // The ends move outward to a multiple of the step: with a step of 0.01, -0.0061 goes to -0.01
    // and 0.0238 to 0.03. An end already on a multiple stays, as 0 and 0.2 do. An empty range is
    // widened evenly about its value, 5 to 2 and 8.
    const Case cases[] = {
        {-1, 1, {-1, 1, 0.5}},
        {-2.1e-6, 2.1e-6, {-3e-6, 3e-6, 1e-6}},
        {0, 0.2, {0, 0.2, 0.05}},
        {-0.0061, 0.0238, {-0.01, 0.03, 0.01}},
        {0, 1.17e-6, {0, 1.25e-6, 0.25e-6}},
        {5, 5, {2, 8, 1}}, // an empty range gets a width
        {0, 0, {-1, 1, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " " + std::to_string(c.high));
        const RoundAxis axis = roundAxis(c.low, c.high);
        // The tolerances scale with the step because moments lie near 1e-6: a fixed tolerance fit
        // for fields would let a wrong moment axis pass.
        EXPECT_NEAR(axis.step, c.expected.step, 1e-12 * c.expected.step);
        EXPECT_NEAR(axis.low, c.expected.low, 1e-9 * c.expected.step);
        EXPECT_NEAR(axis.high, c.expected.high, 1e-9 * c.expected.step);
        // Exact on purpose: an axis end even slightly inside the data would cut off a point.
        EXPECT_LE(axis.low, c.low);
        EXPECT_GE(axis.high, c.high);
    }
}

// Every text of the page, in document order.
void texts(xmlNode* node, std::vector<std::string>& out)
{
    // Walks the siblings in this loop and the children by recursion, a node before its children,
    // which gives document order. A null node, as a childless element passes down, ends the walk
    // at once.
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST "text") == 0) {
            // libxml2 returns a newly allocated copy with entities decoded and nested text joined.
            // The caller owns it, so it is copied into the vector and then released with xmlFree.
            xmlChar* content = xmlNodeGetContent(node);
            out.emplace_back(reinterpret_cast<const char*>(content));
            xmlFree(content);
        }
        texts(node->children, out);
    }
}

// Matches the start of a text, so a title or caption line may go on with details the test does not
// fix. An empty list gives false.
bool anyStartsWith(const std::vector<std::string>& all, std::string_view start)
{
    for (const std::string& t : all)
        if (t.starts_with(start))
            return true;
    return false;
}

// For words that may stand in the middle of a caption line, such as the quality verdict.
bool anyContains(const std::vector<std::string>& all, std::string_view part)
{
    for (const std::string& t : all)
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

TEST(ProcessedLoopFigure, ThePanelsAndTheCaptionSayWhatWasDone)
{
    using synthetic::SyntheticLoop;
    // The base of the other two loops. They are copied after its noise and point count are set, so
    // they differ from it just in the width, or in the slope and temperature ratio, given below.
    SyntheticLoop clean;
    clean.noise = 1e-3;
    clean.pointsPerBranch = 400;
    SyntheticLoop open = clean;
    open.width = 0.6;
    SyntheticLoop thermal = clean;
    thermal.chi = 20;
    thermal.temperatureRatio = 1.01;
    struct Case {
        const char* name;
        SyntheticLoop loop;
        DriftMode drift;
        bool remanence;
        std::vector<std::string> titles; // of panels (c) and (d)
        std::string quality;
        std::string drifts;
    };
    // The second case is the first without its remanence curve, so only panel (d) changes its
    // title. The open loop has its drift correction turned off, and its verdict must name the
    // shares of the peak field at which it is open. The thermal case changes the title of panel
    // (c) and adds the temperature ratio to the drift line.
    const Case cases[] = {
        {"clean", clean, DriftMode::Automatic, true,
            {"(c) curva de ruído e a sua suavização", "(d) curva de campo reverso e Bcr"}, "qualidade: g",
            "deriva: positive"},
        {"no remanence curve", clean, DriftMode::Automatic, false,
            {"(c) curva de ruído e a sua suavização", "(d) sem curva de campo reverso: Bcr de Mrh"}, "qualidade: g",
            "deriva: positive"},
        {"open", open, DriftMode::None, true,
            {"(c) curva de ruído e a sua suavização", "(d) curva de campo reverso e Bcr"},
            "qualidade: b (aberto em campo alto: 70, 80 e 90 % do campo máximo)", "deriva: none"},
        {"thermal model", thermal, DriftMode::ParamagneticOnly, true,
            {"(c) curva de ruído, suavização e modelo térmico", "(d) curva de campo reverso e Bcr"}, "qualidade: g",
            "deriva: paramagnetic-only (T0/TA = 1.01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const synthetic::SyntheticCurves curves = synthetic::makeLoop(c.loop, 3);
        LoopOptions options;
        options.drift = c.drift;
        // An empty span stands for a missing curve. The span owns nothing, so the curves must stay
        // alive until the figure is drawn.
        const std::span<const MeasuredPoint> remanence
            = c.remanence ? std::span<const MeasuredPoint>(curves.remanence) : std::span<const MeasuredPoint>();
        const ProcessedLoop p = processLoop(curves.loop, remanence, options);
        ASSERT_EQ(p.problem, LoopProblem::None);
        StringSink sink;
        SvgSurface svg(sink, processedLoopFigurePage);
        // The name holds characters that XML reserves. Written unescaped they would break the
        // document, and the parse below would return null.
        drawProcessedLoopFigure({"<K7 & 8>", "Am²", p, curves.loop, remanence}, svg);

        // No recovery option is given, so malformed XML yields a null document instead of a
        // repaired one. The other options keep the parser off the network and quiet.
        xmlDocPtr document = xmlReadMemory(sink.text.data(), static_cast<int>(sink.text.size()), "loop.svg", nullptr,
            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        ASSERT_NE(document, nullptr);
        // Takes ownership once the document is known to exist, so it is freed however the rest of
        // the pass ends.
        const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> owned(document, xmlFreeDoc);
        std::vector<std::string> all;
        texts(xmlDocGetRootElement(document), all);
        // The name comes first on the page and reads back exactly as given, so it was escaped once
        // and not twice.
        EXPECT_EQ(all.front(), "<K7 & 8>");
        EXPECT_TRUE(anyStartsWith(all, "(a) laço medido (centrado) e processado"));
        EXPECT_TRUE(anyStartsWith(all, "(b) Mrh (azul) e Mih (vermelho)"));
        for (const std::string& title : c.titles)
            EXPECT_TRUE(anyStartsWith(all, title)) << title;
        EXPECT_TRUE(anyStartsWith(all, "Ms = ")) << "the caption";
        EXPECT_TRUE(anyContains(all, c.quality)) << c.quality;
        EXPECT_TRUE(anyStartsWith(all, c.drifts)) << c.drifts;
        // Units on every axis: four field axes and four moment axes.
        std::size_t fieldAxes = 0, momentAxes = 0;
        for (const std::string& t : all) {
            // A comparison adds 0 or 1. Either field label counts, as a panel may plot B or its
            // magnitude; the moment labels are known by ending in the unit passed to the drawing
            // call.
            fieldAxes += t == "B (mT)" || t == "|B| (mT)";
            momentAxes += t.ends_with("Am²)");
        }
        EXPECT_EQ(fieldAxes, 4u);
        EXPECT_EQ(momentAxes, 4u);
    }
}

TEST(ProcessedLoopFigure, LoopsOfAProcessedRunGetTheFourPanels)
{
    test::TemporaryDirectory directory;
    std::string table = "tab\tmeasurements\n"
                        "specimen\tmethod_codes\tmeas_field_dc\ttreat_dc_field\tmagn_moment\tquality\n";
    synthetic::SyntheticLoop truth;
    truth.noise = 1e-3;
    const synthetic::SyntheticCurves c = synthetic::makeLoop(truth, 9);
    // A loop row carries its field in meas_field_dc and leaves treat_dc_field empty; the remanence
    // rows below do the reverse. std::to_string writes six decimals, so the program reads the
    // curves rounded to 1e-6.
    for (const MeasuredPoint& p : c.loop)
        table += "S1\tLP-HYS\t" + std::to_string(p.field) + "\t\t" + std::to_string(p.moment) + "\tg\n";
    for (const MeasuredPoint& p : c.remanence)
        table += "S1\tLP-BCR-BF\t\t" + std::to_string(p.field) + "\t" + std::to_string(p.moment) + "\tg\n";
    directory.write("medidas.txt", table);
    struct Case {
        std::vector<std::string> arguments;
        std::string file;
        std::string mark; // a text only that figure has
    };
    // The 80 % case still gets four panels because the drift correction stays automatic. It takes
    // --drift none, a linear slope and the 70 % field together to select the single method, whose
    // figure has its own caption. For PDF and PNG the mark shows just the kind of file, not which
    // figure it holds.
    const Case cases[] = {
        {{"--loops", "figuras", "medidas.txt"}, "S1.svg", "(a) laço medido (centrado) e processado"},
        {{"--slope", "linear", "--slope-field", "80%", "--loops", "figuras", "medidas.txt"}, "S1.svg",
            "(a) laço medido (centrado) e processado"},
        {{"--drift", "none", "--slope", "linear", "--slope-field", "70%", "--loops", "figuras", "medidas.txt"},
            "S1.svg", "cinza: medido; preto: corrigido"},
        {{"--loops-format", "svg", "--loops", "figuras", "medidas.txt"}, "S1.svg", "(a) laço medido"},
        {{"--loops-format=pdf", "--loops", "figuras", "medidas.txt"}, "S1.pdf", "%PDF-"},
        {{"--drift", "none", "--slope", "linear", "--loops-format", "pdf", "--loops", "figuras", "medidas.txt"},
            "S1.pdf", "%PDF-"},
        // PNG through the PDF module's raster page; --format names the kind
        // where no -o takes it.
        {{"--loops-format", "png", "--loops", "figuras", "medidas.txt"}, "S1.png", "IHDR"},
        {{"--format", "png", "--dpi", "72", "--loops", "figuras", "medidas.txt"}, "S1.png", "IHDR"},
        {{"--format", "pdf", "--loops", "figuras", "medidas.txt"}, "S1.pdf", "%PDF-"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.arguments.front() + " " + k.file);
        // Emptied before the run, so the file found afterwards cannot be one left by an earlier
        // case, several of which share the name S1.svg.
        std::filesystem::remove_all(directory.path() / "figuras");
        std::filesystem::create_directory(directory.path() / "figuras");
        const auto result = test::runHysgraf(k.arguments, directory.path());
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(directory.path() / "figuras"))
            files.push_back(entry.path().filename().string());
        // Comparing the whole list also catches a stray second file, such as one in another
        // format.
        EXPECT_EQ(files, std::vector<std::string> {k.file});
        const std::string bytes = test::readFile(directory.path() / "figuras" / k.file);
        EXPECT_NE(bytes.find(k.mark), std::string::npos);
        // The ending shows that the file was written to its end. For PNG it is the type and CRC of
        // the IEND chunk, the same in every PNG because that chunk has no data.
        if (k.file.ends_with(".png"))
            EXPECT_TRUE(bytes.ends_with(std::string("IEND\xAE\x42\x60\x82", 8)));
        else
            EXPECT_TRUE(bytes.ends_with(k.file.ends_with(".pdf") ? "%%EOF\n" : "</svg>\n"));
    }

    // Bad options: status 2, the reason, nothing written.
    struct Refusal {
        std::vector<std::string> arguments;
        std::string err;
    };
    // --dpi is refused with --loops alone because the loop figures are then SVG. The last case
    // would put the -o figure among the loop figures under a name one of them could take, and the
    // refusal comes from the names alone, though the table has no specimen X.
    const Refusal refusals[] = {
        {{"--loops-format", "jpg", "--loops", "figuras", "medidas.txt"},
            "hysgraf: --loops-format precisa de png, svg ou pdf: jpg (veja hysgraf --help)\n"},
        {{"--format", "gif", "--loops", "figuras", "medidas.txt"},
            "hysgraf: --format precisa de png, svg ou pdf: gif (veja hysgraf --help)\n"},
        {{"--dpi", "300", "--loops", "figuras", "medidas.txt"},
            "hysgraf: a opção --dpi só vale com uma figura PNG (-o ARQUIVO.png) (veja hysgraf --help)\n"},
        {{"--loops-format", "pdf", "--csv", "medidas.txt"},
            "hysgraf: a opção --loops-format precisa de --loops DIRETÓRIO (veja hysgraf --help)\n"},
        {{"--loops-format", "pdf", "--loops", "figuras", "-o", "figuras/X.pdf", "medidas.txt"},
            "hysgraf: -o figuras/X.pdf está no diretório de --loops com o nome de uma figura de laço (NOME.pdf), que a "
            "substituiria ou seria substituída por ela (veja hysgraf --help)\n"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.err);
        // A fresh directory makes the emptiness check below speak for this run: a refusal must
        // come before any figure is written.
        std::filesystem::remove_all(directory.path() / "figuras");
        std::filesystem::create_directory(directory.path() / "figuras");
        const auto result = test::runHysgraf(r.arguments, directory.path());
        EXPECT_EQ(result.exitStatus, 2);
        // The whole of standard error is compared, so a further warning would fail the case as
        // well.
        EXPECT_EQ(result.err, r.err);
        EXPECT_TRUE(std::filesystem::is_empty(directory.path() / "figuras"));
    }
}

} // namespace
} // namespace hysgraf
