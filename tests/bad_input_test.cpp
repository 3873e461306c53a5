// Every way a file or a name can fail, as a user meets it: one numbered
// report on standard output and nothing else, exit status 1, and no output
// file left behind, however far the run got.

#include <gtest/gtest.h>

#include <filesystem>

#include "ProcessRunner.h"

namespace hysgraf {
namespace {

using test::runHysgraf;
using test::TemporaryDirectory;

// Ends with a comma inside the record, so a case either carries on the same line with its own
// names and numbers or breaks off there, in the middle of a record.
constexpr const char* parPrefix = "PAR,chi,1.2E-6,1E-7,Mr,0.21,0.01,";

// One row of the table: the input of a run and the exact text it must give. badInputs() sets the
// fields by position, so a field added or moved here shifts its rows.
struct BadInput {
    const char* what;
    std::string argument;    // the name handed to the program
    std::string fileName;    // written into the directory unless empty
    std::string bytes;
    const char* reportLine;  // without the framing CR LF
    // Left out by rows whose run must write nothing to standard error; the comparison is exact, so
    // empty here means silence, not that the text goes unchecked.
    std::string err = "";    // the line that names a refused table
};

// A MagIC specimens table whose header has more cells than a record may.
std::string wideHeader()
{
    std::string bytes = "tab\tspecimens\nspecimen\thyst_bc\thyst_bcr\thyst_mr_moment\thyst_ms_moment";
    // The names c0 to c16499 all differ, so the length of the line is the one thing to refuse and
    // no duplicate column comes into it.
    for (int i = 0; i < 16500; ++i)
        bytes += "\tc" + std::to_string(i);
    return bytes + "\nsp1\t0.02\t0.04\t1e-6\t5e-6\n";
}

std::vector<BadInput> badInputs()
{
    // A complete first record, so that the rows which start with it fail in what follows and not
    // in the name.
    const std::string sample = "AMO,Basalt 12,0.0153,g\r\n";
    // The argument cut with the file CUT.VSM relies on the name being found in capitals with its
    // extension. Some values sit between two limits: 1E39 is a valid double but above the single
    // maximum of about 3.4E38, while 1D309 exceeds the double's 1.8E308 too. In the ratio row 1E30
    // / 1E-10 gives 1E40, whereas 3.2E38 / 1 still fits and overflows only when head room is
    // added. Literals with a NUL inside need their length given, since a std::string built from
    // the bare literal would end at the NUL.
    return {
        {"no such file", "dados", "", "", "File not found in module HYSGRAF  at address 2400:0021"},
        {"no such directory", "lab/dados", "", "", "Path not found in module HYSGRAF  at address 2400:0011"},
        {"a directory named as the file", "pasta.vsm", "pasta.vsm/x", "", "Path/File access error in module HYSGRAF  at address 2400:0022"},
        {"a refused character", "a<b", "", "", "Bad file name in module HYSGRAF  at address 2400:0001"},
        {"two points in a component", "a.b.vsm", "a.b.vsm", "", "Bad file name in module HYSGRAF  at address 2400:0002"},
        {"a drive letter", "a:dados", "", "", "Device unavailable in module HYSGRAF  at address 2400:0003"},
        {"a name cut short", "cut", "CUT.VSM", "AMO,", "Input past end of file in module HYSGRAF  at address 2000:0001"},
        {"a PAR record cut short", "cut", "CUT.VSM", sample + parPrefix + "Hcr,45.2,1.1\r\n",
            "Input past end of file in module HYSGRAF  at address 2000:0001"},
        {"a value cut short", "cut", "CUT.VSM", sample + parPrefix + "Hcr,", "Input past end of file in module HYSGRAF  at address 2000:0002"},
        {"a last line of one word without line end", "cut", "CUT.VSM", sample + "Fim",
            "Input past end of file in module HYSGRAF  at address 2000:0003"},
        {"blanks after the last line end", "cut", "CUT.VSM", sample + "   ", "Input past end of file in module HYSGRAF  at address 2000:0001"},
        {"a value beyond the single range", "big", "BIG.VSM", sample + parPrefix + "Hcr,1E39,1\r\n",
            "Overflow in module HYSGRAF  at address 2100:0002"},
        {"a value beyond the double range", "big", "BIG.VSM", sample + parPrefix + "Hcr,1D309,1\r\n",
            "Overflow in module HYSGRAF  at address 2100:0001"},
        {"hexadecimal digits beyond 32 bits", "big", "BIG.VSM", "AMO,x,&H100000000,g\r\n",
            "Overflow in module HYSGRAF  at address 2100:0003"},
        {"a fraction with a % suffix", "type", "TYPE.VSM", "AMO,x,3.5%,g\r\n", "Type mismatch in module HYSGRAF  at address 2100:0005"},
        {"a large number with a % suffix", "type", "TYPE.VSM", "AMO,x,40000%,g\r\n", "Type mismatch in module HYSGRAF  at address 2100:0005"},
        {"a large hexadecimal number with a % suffix", "type", "TYPE.VSM", "AMO,x,&H12345%,g\r\n",
            "Type mismatch in module HYSGRAF  at address 2100:0004"},
        {"a fraction with an & suffix", "type", "TYPE.VSM", "AMO,x,1.5&,g\r\n", "Type mismatch in module HYSGRAF  at address 2100:0006"},
        {"a quoted name too long", "long", "LONG.VSM", "AMO,\"" + std::string(40000, 'n') + "\",1,g\r\n",
            "Out of string space in module HYSGRAF  at address 2000:0010"},
        {"an unquoted name too long", "long", "LONG.VSM", "AMO," + std::string(40000, 'n') + ",1,g\r\n",
            "Out of string space in module HYSGRAF  at address 2000:0011"},
        {"a ratio beyond the single range", "ratio", "RATIO.VSM", sample + parPrefix + "Hcr,1E30,0,Hc,1E-10,0,Mrs,1,0,Ms,2,0\r\n",
            "Overflow in module HYSGRAF  at address 2300:0001"},
        {"head room beyond the single range", "ratio", "RATIO.VSM", sample + parPrefix + "Hcr,2,0,Hc,1,0,Mrs,3.2E38,0,Ms,1,0\r\n",
            "Overflow in module HYSGRAF  at address 2300:000D"},
        {"a coordinate beyond the screen's arithmetic while drawing", "draw", "DRAW.VSM",
            sample + parPrefix + "Hcr,-1E30,0,Hc,1,0,Mrs,1,0,Ms,2,0\r\n", "Overflow in module HYSGRAF  at address 5000:0010"},
        // The tables' reports say what is wrong with the table.
        {"a MagIC header of 16 505 columns", "wide.txt", "wide.txt", wideHeader(),
            "Line too long in line 2 in module HYSGRAF  at address 2500:00F2",
            "hysgraf: arquivo wide.txt recusado: Line too long in line 2\n"},
        {"a NUL in a MagIC first line", "nul.txt", "nul.txt",
            std::string("tab\tspecimens\0\nspecimen\thyst_bc\nsp1\t1\n", 38),
            "Not a text file in line 1 in module HYSGRAF  at address 2500:00F0",
            "hysgraf: arquivo nul.txt recusado: Not a text file in line 1\n"},
        {"a NUL in a spreadsheet's header", "nul.csv", "nul.csv", std::string("sample;Hc\0r;Hc;Mrs;Ms\nA;1;2;3;4\n", 32),
            "Not a text file in line 1 in module HYSGRAF  at address 2600:00F0",
            "hysgraf: arquivo nul.csv recusado: Not a text file in line 1\n"},
        {"a duplicated MagIC column", "dup.txt", "dup.txt",
            "tab\tspecimens\nspecimen\thyst_bc\thyst_bcr\thyst_bc\thyst_mr_moment\thyst_ms_moment\nsp1\t1\t2\t3\t4\t5\n",
            "Duplicate column hyst_bc in module HYSGRAF  at address 2500:0002",
            "hysgraf: arquivo dup.txt recusado: Duplicate column hyst_bc\n"},
        {"binary garbage", "lixo", "LIXO.VSM", std::string("\x7f" "ELF\x02\x01\x01\0\0\0,\x03\0>\0\x01\0\0\0\r\n\x90\x90", 24) + "PAR",
            "Input past end of file in module HYSGRAF  at address 2000:0003"},
    };
}

TEST(BadInput, EachFailureIsOneReportAndLeavesNoOutputFile)
{
    for (const BadInput& bad : badInputs()) {
        SCOPED_TRACE(bad.what);
        TemporaryDirectory directory;
        if (!bad.fileName.empty())
            directory.write(bad.fileName, bad.bytes);
        // Entries are counted before the run, because the rows with an input file start at one and
        // the others at none.
        const auto before = std::distance(std::filesystem::directory_iterator(directory.path()), {});

        const auto result = runHysgraf({"-o", "dia.png", bad.argument}, directory.path());
        // The whole of standard output is compared, so a second report or a stray line fails as
        // much as a wrong address.
        EXPECT_EQ(result.out, std::string("\r\n") + bad.reportLine + "\r\n");
        EXPECT_EQ(result.err, bad.err);
        EXPECT_EQ(result.exitStatus, 1);
        // An equal count covers a half-written output under whatever name, not just dia.png.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), before)
            << "a file was left in the directory";
    }
}

// The failure must come before the output file is touched, or leave its old content in place;
// comparing the bytes and not mere existence tells an emptied file from an untouched one.
TEST(BadInput, AFailedRunLeavesAnEarlierOutputFileAsItWas)
{
    TemporaryDirectory directory;
    directory.write("CUT.VSM", "AMO,");
    const auto earlier = directory.write("dia.png", "an earlier diagram");
    const auto result = runHysgraf({"-o", "dia.png", "cut"}, directory.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(test::readFile(earlier), "an earlier diagram");
}

TEST(BadInput, AnOutputFileThatCannotBeWrittenIsReported)
{
    TemporaryDirectory directory;
    // The empty input file is read without a report, so the one report expected here belongs to
    // the directory nowhere, which does not exist.
    directory.write("DADOS.VSM", "");
    const auto result = runHysgraf({"-o", "nowhere/dia.png", "dados"}, directory.path());
    EXPECT_EQ(result.out, "\r\nPath not found in module HYSGRAF  at address 1200:0004\r\n");
    EXPECT_EQ(result.exitStatus, 1);
}

} // namespace
} // namespace hysgraf
