// The program on the files of a magnetometer: a loop file and the
// remanence file beside it make one point, a loop alone is named as left
// out, and every refused file is named on standard error with the report.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProcessRunner.h"

namespace hysgraf {
namespace {

using test::readFile;
using test::runHysgraf;
using test::sourceDirectory;
using test::TemporaryDirectory;

// Copies one instrument fixture into the test's directory under a name the test picks, so the
// stem, the extension and the letter case are the test's own. copy_file throws when the source is
// missing or the target already exists, so a wrong fixture name, or the same name used twice in
// one directory, ends the test at once.
void copyFixture(const TemporaryDirectory& directory, const std::string& fixture, const std::string& name)
{
    std::filesystem::copy_file(sourceDirectory() / "tests" / "fixtures" / "instruments" / fixture, directory.path() / name);
}

TEST(InstrumentRun, ALoopFileWithItsRemanenceFileIsOnePoint)
{
    struct Case {
        const char* loop;
        const char* remanence; // its name beside the loop, in another letter case
        std::vector<std::string> options;
        const char* row; // of --csv
    };
    // The two-column file holds six digits a number, the MicroMag files
    // seven. The single method's values.
    const std::vector<std::string> single {"--drift", "none", "--slope", "linear", "--slope-field", "70%"};
    // The second case pairs another loop with the remanence fixture of the first and must reach
    // the same row. The third has to name its units, since the same fixture without --units is
    // refused in WhatCannotBeUsedIsNamedOnStandardError.
    const Case cases[] = {
        {"sectioned_hybrid_si.hys", "sectioned_hybrid_si.dcd", single, "K7,1.5,0.5,0.3333333,0\n"},
        {"sectioned_cgs_initial.hys", "sectioned_hybrid_si.dcd", single, "K7,1.5,0.5,0.3333333,0\n"},
        {"bare_tabs.txt", "bare_tabs.dcd", {"--units", "mT,emu", "--drift", "none", "--slope", "linear", "--slope-field", "70%"},
            "K7,1.5,0.5,0.333333,0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        TemporaryDirectory directory;
        copyFixture(directory, c.loop, "K7.hys");
        // The remanence file is never passed as an argument: the program has to find it from the
        // stem K7, although its extension is in capitals and that of the loop is not.
        copyFixture(directory, c.remanence, "K7.DCD");
        std::vector<std::string> arguments = c.options;
        // The data file goes in after the options, because an option that follows the file name is
        // taken as part of the name.
        arguments.insert(arguments.end(), {"--csv", "K7.hys"});
        const auto csv = runHysgraf(arguments, directory.path());
        EXPECT_EQ(csv.exitStatus, 0) << csv.err;
        EXPECT_EQ(csv.out, std::string("sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\n") + c.row);
        EXPECT_EQ(csv.err, "");

        // Assigning the options afresh drops --csv and the file name of the first run. Both runs
        // share the directory, so the figure is drawn from the same pair of files.
        arguments = c.options;
        arguments.insert(arguments.end(), {"-o", "d.png", "K7.hys"});
        const auto figure = runHysgraf(arguments, directory.path());
        EXPECT_EQ(figure.exitStatus, 0) << figure.err;
        EXPECT_TRUE(std::filesystem::exists(directory.path() / "d.png"));
    }
}

TEST(InstrumentRun, ParametersAndLoopFiguresComeFromAnInstrumentSpecimen)
{
    TemporaryDirectory directory;
    copyFixture(directory, "sectioned_hybrid_si.hys", "K7.hys");
    copyFixture(directory, "sectioned_hybrid_si.dcd", "K7.dcd");
    std::filesystem::create_directory(directory.path() / "loops");
    const auto result = runHysgraf(
        {"--drift", "none", "--slope", "linear", "--slope-field", "70%", "--parameters", "--loops", "loops", "K7.hys"},
        directory.path());
    // This has to stop the test on failure: with output shorter than the header, the substr that
    // starts at header.size() further down would throw instead of reporting the program's message.
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string header = "tab\tspecimens\nspecimen\thyst_ms_moment\thyst_mr_moment\thyst_ms_mass\thyst_mr_mass\t"
                               "hyst_bc\trem_bcr\thyst_xhf\t"
                               "hyst_mr_ms\thyst_bcr_bc\tmethod_codes\n";
    ASSERT_EQ(result.out.substr(0, header.size()), header);
    // Just the specimen's name and its tab are compared, so the test fixes the layout of the table
    // and not its numbers.
    EXPECT_EQ(result.out.substr(header.size(), 3), "K7\t");
    EXPECT_TRUE(std::filesystem::exists(directory.path() / "loops" / "K7.svg"));
}

TEST(InstrumentRun, WhatCannotBeUsedIsNamedOnStandardError)
{
    struct Case {
        const char* loop;
        const char* remanence; // nullptr: none
        std::vector<std::string> arguments;
        int exitStatus;
        std::string err; // its first line
    };
    // Status 0 goes with a loop that is left out or loses its remanence file while the run goes
    // on, 1 with a refused data file, 2 with a bad command line. The second and third cases differ
    // in their options alone: the single method leaves the specimen without Hcr, the default takes
    // it from the Mrh curve.
    const Case cases[] = {
        {"irm_acquisition.hys", nullptr, {"--drift", "none", "--slope", "linear", "--slope-field", "70%", "--csv", "L.hys"}, 0,
            "hysgraf: espécime L deixado de fora: sem curva de campo reverso"},
        {"irm_acquisition.hys", "irm_acquisition.irm",
            {"--drift", "none", "--slope", "linear", "--slope-field", "70%", "--csv", "L.hys"}, 0,
            "hysgraf: arquivo L.irm não usado: tem uma curva de aquisição de IRM, não uma curva de campo reverso; "
            "o espécime L fica sem Hcr"},
        {"irm_acquisition.hys", "irm_acquisition.irm", {"--csv", "L.hys"}, 0,
            "hysgraf: arquivo L.irm não usado: tem uma curva de aquisição de IRM, não uma curva de campo reverso; "
            "o espécime L toma o Hcr da curva Mrh"},
        {"forc.frc", nullptr, {"--csv", "L.frc"}, 1,
            "hysgraf: arquivo L.frc recusado: No hysteresis loop in this file: a FORC file (first-order reversal curves)"},
        {"sectioned_hybrid_si.hys", "bad_number.hys", {"--csv", "L.HYS"}, 1,
            "hysgraf: arquivo L.DCD recusado: Not a number in line 37"},
        {"bare_tabs.txt", nullptr, {"--csv", "L.txt"}, 1,
            "hysgraf: arquivo L.txt recusado: Unknown units for field and moment (give --units FIELD,MOMENT)"},
        {"bare_tabs.txt", nullptr, {"--units", "mT", "--csv", "L.txt"}, 2,
            "hysgraf: unidades desconhecidas em --units: mT (campo: T, mT, Oe, G ou A/m; momento: Am2, mAm2, emu ou memu) "
            "(veja hysgraf --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        TemporaryDirectory directory;
        // The last argument is the data file in each case, so the copy takes its name from there
        // and the two cannot drift apart.
        const std::string loopName = c.arguments.back();
        copyFixture(directory, c.loop, loopName);
        if (c.remanence) {
            // The stem keeps its dot: for "L.hys" rfind gives 1 and substr(0, 2) gives "L.", ready
            // for an extension.
            const std::string stem = loopName.substr(0, loopName.rfind('.') + 1);
            // A capital S at the end, as in "L.HYS", asks for "DCD". An .irm fixture is tested for
            // first and gets "irm" whatever the case of the loop's name.
            const bool capitals = loopName.back() == 'S';
            copyFixture(directory, c.remanence,
                stem + (std::string(c.remanence).find(".irm") != std::string::npos ? "irm" : capitals ? "DCD" : "dcd"));
        }
        const auto result = runHysgraf(c.arguments, directory.path());
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        // Later lines are not compared. Without a line break find gives npos and the whole text is
        // taken.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.err);
    }
}

TEST(InstrumentRun, TheFigureNeverReplacesTheRemanenceFile)
{
    TemporaryDirectory directory;
    copyFixture(directory, "sectioned_hybrid_si.hys", "K7.hys");
    copyFixture(directory, "sectioned_hybrid_si.dcd", "K7.dcd");
    const std::string before = readFile(directory.path() / "K7.dcd");
    // --format is needed because .dcd names no kind of picture; the run must get as far as writing
    // the figure for the refusal to be tested.
    const auto result = runHysgraf({"-o", "K7.dcd", "--format", "png", "K7.hys"}, directory.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.out.find("Permission denied"), std::string::npos) << result.out;
    EXPECT_EQ(readFile(directory.path() / "K7.dcd"), before);
}

// The measurement file passes over every line that is not a record, one
// of two numbers among them: such a file is still the measurement file,
// read as it always was.
TEST(InstrumentRun, AMeasurementFileWhoseFirstLineHoldsTwoNumbersStaysOne)
{
    // The shipped example is the reference: each run on a copy with extra lines in front is
    // compared with a run on the plain bytes.
    const std::string example = readFile(sourceDirectory() / "examples" / "amostras.vsm");
    for (const std::string first : {"2026 12\r\n", "12,5;3\r\n1 2\r\n", "1\t2\r"}) {
        SCOPED_TRACE(first);
        TemporaryDirectory plain;
        TemporaryDirectory numbers;
        // Both copies carry the same name in separate directories, because the name shows in the
        // figure's title and would otherwise make the pictures differ.
        plain.write("data.vsm", example);
        numbers.write("data.vsm", first + example);
        for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--csv", "data.vsm"},
                 std::vector<std::string>{"-o", "d.png", "data.vsm"}}) {
            const auto expected = runHysgraf(arguments, plain.path());
            const auto result = runHysgraf(arguments, numbers.path());
            // The plain run must succeed, or two equal failures would pass for equal results.
            ASSERT_EQ(expected.exitStatus, 0);
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(result.out, expected.out);
            EXPECT_EQ(result.err, expected.err);
        }
        // Comparing inside EXPECT_TRUE keeps the bytes of two pictures out of the failure message.
        EXPECT_TRUE(readFile(numbers.path() / "d.png") == readFile(plain.path() / "d.png")) << "the pictures differ";
    }
}

} // namespace
} // namespace hysgraf
