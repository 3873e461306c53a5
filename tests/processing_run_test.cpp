// Whole runs whose loops are processed: the options that choose the
// corrections, the values and error bars of processed loops on --csv, a
// loop without a remanence curve, and the reasons a loop is left out.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "driver/CommandLine.h"
#include "driver/RunPlan.h"

namespace hysgraf {
namespace {

using test::runHysgraf;
using test::TemporaryDirectory;

const std::string header = "tab\tmeasurements\n"
                           "specimen\tmethod_codes\tmeas_field_dc\ttreat_dc_field\tmagn_moment\tquality\n";

// Gaussian noise of a fixed sequence on every platform (Box-Muller over a
// 64-bit linear congruential generator).
class Noise {
public:
    explicit Noise(double sigma)
        : sigma_(sigma)
    {
    }
    double next()
    {
        const double u1 = (static_cast<double>(step() >> 11) + 1) / 9007199254740993.0;
        const double u2 = static_cast<double>(step() >> 11) / 9007199254740992.0;
        return sigma_ * std::sqrt(-2 * std::log(u1)) * std::cos(2 * 3.14159265358979323846 * u2);
    }

private:
    std::uint64_t step() { return state_ = state_ * 6364136223846793005u + 1442695040888963407u; }
    double sigma_;
    std::uint64_t state_ = 12345;
};

// A tanh loop (Ms 2e-6 Am2, Bc 20 mT, width 30 mT, so Mrs/Ms = tanh(2/3))
// on a paramagnetic slope of 1e-7 Am2/T, 1 T to -1 T and back in 10 mT
// steps, and (when `backfield`) a remanence curve crossing 0 at 40 mT in
// 5 mT steps; Gaussian noise of `sigma` on every moment. A `width` of
// 0.5 T leaves the loop open at high field.
std::string noisySpecimen(const std::string& name, double sigma, bool backfield = true, double width = 0.03, double bc = 0.02)
{
    Noise noise(sigma);
    std::string rows;
    const auto row = [&](const char* codes, double field, double step, double moment) {
        char line[200];
        std::snprintf(line, sizeof line, "%s\t%s\t%.17g\t%.17g\t%.17g\tg\n", name.c_str(), codes, field, step,
            moment + noise.next());
        rows += line;
    };
    for (int k = 100; k >= -100; --k)
        row("LP-HYS", k / 100.0, 0, 2e-6 * std::tanh((k / 100.0 + bc) / width) + 1e-7 * k / 100.0);
    for (int k = -99; k <= 100; ++k)
        row("LP-HYS", k / 100.0, 0, 2e-6 * std::tanh((k / 100.0 - bc) / width) + 1e-7 * k / 100.0);
    for (int k = 0; backfield && k <= 40; ++k)
        row("LP-BCR-BF", 0, -k / 200.0, -1e-6 * std::tanh((k / 200.0 - 0.04) / 0.03));
    return rows;
}

struct CsvRow {
    std::string sample;
    double hcrHc = 0, dHcrHc = 0, mrsMs = 0, dMrsMs = 0;
};

std::vector<CsvRow> csvRows(const std::string& out)
{
    std::vector<CsvRow> rows;
    std::size_t at = out.find('\n') + 1;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        CsvRow row;
        const std::size_t comma = line.find(',');
        row.sample = line.substr(0, comma);
        std::sscanf(line.c_str() + comma + 1, "%lf,%lf,%lf,%lf", &row.hcrHc, &row.dHcrHc, &row.mrsMs, &row.dMrsMs);
        rows.push_back(row);
        at = end + 1;
    }
    return rows;
}

TEST(ProcessingRun, TheOptionsChooseTheCorrectionsAndBadValuesAreBadOptions)
{
    struct Case {
        std::vector<std::string_view> arguments;
        DriftMode drift;
        SlopeMode slope;
        SlopeField field;
        bool processes;
        std::string problem; // empty: a plan
        std::optional<double> temperatureRatio {};
    };
    const SlopeField share70 {SlopeField::Kind::ShareOfPeak, 0.7};
    const Case cases[] = {
        {{"x"}, DriftMode::Automatic, SlopeMode::Automatic, share70, true, ""},
        {{"--drift", "none", "--slope", "linear", "--slope-field", "70%", "x"}, DriftMode::None, SlopeMode::Linear,
            share70, false, ""},
        {{"--drift=none", "--slope=linear", "x"}, DriftMode::None, SlopeMode::Linear, share70, false, ""},
        {{"--drift", "none", "--slope", "linear", "--slope-field", "0.7T", "x"}, DriftMode::None, SlopeMode::Linear,
            {SlopeField::Kind::Field, 0.7}, true, ""},
        {{"--drift", "paramagnetic-only", "--slope", "saturation", "--slope-field", "400mT", "x"},
            DriftMode::ParamagneticOnly, SlopeMode::Saturation, {SlopeField::Kind::Field, 0.4}, true, ""},
        {{"--drift", "symmetric", "--slope-field", "80,5%", "x"}, DriftMode::Symmetric, SlopeMode::Automatic,
            {SlopeField::Kind::ShareOfPeak, 0.805}, true, ""},
        {{"--drift", "positive", "--slope", "none", "x"}, DriftMode::PositiveField, SlopeMode::None, share70, true, ""},
        {{"--drift", "upper", "x"}, DriftMode::UpperBranch, SlopeMode::Automatic, share70, true, ""},
        {{"--drift", "paramagnetic", "x"}, DriftMode::Paramagnetic, SlopeMode::Automatic, share70, true, ""},
        {{"--drift", "Auto", "x"}, {}, {}, {}, {},
            "--drift precisa de auto, none, positive, upper, symmetric, paramagnetic ou paramagnetic-only: Auto"},
        {{"--slope", "quadratic", "x"}, {}, {}, {}, {}, "--slope precisa de auto, none, linear ou saturation: quadratic"},
        {{"--slope-field", "100%", "x"}, {}, {}, {}, {},
            "--slope-field precisa de uma parte do campo máximo (como 70%) ou de um campo positivo (como 400mT ou 0.4T): 100%"},
        {{"--slope-field", "0mT", "x"}, {}, {}, {}, {},
            "--slope-field precisa de uma parte do campo máximo (como 70%) ou de um campo positivo (como 400mT ou 0.4T): 0mT"},
        {{"--slope-field", "0.4", "x"}, {}, {}, {}, {},
            "--slope-field precisa de uma parte do campo máximo (como 70%) ou de um campo positivo (como 400mT ou 0.4T): 0.4"},
        {{"--slope-field", "-5%", "x"}, {}, {}, {}, {},
            "--slope-field precisa de uma parte do campo máximo (como 70%) ou de um campo positivo (como 400mT ou 0.4T): -5%"},
        {{"--slope-field", "0.4 T", "x"}, {}, {}, {}, {},
            "--slope-field precisa de uma parte do campo máximo (como 70%) ou de um campo positivo (como 400mT ou 0.4T): 0.4 T"},
        {{"--drift", "paramagnetic", "--temperature-ratio", "1.02", "x"}, DriftMode::Paramagnetic, SlopeMode::Automatic,
            share70, true, "", 1.02},
        {{"--temperature-ratio=0,5", "--drift", "paramagnetic-only", "x"}, DriftMode::ParamagneticOnly,
            SlopeMode::Automatic, share70, true, "", 0.5},
        {{"--drift", "paramagnetic", "--temperature-ratio", "2.5", "x"}, {}, {}, {}, {},
            "--temperature-ratio precisa de um número de 0,5 a 2 (T0/TA, como 1,02): 2.5"},
        {{"--drift", "paramagnetic", "--temperature-ratio", "1.02K", "x"}, {}, {}, {}, {},
            "--temperature-ratio precisa de um número de 0,5 a 2 (T0/TA, como 1,02): 1.02K"},
        {{"--temperature-ratio", "1.02", "x"}, {}, {}, {}, {},
            "--temperature-ratio só vale com --drift paramagnetic ou paramagnetic-only"},
        {{"--drift", "symmetric", "--temperature-ratio", "1.02", "x"}, {}, {}, {}, {},
            "--temperature-ratio só vale com --drift paramagnetic ou paramagnetic-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arguments.front()) + " " + std::string(c.arguments.back()));
        const CommandLine line = parseCommandLine(c.arguments);
        ASSERT_EQ(line.action, Action::Run) << line.problem;
        const PlanChoice choice = planRun(line);
        if (!c.problem.empty()) {
            EXPECT_FALSE(choice.plan);
            EXPECT_EQ(choice.problem, c.problem);
            continue;
        }
        ASSERT_TRUE(choice.plan) << choice.problem;
        EXPECT_EQ(choice.plan->loops.drift, c.drift);
        EXPECT_EQ(choice.plan->loops.slope, c.slope);
        EXPECT_EQ(choice.plan->loops.slopeField.kind, c.field.kind);
        EXPECT_DOUBLE_EQ(choice.plan->loops.slopeField.value, c.field.value);
        EXPECT_EQ(choice.plan->processesLoops(), c.processes);
        EXPECT_EQ(choice.plan->loops.temperatureRatio, c.temperatureRatio);
    }

    // On the command line: status 2 and the problem, nothing read.
    TemporaryDirectory directory;
    const auto refused = runHysgraf({"--slope", "cubic", "--csv", "nada.txt"}, directory.path());
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "hysgraf: --slope precisa de auto, none, linear ou saturation: cubic (veja hysgraf --help)\n");
}

// The default processing recovers the values put in, and its error bars
// follow the noise of the data (twice the noise, about twice the Mrs/Ms
// error; Bcr's also holds the curvature of the remanence curve about its
// crossing), not the field steps: the single method's Hcr error is half the
// 5 mT backfield step whatever the noise.
TEST(ProcessingRun, ProcessedLoopsHaveErrorBarsFromTheirNoise)
{
    TemporaryDirectory directory;
    directory.write("medidas.txt", header + noisySpecimen("quieto", 2e-9) + noisySpecimen("ruidoso", 4e-9));
    const auto processed = runHysgraf({"--csv", "medidas.txt"}, directory.path());
    ASSERT_EQ(processed.exitStatus, 0) << processed.err;
    EXPECT_EQ(processed.err, "");
    const std::vector<CsvRow> rows = csvRows(processed.out);
    ASSERT_EQ(rows.size(), 2u) << processed.out;
    const double mrsMs = std::tanh(2.0 / 3.0);
    for (const CsvRow& row : rows) {
        SCOPED_TRACE(row.sample);
        EXPECT_GT(row.dHcrHc, 0);
        EXPECT_GT(row.dMrsMs, 0);
        EXPECT_NEAR(row.hcrHc, 2.0, 4 * row.dHcrHc);
        EXPECT_NEAR(row.mrsMs, mrsMs, 4 * row.dMrsMs);
    }
    EXPECT_GT(rows[1].dHcrHc, rows[0].dHcrHc);
    EXPECT_GT(rows[1].dMrsMs / rows[0].dMrsMs, 1.6);
    EXPECT_LT(rows[1].dMrsMs / rows[0].dMrsMs, 2.5);

    const auto single = runHysgraf(
        {"--drift", "none", "--slope", "linear", "--slope-field", "70%", "--csv", "medidas.txt"}, directory.path());
    ASSERT_EQ(single.exitStatus, 0) << single.err;
    const std::vector<CsvRow> singleRows = csvRows(single.out);
    ASSERT_EQ(singleRows.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_GT(singleRows[i].dHcrHc, 5 * rows[i].dHcrHc) << single.out << processed.out;
}

// Without a remanence curve a processed loop takes Bcr from its Mrh curve
// and is drawn; the single method leaves it out. A slope field at or above
// the peak field leaves every loop out, with the reason.
TEST(ProcessingRun, WhatALoopLacksDecidesWhetherItIsDrawn)
{
    TemporaryDirectory directory;
    directory.write("medidas.txt", header + noisySpecimen("S1", 2e-9, false) + noisySpecimen("S2", 2e-9)
            + "S3\tLP-BCR-BF\t0\t-0.02\t1e-7\tg\n");
    struct Case {
        std::vector<std::string> options;
        std::string samples; // the first column of --csv, one a line
        std::string err;
    };
    const Case cases[] = {
        {{}, "S1\nS2\n", "hysgraf: espécime S3 deixado de fora: sem laço de histerese\n"},
        {{"--drift", "none", "--slope", "linear", "--slope-field", "70%"}, "S2\n",
            "hysgraf: espécime S1 deixado de fora: sem curva de campo reverso\n"
            "hysgraf: espécime S3 deixado de fora: sem laço de histerese\n"},
        {{"--slope", "linear", "--slope-field", "1T"}, "",
            "hysgraf: espécime S1 deixado de fora: o campo da correção de inclinação não fica abaixo de Bmax\n"
            "hysgraf: espécime S2 deixado de fora: o campo da correção de inclinação não fica abaixo de Bmax\n"
            "hysgraf: espécime S3 deixado de fora: sem laço de histerese\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"--csv", "medidas.txt"});
        const auto result = runHysgraf(arguments, directory.path());
        std::string samples;
        for (const CsvRow& row : csvRows(result.out))
            samples += row.sample + "\n";
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
    }
}

} // namespace
} // namespace hysgraf

namespace hysgraf {
namespace {

// The cells of one CSV line (no quoted commas in these tests' names).
std::vector<std::string> cells(const std::string& line)
{
    std::vector<std::string> result;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = line.find(',', at);
        result.push_back(line.substr(at, comma - at));
        if (comma == std::string::npos)
            return result;
        at = comma + 1;
    }
}

// --statistics: one row per processed specimen with the values put in,
// every number the shortest that reads back the same double, the cells
// that do not apply empty; with another table on standard output, a bad
// option.
TEST(ProcessingRun, StatisticsGiveEveryValueOfEachProcessedLoop)
{
    TemporaryDirectory directory;
    directory.write("medidas.txt", header + noisySpecimen("S1", 2e-9) + noisySpecimen("S2", 2e-9, false));
    const auto result = runHysgraf({"--statistics", "medidas.txt"}, directory.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::size_t firstEnd = result.out.find('\n');
    const std::vector<std::string> names = cells(result.out.substr(0, firstEnd));
    const std::vector<std::string> required {"specimen", "condition", "ms_Am2", "d_ms_Am2", "mrs_Am2", "d_mrs_Am2",
        "bc_T", "d_bc_T", "bcr_T", "d_bcr_T", "brh_T", "d_brh_T", "bih_T", "xhf_Am2_per_T", "d_xhf_Am2_per_T",
        "sigma_hys", "q", "qf", "qrh", "qih", "mce_Am2", "noise_rms_Am2", "snr_dB", "har_dB", "snr70_dB", "snr80_dB",
        "snr90_dB", "har70_dB", "har80_dB", "har90_dB", "bsat_T", "drift", "slope", "slope_field_T",
        "temperature_ratio"};
    for (const std::string& name : required)
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    const auto column = [&](const std::vector<std::string>& row, std::string_view name) {
        return row.at(static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin()));
    };

    std::vector<std::vector<std::string>> rows;
    for (std::size_t at = firstEnd + 1; at < result.out.size();) {
        const std::size_t end = result.out.find('\n', at);
        rows.push_back(cells(result.out.substr(at, end - at)));
        EXPECT_EQ(rows.back().size(), names.size());
        at = end + 1;
    }
    ASSERT_EQ(rows.size(), 2u) << result.out;
    struct Expected {
        std::string_view column;
        double value;
        std::string_view uncertainty; // its d_ column
    };
    const Expected expected[] = {
        {"ms_Am2", 2e-6, "d_ms_Am2"},
        {"mrs_Am2", 2e-6 * std::tanh(2.0 / 3.0), "d_mrs_Am2"},
        {"bc_T", 0.02, "d_bc_T"},
        {"xhf_Am2_per_T", 1e-7, "d_xhf_Am2_per_T"},
        {"bcr_T", 0.04, "d_bcr_T"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string>& row = rows[i];
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(row[0], i == 0 ? "S1" : "S2");
        EXPECT_EQ(column(row, "condition"), "");
        EXPECT_EQ(column(row, "bcr_source"), i == 0 ? "remanence" : "mrh");
        for (const Expected& e : expected) {
            if (i == 1 && e.column == "bcr_T")
                continue; // Bcr from Mrh is not the remanence curve's
            const double value = std::stod(column(row, e.column));
            const double sigma = std::stod(column(row, e.uncertainty));
            EXPECT_GT(sigma, 0) << e.column;
            EXPECT_NEAR(value, e.value, 4 * sigma) << e.column;
        }
        EXPECT_EQ(column(row, "slope"), "linear");
        EXPECT_EQ(column(row, "quality"), "g");
        // No approach to saturation nor thermal model: nothing to give.
        EXPECT_EQ(column(row, "alpha"), "");
        EXPECT_EQ(column(row, "temperature_ratio"), "");
        // Every number as the shortest text that reads back to it.
        for (std::size_t k = 2; k < row.size(); ++k) {
            double value = 0;
            const std::string& cell = row[k];
            const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
            if (error != std::errc() || end != cell.data() + cell.size())
                continue; // a word
            char shortest[32];
            const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
            EXPECT_EQ(cell, std::string(shortest, written.ptr)) << names[k];
        }
    }

    struct Refusal {
        std::vector<std::string> arguments;
        std::string err;
    };
    const Refusal refusals[] = {
        {{"--statistics", "--csv", "medidas.txt"}, "hysgraf: --csv e --statistics não podem ambos escrever na saída padrão (veja hysgraf --help)\n"},
        {{"--parameters", "--statistics", "medidas.txt"}, "hysgraf: --parameters e --statistics não podem ambos escrever na saída padrão (veja hysgraf --help)\n"},
        {{"--statistics", "-o", "-", "medidas.txt"}, "hysgraf: -o - e --statistics não podem ambos escrever na saída padrão (veja hysgraf --help)\n"},
    };
    for (const Refusal& r : refusals) {
        const auto refused = runHysgraf(r.arguments, directory.path());
        EXPECT_EQ(refused.exitStatus, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, r.err);
    }
}

// A loop open at high field is named on standard error and drawn with an
// open ring around its mark (one more circle in the print figure); with
// --quality good it is left out with that reason.
TEST(ProcessingRun, ALoopThatFailsTheQualityTestsIsRingedOrLeftOut)
{
    TemporaryDirectory directory;
    directory.write("medidas.txt", header + noisySpecimen("S1", 2e-9) + noisySpecimen("ABERTO", 2e-9, true, 0.5, 0.1));
    const std::string named = "hysgraf: laço de ABERTO fora dos testes de qualidade: aberto em campo alto "
                              "(70, 80 e 90 % do campo máximo)\n";
    const std::string openAtSlopeField = "hysgraf: laço de ABERTO fora dos testes de qualidade: aberto no campo da "
                                         "correção de campo alto (--slope-field)\n";
    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string samples; // --csv's first column
        std::string err;
    };
    const Case cases[] = {
        {{"--csv", "medidas.txt"}, 0, "S1\nABERTO\n", named},
        {{"--quality", "all", "--csv", "medidas.txt"}, 0, "S1\nABERTO\n", named},
        {{"--quality", "good", "--csv", "medidas.txt"}, 0, "S1\n",
            "hysgraf: espécime ABERTO deixado de fora: o laço não passa nos testes de qualidade (--quality good)\n"},
        {{"--drift", "none", "--slope", "linear", "--slope-field", "70%", "--csv", "medidas.txt"}, 0, "S1\nABERTO\n", ""},
        // Every slope mode judges the loop: a fixed correction at its own field.
        {{"--slope", "none", "--csv", "medidas.txt"}, 0, "S1\nABERTO\n", named},
        {{"--slope", "linear", "--slope-field", "90%", "--csv", "medidas.txt"}, 0, "S1\nABERTO\n", openAtSlopeField},
        {{"--drift", "none", "--slope", "linear", "--slope-field", "80%", "--csv", "medidas.txt"}, 0,
            "S1\nABERTO\n", openAtSlopeField},
        {{"--slope", "saturation", "--quality", "good", "--csv", "medidas.txt"}, 0, "S1\n",
            "hysgraf: espécime ABERTO deixado de fora: o laço não passa nos testes de qualidade (--quality good)\n"},
        {{"--quality", "boa", "--csv", "medidas.txt"}, 2, "",
            "hysgraf: --quality precisa de good ou all: boa (veja hysgraf --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const auto result = runHysgraf(c.arguments, directory.path());
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        std::string samples;
        if (!result.out.empty())
            for (const CsvRow& row : csvRows(result.out))
                samples += row.sample + "\n";
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(result.err, c.err);
    }

    const auto circles = [&](const std::vector<std::string>& arguments) {
        const auto result = runHysgraf(arguments, directory.path());
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        // A drawn diagram says where the loop is.
        EXPECT_EQ(result.err.find("; marcado com um anel aberto\n") != std::string::npos,
            result.err.find("laço de ABERTO") != std::string::npos) << result.err;
        const std::string svg = test::readFile(directory.path() / "d.svg");
        std::size_t count = 0;
        for (std::size_t at = svg.find("<circle"); at != std::string::npos; at = svg.find("<circle", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(circles({"-o", "d.svg", "medidas.txt"}), 3u);
    EXPECT_EQ(circles({"--quality", "good", "-o", "d.svg", "medidas.txt"}), 1u);
    EXPECT_EQ(circles({"--drift", "none", "--slope", "linear", "-o", "d.svg", "medidas.txt"}), 2u);
}

// The verdict goes with the point, not its name: a good loop of the same
// name in another input keeps a plain mark (a filled square, its group's).
TEST(ProcessingRun, TheOpenRingStaysWithItsOwnPoint)
{
    TemporaryDirectory directory;
    directory.write("a.txt", header + noisySpecimen("ABERTO", 2e-9, true, 0.5, 0.1));
    directory.write("b.txt", header + noisySpecimen("ABERTO", 2e-9));
    const auto result = runHysgraf({"--add", "b.txt", "-o", "d.svg", "a.txt"}, directory.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "hysgraf: espécime ABERTO em A.TXT e em b.txt\n"
                          "hysgraf: laço de ABERTO fora dos testes de qualidade: aberto em campo alto "
                          "(70, 80 e 90 % do campo máximo); marcado com um anel aberto\n");
    const std::string svg = test::readFile(directory.path() / "d.svg");
    const auto count = [&](std::string_view what) {
        std::size_t n = 0;
        for (std::size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("<circle"), 3u);  // group 0's ring and open ring, its legend marker
    EXPECT_EQ(count("<polygon"), 2u); // group 1's square and its legend marker
}

// --parameters of processed loops: the data model's further columns, the
// corrections and the quality in words, and the same values as
// --statistics (hyst_xhf in m3: the slope times mu0). A row of quality b
// is one the MagIC readers pass over, so the table reads back to the good
// points only.
TEST(ProcessingRun, TheSpecimensTableOfProcessedLoopsHasTheirQualityAndCorrections)
{
    TemporaryDirectory directory;
    directory.write("medidas.txt", header + noisySpecimen("S1", 2e-9) + noisySpecimen("ABERTO", 2e-9, true, 0.5, 0.1));
    const auto parameters = runHysgraf({"--parameters", "medidas.txt"}, directory.path());
    ASSERT_EQ(parameters.exitStatus, 0) << parameters.err;
    const std::string head = "tab\tspecimens\nspecimen\thyst_ms_moment\thyst_mr_moment\thyst_bc\trem_bcr\thyst_bcr\t"
                             "hyst_bc_offset\thyst_xhf\thyst_mr_ms\thyst_bcr_bc\tmethod_codes\tresult_quality\t"
                             "description\tsoftware_packages\tcitations\n";
    ASSERT_EQ(parameters.out.substr(0, head.size()), head);
    std::vector<std::vector<std::string>> rows;
    for (std::size_t at = head.size(); at < parameters.out.size();) {
        const std::size_t end = parameters.out.find('\n', at);
        std::vector<std::string> row;
        for (std::size_t cell = at;;) {
            const std::size_t tab = parameters.out.find('\t', cell);
            if (tab == std::string::npos || tab > end) {
                row.push_back(parameters.out.substr(cell, end - cell));
                break;
            }
            row.push_back(parameters.out.substr(cell, tab - cell));
            cell = tab + 1;
        }
        rows.push_back(row);
        at = end + 1;
    }
    ASSERT_EQ(rows.size(), 2u);
    const auto statistics = runHysgraf({"--statistics", "medidas.txt"}, directory.path());
    ASSERT_EQ(statistics.exitStatus, 0);
    const std::vector<std::string> names = cells(statistics.out.substr(0, statistics.out.find('\n')));
    const std::string firstRow = statistics.out.substr(statistics.out.find('\n') + 1);
    const std::vector<std::string> s1 = cells(firstRow.substr(0, firstRow.find('\n')));
    // The field of the correction as --statistics gives it (Bmax is that
    // of the centred loop).
    const std::string field = s1.at(static_cast<std::size_t>(
        std::find(names.begin(), names.end(), "slope_field_T") - names.begin()));
    struct Expected {
        std::string specimen, codes, quality, description;
    };
    const Expected expected[] = {
        {"S1", "LP-HYS:LP-BCR-BF", "g",
            "centred; drift correction positive; high-field correction linear above " + field
                + " T; Bcr from the remanence curve"},
        {"ABERTO", "LP-HYS:LP-BCR-BF", "b",
            "centred; drift correction positive; high-field correction none; Bcr from the remanence curve; quality b: "
            "open at 70, 80 and 90 % of the peak field (SNR >= 8 dB and HAR >= -48 dB)"},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const std::vector<std::string>& row = rows[i];
        ASSERT_EQ(row.size(), 15u);
        EXPECT_EQ(row[0], expected[i].specimen);
        EXPECT_EQ(row[10], expected[i].codes);
        EXPECT_EQ(row[11], expected[i].quality);
        EXPECT_EQ(row[12], expected[i].description);
        EXPECT_TRUE(row[13].starts_with("hysgraf ")) << row[13];
        EXPECT_EQ(row[14], "10.1029/2018GC007620:10.1029/2009GC002932");
    }
    EXPECT_EQ(rows[1][7], ""); // no slope correction: no hyst_xhf

    EXPECT_EQ(rows[0][1], s1[2]); // ms
    EXPECT_EQ(rows[0][3], s1[6]); // bc
    EXPECT_EQ(rows[0][4], s1[8]); // bcr
    EXPECT_EQ(rows[0][5], s1[11]); // brh
    EXPECT_NEAR(std::stod(rows[0][7]) / std::stod(s1[14]), 1.25663706212e-6, 1e-18);

    directory.write("specimens.txt", parameters.out);
    const auto back = runHysgraf({"--csv", "specimens.txt"}, directory.path());
    ASSERT_EQ(back.exitStatus, 0) << back.err;
    const std::vector<CsvRow> points = csvRows(back.out);
    ASSERT_EQ(points.size(), 1u) << back.out;
    EXPECT_EQ(points[0].sample, "S1");
}

} // namespace
} // namespace hysgraf
