// Several inputs in one run: the pairing of a loop with its remanence files
// by name, the sample groups, --add and --keep-going on the command line,
// standard input as "-", and whole runs over files and directories.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "ProcessRunner.h"
#include "common/FatalError.h"
#include "driver/CommandLine.h"
#include "driver/RunPlan.h"
#include "input/ByteSource.h"
#include "input/InputKind.h"
#include "input/InputList.h"
#include "input/SampleTable.h"
#include "tests/SingleMethodInput.h"

namespace hysgraf {
namespace {

using test::readFile;
using test::runCommand;
using test::runHysgraf;
using test::TemporaryDirectory;

using Names = std::vector<std::string>;

// The pairing works on names alone, so no files are needed here.
TEST(InputList, LoopAndRemanenceFilesPairByName)
{
    struct Case {
        const char* what;
        Names listing;
        std::vector<Names> specimens;
    };
    // A remanence file joins a loop of the same stem, compared without regard to case. The loop's
    // name then comes first, whatever its place in the listing, and the others follow in byte
    // order, capitals before small letters: X.DCD, X.rem, x.Bf, x.bcr, x.irm. With both E.agm and
    // E.hys present nothing tells whose E.dcd is, so all three stay apart.
    const Case cases[] = {
        {"every remanence extension, any case, sorted before its loop", {"X.rem", "x.HYS", "X.DCD", "x.irm", "x.bcr", "x.Bf"},
            {{"x.HYS", "X.DCD", "X.rem", "x.Bf", "x.bcr", "x.irm"}}},
        {"the table kinds never pair", {"D.txt", "D.csv", "D.vsm"}, {{"D.csv"}, {"D.txt"}, {"D.vsm"}}},
        {"a remanence file alone", {"B.hys", "C.dcd"}, {{"B.hys"}, {"C.dcd"}}},
        {"two candidates for one remanence file: none", {"E.agm", "E.hys", "E.dcd"}, {{"E.agm"}, {"E.dcd"}, {"E.hys"}}},
        {"the stem is all before the last point", {"a.b.hys", "a.b.dcd", "a.dcd"}, {{"a.b.hys", "a.b.dcd"}, {"a.dcd"}}},
        {"a name without extension is a loop's", {"F", "F.irm"}, {{"F", "F.irm"}}},
        {"a name that only begins with a point has no extension", {".dcd", "x"}, {{".dcd"}, {"x"}}},
        {"specimens in the order of their first names", {"b.hys", "a.hys", "b.dcd", "c.csv"},
            {{"a.hys"}, {"b.hys", "b.dcd"}, {"c.csv"}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SpecimenFiles> expected;
        for (const Names& names : c.specimens)
            expected.push_back({names});
        EXPECT_EQ(pairSpecimenFiles(c.listing), expected);
    }
}

TEST(InputList, SamplesKeepTheGroupOfTheirInput)
{
    SampleTable table;
    table.nameSample("a1");
    table.addRatioRecord(2, 0, 0.2f, 0);
    table.nameSample("never given"); // a name left over at a file's end
    // The start of a file drops a name that no record took up; the next record then has an empty
    // name and not one from the file before.
    table.beginFile(GroupChange::SameGroup);
    table.addRatioRecord(3, 0, 0.3f, 0);
    // Each NextGroup counts, with samples or without: the group goes from 0 to 1 to 2, so c1 is in
    // group 2. Passing over the empty input would shift the groups of the inputs after it.
    table.beginFile(GroupChange::NextGroup);
    table.beginFile(GroupChange::NextGroup); // an input without samples
    table.nameSample("c1");
    table.addRatioRecord(4, 0, 0.4f, 0);
    const SampleSet set = std::move(table).finish();
    // Fatal, because the entries below are read by index.
    ASSERT_EQ(set.sampleCount(), 3u);
    EXPECT_EQ(set.entry(0).group, 0u);
    EXPECT_EQ(set.entry(1).group, 0u);
    EXPECT_EQ(set.entry(1).sampleName, "");
    EXPECT_EQ(set.entry(2).group, 2u);
    EXPECT_EQ(set.entry(2).sampleName, "c1");
}

TEST(InputList, AddAndKeepGoingOnTheCommandLine)
{
    // The value of --add is the next argument or follows the equals sign, and a lone - is a value
    // there and not an option. The two words left over are joined with a space into one data file
    // name.
    const std::vector<std::string_view> arguments = {"--add", "b.csv", "--keep-going", "--add=lab", "--add", "-", "my", "data"};
    const CommandLine line = parseCommandLine(arguments);
    ASSERT_EQ(line.action, Action::Run);
    EXPECT_EQ(line.addedInputs, (Names{"b.csv", "lab", "-"}));
    EXPECT_TRUE(line.keepGoing);
    EXPECT_EQ(line.argumentText, "my data");
    const PlanChoice choice = planRun(line);
    // Fatal, because the plan is dereferenced below.
    ASSERT_TRUE(choice.plan);
    EXPECT_EQ(choice.plan->addedInputs, line.addedInputs);
    EXPECT_EQ(choice.plan->unusableRows, UnusableRows::PassOver);

    struct Refused {
        std::vector<std::string_view> arguments;
        const char* problem;
    };
    // An option is not completed from its beginning: --keep is unknown, and the full name is only
    // proposed.
    const Refused refused[] = {
        {{"--add"}, "a opção --add precisa de um nome de arquivo ou diretório"},
        {{"--add="}, "o nome de arquivo de --add está vazio"},
        {{"--keep-going=yes"}, "a opção --keep-going não leva valor"},
        {{"--keep"}, "opção desconhecida: --keep; você quis dizer --keep-going?"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.problem);
        const CommandLine bad = parseCommandLine(r.arguments);
        EXPECT_EQ(bad.action, Action::BadOption);
        EXPECT_EQ(bad.problem, r.problem);
    }
    // A - as the data file name counts together with those of --add, so one of each is refused
    // just as two of --add are.
    for (const std::vector<std::string_view>& twice :
        {std::vector<std::string_view>{"--add", "-", "-"}, std::vector<std::string_view>{"--add", "-", "--add", "-", "x"}}) {
        const PlanChoice bad = planRun(parseCommandLine(twice));
        EXPECT_FALSE(bad.plan);
        EXPECT_EQ(bad.problem, "a entrada padrão (-) só pode ser lida uma vez");
    }
    // Blanks before the - are passed over and a carriage return ends the name, but a blank or any
    // other text after the - makes it the name of a file.
    EXPECT_TRUE(namesStandardInput("  -"));
    EXPECT_TRUE(namesStandardInput("-\rx"));
    EXPECT_FALSE(namesStandardInput("- "));
    EXPECT_FALSE(namesStandardInput("-.vsm"));
}

// With a sink, each row that cannot be used is handed over and the rest of
// the table is read; without one, the same row ends the read.
TEST(InputList, RowsThatCannotBeUsedArePassedOverOnRequest)
{
    const std::string specimensHeader = "tab\tspecimens\nspecimen\thyst_bc\thyst_bcr\thyst_mr_moment\thyst_ms_moment\n";
    const std::string measurementsHeader = "tab\tmeasurements\nspecimen\tmethod_codes\tmeas_field_dc\tmagn_moment\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<UnusableRow> rows;
        Names samples;
        const char* report; // without a sink
    };
    // Some bad cells begin like numbers: 3O ends in the letter O, and 2e has an exponent without
    // digits. Reading only as far as the digits go would take them for 3 and 2, so the whole cell
    // has to be a number. A row with too many cells has no single column at fault, hence the empty
    // name.
    const Case cases[] = {
        {"a delimited table", "sample,Hcr,Hc,Mrs,Ms\nA1,30,10,1,5\nA2,3O,10,1,5\nA3,30,10,1,5,9\nA4,30,10,1,5\n",
            {{3, RowFault::NotANumber, "Hcr"}, {4, RowFault::TooManyCells, ""}}, {"A1", "A4"},
            "Not a number in line 3, column Hcr"},
        {"an error cell of a delimited table", "sample;Hc;dHc;Mrs;Ms;Hcr\nB1;10;x;1;5;30\nB2;10;1;1;5;30\n",
            {{2, RowFault::NotANumber, "dHc"}}, {"B2"}, "Not a number in line 2, column dHc"},
        {"a MagIC specimens table", specimensHeader + "s1\t0.01\t0.03\t1e-6\t5e-6\ns2\tnan?\t0.03\t1e-6\t5e-6\n"
                                    + "s3\t0.01\t0.03\t1e-6\t5e-6\tx\n",
            {{4, RowFault::NotANumber, "hyst_bc"}, {5, RowFault::TooManyCells, ""}}, {"s1"},
            "Not a number in line 4, column hyst_bc"},
        {"a MagIC measurements table", measurementsHeader + "m\tLP-HYS\t1\t2\nm\tLP-HYS\tone\t2\nm\tLP-HYS\t1\t2e\n",
            {{4, RowFault::NotANumber, "meas_field_dc"}, {5, RowFault::NotANumber, "magn_moment"}}, {},
            "Not a number in line 4, column meas_field_dc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<UnusableRow> rows;
        MemoryByteSource source(c.text);
        SampleTable table;
        try {
            readSamples(source, table, {}, singleMethodMagic(), [&](const UnusableRow& row) { rows.push_back(row); });
        } catch (const FatalError& error) {
            // A measurements table of one point reduces to no loop: the
            // rows were passed over before that.
            EXPECT_EQ(error.code(), ErrorCode::NoHysteresisLoop) << error.message();
        }
        EXPECT_EQ(rows, c.rows);
        // The table can be finished after the exception too; in the measurements case it then
        // holds no sample.
        const SampleSet set = std::move(table).finish();
        Names samples;
        for (std::size_t i = 0; i < set.sampleCount(); ++i)
            samples.emplace_back(set.entry(i).sampleName);
        EXPECT_EQ(samples, c.samples);

        // The first read used up its source and its table was moved from, so the second read gets
        // new ones.
        MemoryByteSource again(c.text);
        SampleTable strict;
        try {
            readSamples(again, strict, {}, singleMethodMagic());
            ADD_FAILURE() << "no report";
        } catch (const FatalError& error) {
            // The read ends at the first unusable row, so the message matches the first entry of
            // rows and the later ones do not show.
            EXPECT_EQ(error.message(), c.report);
        }
    }
}

// The PAR line holds a name, a value and its error in threes. The ratios are made from Hcr, Hc,
// Mrs and Ms; chi and Mr do not appear in the row.
constexpr const char* measurementFile = "AMO,Basalt 12,0.0153,g\r\n"
                                        "PAR,chi,1.2E-6,1E-7,Mr,0.21,0.01,Hcr,45.2,1.1,Hc,20.3,0.4,Mrs,0.0031,0.0001,Ms,0.0145,0.0002\r\n";
constexpr const char* csvHeader = "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\n";
// The ratios are 45.2 / 20.3 = 2.2266 and 0.0031 / 0.0145 = 0.2138. The errors agree with half the
// distance between the extreme quotients: (46.3 / 19.9 - 44.1 / 20.7) / 2 = 0.0981, and (0.0032 /
// 0.0143 - 0.0030 / 0.0147) / 2 = 0.00985.
constexpr const char* basaltRow = "Basalt 12,2.2266011,0.09809911,0.21379311,0.009847298\n";

// Whole runs: what reaches standard output and standard error, and the status.
TEST(InputListRun, SeveralInputsGoIntoOneTable)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string input; // on standard input
        std::string out;
        std::string err;
        int status;
    };
    // With --csv standard output is the table's, so the report is expected on standard error; with
    // -o, in the tests further down, it is expected on standard output.
    const std::string report = "\r\nNot a number in line 3, column Hcr in module HYSGRAF  at address 2600:0005\r\n";
    // The data file comes out first even though it is the last argument, and data finds DATA.VSM.
    // A specimen in two files is kept twice and only named: A1 is 20 / 10 = 2 from lab/a.csv and
    // 40 / 10 = 4 from lab/c.csv. When an input is refused, standard output stays empty, without
    // even the header or the rows of the inputs before it.
    const Case cases[] = {
        {"the data file, then each --add in its order", {"--csv", "--add", "b.csv", "--add", "lab", "data"}, "",
            std::string(csvHeader) + basaltRow + "B1,3,0,0.2,0\nA1,2,0,0.1,0\nA1,4,0,0.5,0\nC1,4,0,0.5,0\n",
            "hysgraf: espécime A1 em lab/a.csv e em lab/c.csv\n", 0},
        {"--add without a data file name", {"--csv", "--add", "b.csv"}, "", std::string(csvHeader) + "B1,3,0,0.2,0\n", "", 0},
        {"standard input", {"--csv", "-"}, "sample,Hcr,Hc,Mrs,Ms\nS1,20,10,1,4\n",
            std::string(csvHeader) + "S1,2,0,0.25,0\n", "", 0},
        {"standard input after the data file", {"--csv", "--add", "-", "data"}, measurementFile,
            std::string(csvHeader) + basaltRow + basaltRow,
            "hysgraf: espécime Basalt 12 em DATA.VSM e em (entrada padrão)\n", 0},
        {"a row that cannot be used ends the run", {"--csv", "--add", "bad.csv", "data"}, "", "",
            report + "hysgraf: bad.csv: Not a number in line 3, column Hcr\n", 1},
        {"--keep-going names it and draws the rest", {"--csv", "--keep-going", "--add", "bad.csv", "data"}, "",
            std::string(csvHeader) + basaltRow + "G1,3,0,0.2,0\nG2,3,0,0.2,0\n",
            "bad.csv:3: não é um número na coluna Hcr\nbad.csv:4: células além da última coluna\n", 0},
        {"a file of --add that is not there", {"--csv", "--add", "none.csv", "data"}, "", "",
            "\r\nFile not found in module HYSGRAF  at address 2900:0002\r\nhysgraf: none.csv: File not found\n", 1},
        {"a left-out sample is named with its file", {"--csv", "--add", "empty.csv", "data"}, "",
            std::string(csvHeader) + basaltRow,
            "hysgraf: empty.csv: amostra E1 (linha 2) deixada de fora: sem valor na coluna Hc\n", 0},
        {"an empty directory", {"--csv", "--add", "void", "data"}, "", std::string(csvHeader) + basaltRow,
            "hysgraf: void: nenhum arquivo de entrada no diretório\n", 0},
    };
    TemporaryDirectory directory;
    directory.write("DATA.VSM", measurementFile);
    directory.write("b.csv", "sample,Hcr,Hc,Mrs,Ms\nB1,30,10,1,5\n");
    // Written before a.csv and yet read after it: the files of a directory are taken in the order
    // of their names.
    directory.write("lab/c.csv", "sample,Hcr,Hc,Mrs,Ms\nA1,40,10,1,2\nC1,40,10,1,2\n");
    directory.write("lab/a.csv", "sample,Hcr,Hc,Mrs,Ms\nA1,20,10,1,10\n");
    // Neither this text nor the one in sub is a table, so reading either would change the expected
    // output: names that begin with a point are passed over and subdirectories are not entered.
    directory.write("lab/.hidden.csv", "not read");
    directory.write("lab/sub/deeper.csv", "not read");
    directory.write("bad.csv", "sample,Hcr,Hc,Mrs,Ms\nG1,30,10,1,5\nG?,x,10,1,5\nG?,30,10,1,5,1\nG2,30,10,1,5\n");
    directory.write("empty.csv", "sample,Hcr,Hc,Mrs,Ms\nE1,30,,1,5\n");
    std::filesystem::create_directory(directory.path() / "void");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = runHysgraf(c.arguments, directory.path(), c.input);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.exitStatus, c.status);
    }
}

// One line for each of the first 20 specimens that a later file gives
// again, then one that counts the rest; a name repeated within one file is
// no such specimen.
TEST(InputListRun, SpecimensGivenAgainAreNamedUpToTwenty)
{
    TemporaryDirectory directory;
    std::string table = "sample,Hcr,Hc,Mrs,Ms\n";
    for (int i = 1; i <= 23; ++i)
        table += "S" + std::to_string(i) + ",30,10,1,5\n";
    // S1 now stands twice in a.csv and once in b.csv, and must still get one line only.
    directory.write("a.csv", table + "S1,30,10,1,5\n");
    directory.write("b.csv", table);
    const auto result = runHysgraf({"-o", "x.png", "--add", "a.csv", "--add", "b.csv"}, directory.path());
    std::string expected;
    for (int i = 1; i <= 20; ++i)
        expected += "hysgraf: espécime S" + std::to_string(i) + " em a.csv e em b.csv\n";
    // All 23 specimens are in both files: S1 to S20 have their lines, and 23 - 20 = 3 are left to
    // count.
    expected += "hysgraf: e mais 3 espécimes repetidos em outro arquivo\n";
    EXPECT_EQ(result.err, expected);
    EXPECT_EQ(result.exitStatus, 0);
}

// A directory or a file of --add that cannot be read is a report that names
// it; nothing is written.
TEST(InputListRun, AnUnreadableInputIsNamed)
{
    // Permission bits do not stop root, so the inputs locked below would be read and no error
    // would come.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TemporaryDirectory directory;
    directory.write("DATA.VSM", measurementFile);
    directory.write("locked/a.csv", "sample,Hcr,Hc,Mrs,Ms\nA1,30,10,1,5\n");
    const auto file = directory.write("secret.csv", "sample,Hcr,Hc,Mrs,Ms\nA1,30,10,1,5\n");
    std::filesystem::permissions(directory.path() / "locked", std::filesystem::perms::none);
    std::filesystem::permissions(file, std::filesystem::perms::none);
    // The address tells the two failures apart: the directory cannot be listed, the file cannot be
    // opened.
    const std::pair<std::string, std::string> cases[] = {{"locked", "2900:0001"}, {"secret.csv", "2900:0002"}};
    for (const auto& [name, address] : cases) {
        SCOPED_TRACE(name);
        const auto result = runHysgraf({"-o", "x.png", "--add", name, "data"}, directory.path());
        EXPECT_EQ(result.out, "\r\nPath/File access error in module HYSGRAF  at address " + address + "\r\n");
        EXPECT_EQ(result.err, "hysgraf: " + name + ": Path/File access error\n");
        EXPECT_EQ(result.exitStatus, 1);
        // The data file itself is readable, so this shows that no figure is drawn from only some
        // of the inputs.
        EXPECT_FALSE(std::filesystem::exists(directory.path() / "x.png"));
    }
    // Removing a.csv needs rights on the directory that holds it, so they are given back before
    // the temporary directory is cleared. secret.csv can stay locked, since its own bits do not
    // matter for its removal.
    std::filesystem::permissions(directory.path() / "locked", std::filesystem::perms::owner_all);
}

// An output is refused when it is any of the inputs, by name or through
// standard input redirected from it; the file stays as it was.
TEST(InputListRun, NoOutputIsAnInput)
{
    TemporaryDirectory directory;
    const std::string table = "sample,Hcr,Hc,Mrs,Ms\nB1,30,10,1,5\n";
    directory.write("DATA.VSM", measurementFile);
    directory.write("b.png", table);
    directory.write("lab/c.png", table);
    const std::string refused = "\r\nPermission denied in module HYSGRAF  at address 1200:0002\r\n";
    struct Case {
        const char* what;
        std::string command;
    };
    // After -c and the command, sh takes the next argument as $0, here the program; exec puts it
    // in the shell's place and keeps the redirection. In the cases with < b.png the input has no
    // name on the command line, so comparing names would not find the clash. /dev/stdin has no
    // extension to give the format, hence --format.
    const Case cases[] = {
        {"a file of --add", "exec \"$0\" -o b.png --add b.png data"},
        {"a file in a directory of --add", "exec \"$0\" -o lab/c.png --add lab data"},
        {"standard input redirected from it", "exec \"$0\" -o b.png - < b.png"},
        {"standard input redirected, after the data file", "exec \"$0\" -o b.png --add - data < b.png"},
        {"standard input named by -o", "exec \"$0\" -o /dev/stdin --format png - < b.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = runCommand({"sh", "-c", c.command, HYSGRAF_EXECUTABLE}, directory.path());
        EXPECT_EQ(result.out, refused);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix and leaves the rest of the message open.
        EXPECT_EQ(result.err.rfind("hysgraf: o arquivo de saída é o próprio arquivo de medidas", 0), 0u) << result.err;
        EXPECT_EQ(result.exitStatus, 1);
        // Opening an output for writing would already empty it, so the refusal has to come before
        // that for the table to be intact.
        EXPECT_EQ(readFile(directory.path() / "b.png"), table);
        EXPECT_EQ(readFile(directory.path() / "lab/c.png"), table);
    }
    // A pipe is no file to overwrite: the figure of what came through it.
    const auto piped = runHysgraf({"-o", "piped.png", "-"}, directory.path(), table);
    EXPECT_EQ(piped.exitStatus, 0) << piped.out << piped.err;
    // A PNG file begins with the byte 0x89 followed by the letters PNG, so they are read from
    // position 1.
    EXPECT_EQ(readFile(directory.path() / "piped.png").substr(1, 3), "PNG");
}

} // namespace
} // namespace hysgraf
