// Whole runs of the program on the other input files: a table and a
// measurement file with the same numbers give the same CSV bytes and the
// same picture, the program's own CSV reads back to itself, and bad input
// ends in one report, exit 1 and no picture.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProcessRunner.h"

namespace hysgraf {
namespace {

using test::readFile;
using test::runHysgraf;
using test::sourceDirectory;
using test::TemporaryDirectory;

// Two samples as a measurement file, a MagIC specimens table, a semicolon
// CSV and a TSV with units, all with the same values (the MagIC one without
// errors, which MagIC does not keep).
constexpr const char* measurement
    = "AMO,Basalt 12,0.0153,g\r\n"
      "PAR,chi,1.2E-6,1E-7,Mr,0.21,0.01,Hcr,45.2,1.1,Hc,20.3,0.4,Mrs,0.0031,0.0001,Ms,0.0145,0.0002\r\n"
      "AMO,Gabbro 3,0.0201,g\r\n"
      "PAR,chi,0,0,Mr,0,0,Hcr,61.5,2.8,Hc,10.2,0.4,Mrs,0.0052,0.0003,Ms,0.139,0.0037\r\n";
constexpr const char* measurementWithoutErrors
    = "AMO,Basalt 12,0.0153,g\r\n"
      "PAR,chi,0,0,Mr,0,0,Hcr,45.2,0,Hc,20.3,0,Mrs,0.0031,0,Ms,0.0145,0\r\n"
      "AMO,Gabbro 3,0.0201,g\r\n"
      "PAR,chi,0,0,Mr,0,0,Hcr,61.5,0,Hc,10.2,0,Mrs,0.0052,0,Ms,0.139,0\r\n";
constexpr const char* specimens
    = "tab\tspecimens\r\n"
      "specimen\thyst_bc\thyst_bcr\thyst_mr_moment\thyst_ms_moment\r\n"
      "Basalt 12\t20.3\t\t0.0031\t0.0145\r\n"
      "Gabbro 3\t10.2\t61.5\t0.0052\t0.139\r\n"
      "Basalt 12\t\t45.2\t\t\r\n";
constexpr const char* semicolon
    = "\xEF\xBB\xBF" "Amostra;Hcr;d_Hcr;Hc;d_Hc;Mrs;d_Mrs;Ms;d_Ms\r\n"
      "Basalt 12;45,2;1,1;20,3;0,4;0,0031;0,0001;0,0145;0,0002\r\n"
      "Gabbro 3;61,5;2,8;10,2;0,4;0,0052;0,0003;0,139;0,0037\r\n";
constexpr const char* tabs
    = "sample\tBcr [mT]\tBcr_err [mT]\tBc [mT]\tBc_err [mT]\tMr [mAm²]\tMr_err [mAm²]\tMs [mAm²]\tMs_err [mAm²]\n"
      "Basalt 12\t45.2\t1.1\t20.3\t0.4\t0.0031\t0.0001\t0.0145\t0.0002\n"
      "Gabbro 3\t61.5\t2.8\t10.2\t0.4\t0.0052\t0.0003\t0.139\t0.0037\n";

struct Output {
    std::string csv;
    std::string png;
};

// --csv and -o of `bytes` under the name DATA.TXT, so that the title is
// the same for every kind.
Output run(const std::string& bytes)
{
    TemporaryDirectory directory;
    directory.write("DATA.TXT", bytes);
    const auto csv = runHysgraf({"--csv", "data.txt"}, directory.path());
    EXPECT_EQ(csv.exitStatus, 0) << csv.out;
    EXPECT_EQ(csv.err, "");
    const auto png = runHysgraf({"-o", "dia.png", "data.txt"}, directory.path());
    EXPECT_EQ(png.exitStatus, 0) << png.out;
    return {csv.out, readFile(directory.path() / "dia.png")};
}

TEST(TableRun, TablesGiveTheBytesAndPictureOfTheMeasurementFile)
{
    const Output expected = run(measurement);
    const Output expectedWithoutErrors = run(measurementWithoutErrors);
    ASSERT_FALSE(expected.png.empty());
    for (const char* table : {semicolon, tabs}) {
        const Output got = run(table);
        EXPECT_EQ(got.csv, expected.csv) << table;
        EXPECT_TRUE(got.png == expected.png) << table;
    }
    const Output magic = run(specimens);
    EXPECT_EQ(magic.csv, expectedWithoutErrors.csv);
    EXPECT_TRUE(magic.png == expectedWithoutErrors.png);
}

// What --csv writes reads back to the same lines, for every example; and
// the picture of the read-back CSV is the picture of the file.
TEST(TableRun, TheProgramsOwnCsvReadsBackToItself)
{
    for (const char* example : {"amostras.vsm", "exemplo.vsm", "perfil.vsm", "especimes.txt", "planilha.csv"}) {
        TemporaryDirectory directory;
        std::filesystem::copy_file(sourceDirectory() / "examples" / example, directory.path() / "DATA.TXT");
        const auto first = runHysgraf({"--csv", "data.txt"}, directory.path());
        ASSERT_EQ(first.exitStatus, 0) << example << first.out;
        const auto picture = runHysgraf({"-o", "first.png", "data.txt"}, directory.path());
        ASSERT_EQ(picture.exitStatus, 0) << example;

        directory.write("DATA.TXT", first.out);
        const auto second = runHysgraf({"--csv", "data.txt"}, directory.path());
        EXPECT_EQ(second.out, first.out) << example;
        EXPECT_EQ(second.err, "") << example;
        const auto again = runHysgraf({"-o", "second.png", "data.txt"}, directory.path());
        ASSERT_EQ(again.exitStatus, 0) << example;
        EXPECT_TRUE(readFile(directory.path() / "first.png") == readFile(directory.path() / "second.png")) << example;
    }
}

TEST(TableRun, LeftOutSamplesAreNamedOnStandardError)
{
    TemporaryDirectory directory;
    directory.write("T.CSV",
        "sample,hcr,hc,mrs,ms\nA1,3,,1,4\nB,3,2,1,4\nB7,NaN,2,1,4\n,3,2,,4\nC\x7F,,,,\nD,,,,\nE,,,,\n");
    const auto result = runHysgraf({"--csv", "t.csv"}, directory.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\nB,1.5,0,0.25,0\n");
    EXPECT_EQ(result.err,
        "hysgraf: 6 amostras deixadas de fora (valores incompletos): A1, B7, (linha 5), C?, D e mais 1\n");

    directory.write("ONE.CSV", "sample,hcr,hc,mrs,ms\nA1,3,,1,4\n");
    EXPECT_EQ(runHysgraf({"--csv", "one.csv"}, directory.path()).err,
        "hysgraf: 1 amostra deixada de fora (valores incompletos): A1\n");
}

TEST(TableRun, BadInputEndsInOneReportAndNoPicture)
{
    const struct {
        const char* bytes;
        const char* report;
    } cases[] = {
        {"sample;Hcr;Hc;Mrs\nA;1;2;3\n", "Missing column ms in module HYSGRAF  at address 2600:0002"},
        {"sample;Hcr;Hc;Mrs;Ms\nA;1;2;3;4\nB;1;2;3;x\n",
            "Not a number in line 3, column Ms in module HYSGRAF  at address 2600:0005"},
        {"tab\tsites\nsite\tlat\nS1\t10\n", "No hysteresis columns in module HYSGRAF  at address 2500:0010"},
    };
    for (const auto& c : cases) {
        TemporaryDirectory directory;
        directory.write("BAD.CSV", c.bytes);
        const auto result = runHysgraf({"-o", "dia.png", "bad.csv"}, directory.path());
        EXPECT_EQ(result.exitStatus, 1) << c.bytes;
        EXPECT_EQ(result.out, std::string("\r\n") + c.report + "\r\n");
        EXPECT_EQ(result.err, "");
        EXPECT_FALSE(std::filesystem::exists(directory.path() / "dia.png")) << c.bytes;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 1) << c.bytes;
    }
}

} // namespace
} // namespace hysgraf
