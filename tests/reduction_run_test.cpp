// Whole runs on a MagIC measurements table: the diagram's samples from the
// reduced curves, the specimens table of --parameters and what reads it
// back, the lines about left-out specimens, the loop figures of --loops and
// their file names, and the reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "driver/CommandLine.h"
#include "driver/RunPlan.h"
#include "curves/SingleMethod.h"
#include "print/LoopFigure.h"
#include "print/PolylineThinning.h"
#include "print/SvgSurface.h"
#include "print/TextWidths.h"

namespace hysgraf {
namespace {

using test::runHysgraf;
using test::TemporaryDirectory;

// One specimen: a piecewise-linear loop of Hc `hc` (Ms 2e-6, a slope of
// 1e-7 a tesla) in 0.05 T steps, shifted by `shift` in moment, and a
// backfield curve crossing 0 at `hcr`.
std::string specimenRows(const std::string& name, double hc, double shift, double hcr, bool backfield = true)
{
    std::string rows;
    const auto row = [&](const char* codes, double field, double step, double moment) {
        char line[200];
        std::snprintf(line, sizeof line, "%s\t%s\t%.17g\t%.17g\t%.17g\tg\n", name.c_str(), codes, field, step, moment);
        rows += line;
    };
    const auto ramp = [](double x) { return std::fmax(-1.0, std::fmin(1.0, x)); };
    for (int k = 20; k >= -20; --k)
        row("LP-HYS", k / 20.0, 0, 2e-6 * ramp((k / 20.0 + hc) / 0.2) + shift + 1e-7 * k / 20.0);
    for (int k = -19; k <= 20; ++k)
        row("LP-HYS", k / 20.0, 0, 2e-6 * ramp((k / 20.0 - hc) / 0.2) + shift + 1e-7 * k / 20.0);
    for (int k = 0; backfield && k <= 8; ++k)
        row("LP-BCR-BF", 0, -k / 50.0, 1e-6 * (hcr - k / 50.0));
    return rows;
}

const std::string header = "tab\tmeasurements\n"
                           "specimen\tmethod_codes\tmeas_field_dc\ttreat_dc_field\tmagn_moment\tquality\n";

// The options of the single method (a line above 70 % of the peak field,
// no centring or drift correction), followed by the rest.
std::vector<std::string> singleMethod(std::vector<std::string> rest)
{
    std::vector<std::string> arguments {"--drift", "none", "--slope", "linear", "--slope-field", "70%"};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    return arguments;
}

TEST(ReductionRun, TheParametersReadBackToTheSamePoints)
{
    TemporaryDirectory directory;
    directory.write("medidas.txt",
        header + specimenRows("A-1", 0.04, 0.0, 0.09) + specimenRows("B-2", 0.02, 1e-7, 0.05));
    const auto csv = runHysgraf(singleMethod({"--csv", "medidas.txt"}), directory.path());
    ASSERT_EQ(csv.exitStatus, 0) << csv.out << csv.err;
    EXPECT_EQ(csv.err, "");
    const auto parameters = runHysgraf(singleMethod({"--parameters", "medidas.txt"}), directory.path());
    ASSERT_EQ(parameters.exitStatus, 0) << parameters.err;
    EXPECT_TRUE(parameters.out.starts_with("tab\tspecimens\nspecimen\thyst_ms_moment\thyst_mr_moment\thyst_bc\trem_bcr\t"
                                           "hyst_xhf\thyst_mr_ms\thyst_bcr_bc\tmethod_codes\nA-1\t"))
        << parameters.out;

    // Read back as a specimens table: the same ratios, and no errors,
    // since MagIC keeps none.
    directory.write("specimens.txt", parameters.out);
    const auto back = runHysgraf({"--csv", "specimens.txt"}, directory.path());
    ASSERT_EQ(back.exitStatus, 0) << back.out << back.err;
    const auto column = [](const std::string& text, std::size_t line, std::size_t field) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < line; ++i)
            at = text.find('\n', at) + 1;
        for (std::size_t i = 0; i < field; ++i)
            at = text.find(',', at) + 1;
        return text.substr(at, text.find_first_of(",\n", at) - at);
    };
    for (std::size_t line : {1u, 2u}) {
        EXPECT_EQ(column(back.out, line, 0), column(csv.out, line, 0));
        EXPECT_EQ(column(back.out, line, 1), column(csv.out, line, 1));
        EXPECT_EQ(column(back.out, line, 3), column(csv.out, line, 3));
        EXPECT_EQ(column(back.out, line, 2), "0");
    }
    // The shifted loop of B-2 gives a Mrs/Ms error.
    EXPECT_NE(column(csv.out, 2, 4), "0");
}

TEST(ReductionRun, LeftOutSpecimensAreNamedOnStandardErrorWithTheirReason)
{
    TemporaryDirectory directory;
    directory.write("medidas.txt", header + specimenRows("S1", 0.04, 0.0, 0.09, false)
            + specimenRows("S2", 0.04, 0.0, 0.09) + "S3\tLP-BCR-BF\t0\t-0.02\t1e-7\tg\n");
    const auto result = runHysgraf(singleMethod({"--csv", "medidas.txt"}), directory.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out.substr(result.out.find('\n') + 1, 3), "S2,");
    EXPECT_EQ(result.err, "hysgraf: espécime S1 deixado de fora: sem curva de campo reverso\n"
                          "hysgraf: espécime S3 deixado de fora: sem laço de histerese\n");
}

// One loop record without its specimen, or with an empty moment, costs that
// record, not the file: the specimens are drawn as without it, and the
// record is named.
TEST(ReductionRun, ARecordWithAnEmptyCellIsLeftOutAndTheOthersAreDrawn)
{
    TemporaryDirectory directory;
    const std::string good = header + specimenRows("S1", 0.04, 0.0, 0.09) + specimenRows("S2", 0.02, 0.0, 0.05);
    directory.write("limpo.txt", good);
    const std::string withHoles = header + "\tLP-HYS\t0.5\t0\t1e-6\tg\n" + specimenRows("S1", 0.04, 0.0, 0.09)
        + "S2\tLP-HYS\t0.5\t0\t\tg\n" + specimenRows("S2", 0.02, 0.0, 0.05);
    directory.write("medidas.txt", withHoles);
    const auto clean = runHysgraf({"--csv", "limpo.txt"}, directory.path());
    ASSERT_EQ(clean.exitStatus, 0) << clean.out;
    const auto result = runHysgraf({"--csv", "medidas.txt"}, directory.path());
    EXPECT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_EQ(result.out, clean.out);
    EXPECT_EQ(result.err, "hysgraf: registro da linha 3 deixado de fora: sem valor na coluna specimen\n"
                          "hysgraf: registro da linha 94 deixado de fora: sem valor na coluna magn_moment\n");
}

TEST(ReductionRun, ReportsWhenThereIsNothingToReduce)
{
    TemporaryDirectory directory;
    directory.write("sem_laco.txt", header + "S3\tLP-BCR-BF\t0\t-0.02\t1e-7\tg\n");
    directory.write("data.vsm", "AMO,Basalt 12,0.0153,g\r\n"
                                "PAR,chi,1.2E-6,1E-7,Mr,0.21,0.01,Hcr,45.2,1.1,Hc,20.3,0.4,Mrs,0.0031,0.0001,Ms,0.0145,0.0002\r\n");
    struct Case {
        std::vector<std::string> arguments;
        const char* report;
    };
    const Case cases[] = {
        {{"--csv", "sem_laco.txt"}, "No hysteresis loop in module HYSGRAF  at address 2700:0007"},
        // --parameters needs curves: a file of parameters has none.
        {{"--parameters", "data"}, "No hysteresis loop in module HYSGRAF  at address 1000:0002"},
    };
    for (const Case& c : cases) {
        const auto result = runHysgraf(c.arguments, directory.path());
        EXPECT_EQ(result.exitStatus, 1) << c.arguments[1];
        // On standard output or, once batch reports move there, standard
        // error: either way the one report line.
        EXPECT_NE((result.out + result.err).find(std::string("\r\n") + c.report + "\r\n"), std::string::npos)
            << result.out << result.err;
    }
}

TEST(ReductionRun, NewOptions)
{
    const std::vector<std::string_view> loops = {"--parameters", "--loops", "figs", "m.txt"};
    const CommandLine line = parseCommandLine(loops);
    EXPECT_EQ(line.action, Action::Run);
    EXPECT_TRUE(line.parameters);
    EXPECT_EQ(line.loopsDirectory.value_or("<none>"), "figs");
    EXPECT_EQ(line.argumentText, "m.txt");
    const PlanChoice plan = planRun(line);
    ASSERT_TRUE(plan.plan.has_value());
    EXPECT_FALSE(plan.plan->window);
    EXPECT_TRUE(plan.plan->parameters);
    EXPECT_EQ(plan.plan->loopsDirectory.value_or("<none>"), "figs");

    for (const std::vector<std::string_view>& arguments : {std::vector<std::string_view> {"--loops"}, {"--loops", "", "m.txt"}})
        EXPECT_EQ(parseCommandLine(arguments).action, Action::BadOption) << arguments.size();
    // Two outputs on standard output.
    for (const std::vector<std::string_view>& arguments :
        {std::vector<std::string_view> {"--csv", "--parameters", "m.txt"}, {"--parameters", "-o", "-", "m.txt"}}) {
        const CommandLine both = parseCommandLine(arguments);
        ASSERT_EQ(both.action, Action::Run);
        EXPECT_FALSE(planRun(both).plan.has_value()) << arguments[1];
    }
}

TEST(LoopFigures, FileNamesStayInsideTheirDirectory)
{
    LoopFileNames names;
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"sp01", "sp01.svg"},
        {"Basalto 12/a", "Basalto_12_a.svg"},
        {"../../etc/passwd", "_._.._etc_passwd.svg"},
        {"/abs", "_abs.svg"},
        {"..", "_..svg"},
        {".", "_.svg"},
        {".hidden", "_hidden.svg"},
        {"", "_.svg"},         // taken by "." above
        {"a\\b:c*?", "a_b_c__.svg"},
        {"ação", "a____o.svg"},
        {"sp01", "sp01-2.svg"}, // a second specimen of the same safe name
        {"sp01", "sp01-3.svg"},
    };
    for (const auto& [specimen, expected] : cases) {
        std::string name = names.next(specimen);
        if (specimen.empty())
            EXPECT_EQ(name, "_-2.svg");
        else
            EXPECT_EQ(name, expected) << specimen;
    }
    EXPECT_EQ(names.next(std::string(300, 'x')), std::string(200, 'x') + ".svg");
}

TEST(LoopFigures, NamesAreWrittenAsTextAndTheFigureShowsTheValues)
{
    std::vector<MeasuredPoint> loop, backfield;
    for (int k = 10; k >= -10; --k)
        loop.push_back({k / 10.0, std::fmax(-1.0, std::fmin(1.0, (k / 10.0 + 0.2) / 0.3))});
    for (int k = -9; k <= 10; ++k)
        loop.push_back({k / 10.0, std::fmax(-1.0, std::fmin(1.0, (k / 10.0 - 0.2) / 0.3))});
    for (int k = 0; k <= 4; ++k)
        backfield.push_back({-k / 10.0, 0.25 - k / 10.0});
    const LoopReduction r = reduceLoop(loop, backfield);
    ASSERT_EQ(r.problem, ReductionProblem::None);
    struct StringSink final : ByteSink {
        std::string bytes;
        void write(std::string_view more) override { bytes += more; }
    } sink;
    SvgSurface surface(sink, loopFigurePage);
    drawLoopFigure(SpecimenCurves {"<b>&\"x\x01\xff\xc3\xa7", MomentColumn::Mass, loop, backfield, r}, surface);
    const std::string& svg = sink.bytes;
    EXPECT_TRUE(svg.starts_with("<?xml ")) << svg.substr(0, 80);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    // The name as text: markup escaped, bytes that are not UTF-8 made
    // printable.
    EXPECT_NE(svg.find(">&lt;b&gt;&amp;&quot;x" + printableName("\x01\xff\xc3\xa7") + "</text>"), std::string::npos);
    EXPECT_NE(svg.find("Hc = 200 ± 0 mT"), std::string::npos);
    EXPECT_NE(svg.find("Hcr = 250 ± 50 mT"), std::string::npos);
    EXPECT_NE(svg.find("(Am²/kg)"), std::string::npos);
}

// A thinned polyline on pixels of side 1: what each run of points within
// one pixel column keeps.
TEST(LoopFigures, ThinningKeepsWhatEachPixelColumnShows)
{
    struct Case {
        const char* what;
        std::vector<PagePoint> points;
        std::vector<PagePoint> kept;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one point", {{0.5, 0.5}}, {{0.5, 0.5}}},
        {"a run within one pixel", {{0.1, 0.1}, {0.2, 0.9}, {0.3, 0.1}, {0.4, 0.5}}, {{0.1, 0.1}, {0.4, 0.5}}},
        {"a run rising through rows", {{0.1, 0.1}, {0.2, 1.5}, {0.3, 2.5}, {0.4, 3.5}}, {{0.1, 0.1}, {0.4, 3.5}}},
        {"the highest and the lowest beyond the ends' rows, in their order",
            {{0.5, 0.5}, {0.4, 3.5}, {0.5, 1.0}, {0.6, -1.5}, {0.7, 0.7}},
            {{0.5, 0.5}, {0.4, 3.5}, {0.6, -1.5}, {0.7, 0.7}}},
        {"the lowest within the last point's row", {{0.5, 0.5}, {0.5, -1.2}, {0.5, -1.5}, {0.5, -1.1}},
            {{0.5, 0.5}, {0.5, -1.1}}},
        {"a turn back inside a column keeps its tip", {{0.9, 0}, {0.5, 0.1}, {0.1, 0.2}, {0.5, 0.3}, {0.9, 0.4}},
            {{0.9, 0}, {0.1, 0.2}, {0.9, 0.4}}},
        {"every step between columns", {{0.5, 0}, {1.5, 0}, {1.6, 0}, {1.7, 0}, {2.5, 0}},
            {{0.5, 0}, {1.5, 0}, {1.7, 0}, {2.5, 0}}},
        {"a column visited again is a run of its own", {{0.5, 0}, {0.6, 0}, {1.5, 0}, {0.5, 5}, {0.6, 5}},
            {{0.5, 0}, {0.6, 0}, {1.5, 0}, {0.5, 5}, {0.6, 5}}},
        {"negative coordinates", {{-0.5, -0.5}, {-0.4, -0.6}, {-0.3, -0.4}, {0.2, 0}}, {{-0.5, -0.5}, {-0.3, -0.4}, {0.2, 0}}},
    };
    for (const Case& c : cases) {
        PolylineThinner thinner(1.0);
        for (const PagePoint& p : c.points)
            thinner.add(p);
        const std::vector<PagePoint> kept = thinner.finish();
        const auto shown = [](const std::vector<PagePoint>& line) {
            std::string text;
            for (const PagePoint& p : line) {
                char point[64];
                std::snprintf(point, sizeof point, "(%g,%g)", p.x, p.y);
                text += point;
            }
            return text;
        };
        EXPECT_EQ(shown(kept), shown(c.kept)) << c.what;
    }
}

// A hairline on the pixels of the thinning covers the same pixels before
// and after, because each run of points within a column keeps the rows it
// spans, and a stroke's end keeps where the curve turns: checked on a
// random walk that crosses columns back and forth and lingers in them.
TEST(LoopFigures, ThinningKeepsEachRunsRowsAndTurns)
{
    std::mt19937 random(20);
    std::uniform_real_distribution<double> step(-0.3, 0.3);
    std::vector<PagePoint> points{{10, 10}};
    for (int i = 0; i < 200000; ++i)
        points.push_back({points.back().x + step(random) / 30, points.back().y + step(random) / 10});
    const double pixel = 0.1;
    struct Run {
        double column;
        double topRow, bottomRow, left, right;
        bool operator==(const Run&) const = default;
    };
    const auto runs = [&](const std::vector<PagePoint>& line) {
        std::vector<Run> result;
        for (const PagePoint& p : line) {
            const double column = std::floor(p.x / pixel);
            const double row = std::floor(p.y / pixel);
            if (result.empty() || result.back().column != column)
                result.push_back({column, row, row, p.x, p.x});
            Run& run = result.back();
            run = {column, std::min(run.topRow, row), std::max(run.bottomRow, row), std::min(run.left, p.x),
                std::max(run.right, p.x)};
        }
        return result;
    };
    PolylineThinner thinner(pixel);
    for (const PagePoint& p : points)
        thinner.add(p);
    const std::vector<PagePoint> kept = thinner.finish();
    const std::vector<Run> before = runs(points), after = runs(kept);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before);
    EXPECT_LE(kept.size(), 6 * before.size());
    EXPECT_LT(kept.size(), points.size() / 4);
    // The points kept are the walk's, in its order, its ends among them.
    std::size_t at = 0;
    for (const PagePoint& p : kept) {
        while (at < points.size() && (points[at].x != p.x || points[at].y != p.y))
            ++at;
        ASSERT_LT(at, points.size()) << "a point kept that is not the walk's, or out of order";
    }
    EXPECT_EQ(kept.front().x, points.front().x);
    EXPECT_EQ(kept.back().y, points.back().y);
}

// A loop of up to 4096 points is drawn point for point, as it always was; a
// longer one is thinned, and a dense noisy loop of a million points makes a
// figure of a few hundred kilobytes.
TEST(LoopFigures, DenseLoopsAreThinnedAndOthersDrawnPointForPoint)
{
    struct StringSink final : ByteSink {
        std::string bytes;
        void write(std::string_view more) override { bytes += more; }
    };
    // The number of points of each polyline of the figure, in drawing order.
    const auto polylines = [](const std::string& svg) {
        std::vector<std::size_t> counts;
        for (std::size_t at = svg.find("<polyline points=\""); at != std::string::npos;
             at = svg.find("<polyline points=\"", at + 1)) {
            const std::size_t begin = at + 18;
            const std::size_t end = svg.find('"', begin);
            counts.push_back(1 + std::count(svg.begin() + static_cast<std::ptrdiff_t>(begin),
                                     svg.begin() + static_cast<std::ptrdiff_t>(end), ' '));
        }
        return counts;
    };
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.003);
    struct Case {
        std::size_t loopPoints;
        double noise;
        std::size_t mostDrawn; // of the measured and of the corrected loop
    };
    const Case cases[] = {
        {4096, 0, 4096},  // drawn point for point
        {4098, 0, 4097},  // thinned
        {1000000, 1, 13200},
    };
    std::vector<MeasuredPoint> backfield;
    for (int k = 0; k <= 4; ++k)
        backfield.push_back({-k / 10.0, 0.25 - k / 10.0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loopPoints);
        std::vector<MeasuredPoint> loop;
        const std::size_t half = c.loopPoints / 2;
        for (std::size_t k = 0; k < half; ++k) {
            const double b = 1 - 2.0 * static_cast<double>(k) / static_cast<double>(half - 1);
            loop.push_back({b, std::tanh((b + 0.2) / 0.1) + 0.05 * b + c.noise * noise(random)});
        }
        for (std::size_t k = 0; k < half; ++k) {
            const double b = -1 + 2.0 * static_cast<double>(k) / static_cast<double>(half - 1);
            loop.push_back({b, std::tanh((b - 0.2) / 0.1) + 0.05 * b + c.noise * noise(random)});
        }
        const LoopReduction r = reduceLoop(loop, backfield);
        ASSERT_EQ(r.problem, ReductionProblem::None);
        StringSink sink;
        SvgSurface surface(sink, loopFigurePage);
        drawLoopFigure(SpecimenCurves {"x", MomentColumn::Mass, loop, backfield, r}, surface);
        const std::vector<std::size_t> counts = polylines(sink.bytes);
        ASSERT_EQ(counts.size(), 5u); // measured, two high-field lines, corrected, backfield
        const std::size_t drawn = loop.size() - r.upperBegin;
        for (const std::size_t count : {counts[0], counts[3]}) {
            EXPECT_LE(count, c.mostDrawn);
            if (drawn <= 4096)
                EXPECT_EQ(count, drawn);
            else
                EXPECT_LT(count, drawn);
        }
        EXPECT_EQ(counts[4], backfield.size());
        EXPECT_LT(sink.bytes.size(), 400000u);
    }
}

TEST(ReductionRun, LoopFiguresOnePerReducedSpecimen)
{
    TemporaryDirectory directory;
    directory.write("medidas.txt", header + specimenRows("../fora", 0.04, 0.0, 0.09)
            + specimenRows("S1", 0.04, 0.0, 0.09, false) + specimenRows(".oculto", 0.02, 0.0, 0.05));
    std::filesystem::create_directory(directory.path() / "figuras");
    const auto result = runHysgraf(singleMethod({"--loops", "figuras", "medidas.txt"}), directory.path());
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "hysgraf: espécime S1 deixado de fora: sem curva de campo reverso\n");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path() / "figuras"))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string> {"_._fora.svg", "_oculto.svg"}));
    EXPECT_TRUE(test::readFile(directory.path() / "figuras" / "_oculto.svg").ends_with("</svg>\n"));
    // Nothing beside the table and the directory.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory.path()))
        ++entries;
    EXPECT_EQ(entries, 2u);

    struct Case {
        std::vector<std::string> arguments;
        const char* report;
    };
    directory.write("data.vsm", "AMO,Basalt 12,0.0153,g\r\n");
    const Case failures[] = {
        {{"--loops", "nenhum", "medidas.txt"}, "Path not found in module HYSGRAF  at address 1000:0003"},
        {{"--loops", "medidas.txt", "medidas.txt"}, "Path not found in module HYSGRAF  at address 1000:0003"},
        {{"--loops", "figuras", "data"}, "No hysteresis loop in module HYSGRAF  at address 1000:0002"},
    };
    for (const Case& c : failures) {
        const auto failed = runHysgraf(c.arguments, directory.path());
        EXPECT_EQ(failed.exitStatus, 1) << c.arguments[1];
        EXPECT_NE((failed.out + failed.err).find(c.report), std::string::npos) << failed.out << failed.err;
    }
}

// A specimen named "sp01 10 K" beside sp01 measured at 10 K and 300 K:
// two points are drawn under one name, and each row of --parameters and
// --statistics has its own point's processed values (Bcr from its own
// remanence curve), and its own specimen and condition.
TEST(ReductionRun, ProcessedValuesAreFoundByPointNotByName)
{
    const auto rowsAt = [](const std::string& name, const char* kelvin, double hc, double hcr) {
        std::string rows = specimenRows(name, hc, 0.0, hcr);
        std::string out;
        for (std::size_t at = 0; at < rows.size();) {
            const std::size_t end = rows.find('\n', at);
            out += rows.substr(at, end - at - 1) + kelvin + "\tg\n"; // the quality cell moves after meas_temp
            at = end + 1;
        }
        return out;
    };
    TemporaryDirectory directory;
    directory.write("m.txt",
        "tab\tmeasurements\nspecimen\tmethod_codes\tmeas_field_dc\ttreat_dc_field\tmagn_moment\tmeas_temp\tquality\n"
            + rowsAt("sp01", "10", 0.04, 0.09) + rowsAt("sp01", "300", 0.02, 0.05) + rowsAt("sp01 10 K", "", 0.03, 0.13));
    struct Case {
        const char* option;
        char separator;
        std::vector<std::size_t> fields; // of each row, these cells
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        // specimen, meas_temp, rem_bcr
        {"--parameters", '\t', {0, 1, 5}, {"sp01|10|0.09", "sp01|300|0.05", "sp01 10 K||0.13"}},
        // specimen, condition, bcr_T
        {"--statistics", ',', {0, 1, 8}, {"sp01|10|0.09", "sp01|300|0.05", "sp01 10 K||0.13"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const auto run = runHysgraf({c.option, "m.txt"}, directory.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        std::vector<std::string> rows;
        std::size_t at = run.out.find('\n', c.separator == '\t' ? run.out.find('\n') + 1 : 0) + 1;
        for (; at < run.out.size(); at = run.out.find('\n', at) + 1) {
            const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
            std::vector<std::string> cells;
            for (std::size_t from = 0;;) {
                const std::size_t to = line.find(c.separator, from);
                cells.push_back(line.substr(from, to - from));
                if (to == std::string::npos)
                    break;
                from = to + 1;
            }
            std::string row;
            for (std::size_t field : c.fields)
                row += (row.empty() ? "" : "|") + cells.at(field);
            rows.push_back(row);
        }
        EXPECT_EQ(rows, c.rows);
    }
}

} // namespace
} // namespace hysgraf
