// Whole runs of the program on the other input files: a table and a
// measurement file with the same numbers give the same CSV bytes and the
// same picture, the program's own CSV reads back to itself, and bad input
// ends in one report, exit 1 and no picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "ProcessRunner.h"
#include "driver/LeftOutNote.h"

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
// This is the reference for the MagIC table, so every error is 0. Basalt 12 also has chi and Mr at
// 0 here, though not in the first text. The tables carry neither value and must still match, so
// the CSV and the picture may not depend on them.
constexpr const char* measurementWithoutErrors
    = "AMO,Basalt 12,0.0153,g\r\n"
      "PAR,chi,0,0,Mr,0,0,Hcr,45.2,0,Hc,20.3,0,Mrs,0.0031,0,Ms,0.0145,0\r\n"
      "AMO,Gabbro 3,0.0201,g\r\n"
      "PAR,chi,0,0,Mr,0,0,Hcr,61.5,0,Hc,10.2,0,Mrs,0.0052,0,Ms,0.139,0\r\n";
// Basalt 12 is spread over two rows: the first has no hyst_bcr, and the last brings only that,
// 45.2. The rows of one specimen must be merged, and the specimen must keep the place of its first
// row, or the CSV lines would differ from the reference.
constexpr const char* specimens
    = "tab\tspecimens\r\n"
      "specimen\thyst_bc\thyst_bcr\thyst_mr_moment\thyst_ms_moment\r\n"
      "Basalt 12\t20.3\t\t0.0031\t0.0145\r\n"
      "Gabbro 3\t10.2\t61.5\t0.0052\t0.139\r\n"
      "Basalt 12\t\t45.2\t\t\r\n";
// The literal is broken after the byte-order mark because the A of Amostra is a hexadecimal digit
// and would be taken into the \xBF escape. With semicolons between cells the comma is free to be
// the decimal mark: 45,2 has to read as 45.2.
constexpr const char* semicolon
    = "\xEF\xBB\xBF" "Amostra;Hcr;d_Hcr;Hc;d_Hc;Mrs;d_Mrs;Ms;d_Ms\r\n"
      "Basalt 12;45,2;1,1;20,3;0,4;0,0031;0,0001;0,0145;0,0002\r\n"
      "Gabbro 3;61,5;2,8;10,2;0,4;0,0052;0,0003;0,139;0,0037\r\n";
// The B names stand for the same columns as the H names, and Mr here carries the values that the
// measurement file has under Mrs, not those under its own Mr. The bracketed units must not hinder
// the match, and the lines end in a bare LF.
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
    // The file is stored as DATA.TXT and asked for as data.txt, so each run also needs the name to
    // be found whatever its case.
    const auto csv = runHysgraf({"--csv", "data.txt"}, directory.path());
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // Output does not allow. A failed run therefore still goes on to the picture.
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
    // Two empty pictures would compare equal and prove nothing.
    ASSERT_FALSE(expected.png.empty());
    for (const char* table : {semicolon, tabs}) {
        const Output got = run(table);
        EXPECT_EQ(got.csv, expected.csv) << table;
        // Compared as a bool so that a failure does not print the bytes of two PNG files.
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
        // The example takes a fixed name because its content is replaced further down. A title
        // taken from the file name then stays the same, and the two pictures can be compared byte
        // for byte.
        std::filesystem::copy_file(sourceDirectory() / "examples" / example, directory.path() / "DATA.TXT");
        const auto first = runHysgraf({"--csv", "data.txt"}, directory.path());
        ASSERT_EQ(first.exitStatus, 0) << example << first.out;
        // The first picture has to be made before DATA.TXT is overwritten, as the example is gone
        // from the directory afterwards.
        const auto picture = runHysgraf({"-o", "first.png", "data.txt"}, directory.path());
        ASSERT_EQ(picture.exitStatus, 0) << example;

        // From here data.txt is the program's own CSV, whose columns are the finished ratios and
        // their errors (hcr_hc, d_hcr_hc and so on) and not the four measured values.
        directory.write("DATA.TXT", first.out);
        const auto second = runHysgraf({"--csv", "data.txt"}, directory.path());
        EXPECT_EQ(second.out, first.out) << example;
        // The CSV holds only samples that were kept, so the second reading has nothing to leave
        // out.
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
    // Only B is complete: 3/2 gives 1.5 and 1/4 gives 0.25. The table has no error columns, so
    // both errors are 0.
    EXPECT_EQ(result.out, "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\nB,1.5,0,0.25,0\n");
    EXPECT_EQ(result.err,
        "hysgraf: amostra A1 (linha 2) deixada de fora: sem valor na coluna hc\n"
        "hysgraf: amostra B7 (linha 4) deixada de fora: sem valor na coluna hcr\n"
        "hysgraf: amostra da linha 5 deixada de fora: sem valor na coluna mrs\n"
        "hysgraf: amostra C? (linha 6) deixada de fora: sem valor na coluna hcr\n"
        "hysgraf: amostra D (linha 7) deixada de fora: sem valor na coluna hcr\n"
        "hysgraf: amostra E (linha 8) deixada de fora: sem valor na coluna hcr\n");
}

// Whatever the reason a row, specimen or curve record gives nothing, one
// line names it and says why: one small table a reason, the exact line.
TEST(TableRun, EveryReasonForLeavingOutHasItsLine)
{
    const std::string specimens = "tab\tspecimens\nspecimen\thyst_bc\thyst_bcr\thyst_mr_moment\thyst_ms_moment\n";
    const std::string measurements = "tab\tmeasurements\nspecimen\tmethod_codes\tmeas_field_dc\ttreat_dc_field\tmagn_moment\n"
                                     "s\tLP-HYS\t1\t\t1\n";
    // A value written as 0 and one that only becomes 0 in single precision have different texts:
    // 1e-50 lies below the smallest single-precision number, about 1.4e-45. An error counts by its
    // size, so d_Hc of -2 equals Hc of 2. Among the curve records the method code decides which
    // field is needed: meas_field_dc for LP-HYS, treat_dc_field for LP-BCR-BF.
    const struct {
        std::string bytes;
        const char* line;
    } cases[] = {
        {"sample;Hcr;Hc;Mrs;Ms\nA;3;;1;4\n", "amostra A (linha 2) deixada de fora: sem valor na coluna Hc"},
        {"sample;Hcr;Hc;Mrs;Ms\nA;3;2;1;-nan\n", "amostra A (linha 2) deixada de fora: sem valor na coluna Ms"},
        {"Hcr;Hc;Mrs;Ms\n3;2;;4\n", "amostra da linha 2 deixada de fora: sem valor na coluna Mrs"},
        {"sample;Hcr;Hc [mT];Mrs;Ms\nA;3;0;1;4\n", "amostra A (linha 2) deixada de fora: Hc nulo: a razão Hcr/Hc não se forma"},
        {"sample;Hcr;Hc;Mrs;Ms\nA;3;2;1;0,0\n", "amostra A (linha 2) deixada de fora: Ms nulo: a razão Mrs/Ms não se forma"},
        {"sample;Hcr;Hc;Mrs;Ms\nA;3;1e-50;1;4\n",
            "amostra A (linha 2) deixada de fora: Hc abaixo da precisão simples, lido como 0: a razão Hcr/Hc não se forma"},
        {"sample;Hcr;Hc;Mrs;Ms\nA;3;2;1;0,00001e-45\n",
            "amostra A (linha 2) deixada de fora: Ms abaixo da precisão simples, lido como 0: a razão Mrs/Ms não se forma"},
        {"sample;Hcr;Hc;d_Hc;Mrs;Ms\nA;3;2;-2;1;4\n",
            "amostra A (linha 2) deixada de fora: erro de Hc igual ao valor: a razão Hcr/Hc não se forma"},
        {"sample;Hcr;Hc;Mrs;Ms;d_Ms\nA;3;2;1;4;4\n",
            "amostra A (linha 2) deixada de fora: erro de Ms igual ao valor: a razão Mrs/Ms não se forma"},
        {specimens + "sp1\t0\t0.04\t1e-6\t4e-6\n", "amostra sp1 (linha 3) deixada de fora: Hc nulo: a razão Hcr/Hc não se forma"},
        {specimens + "sp1\t0.02\t0.04\t1e-6\t1e-46\n",
            "amostra sp1 (linha 3) deixada de fora: Ms abaixo da precisão simples, lido como 0: a razão Mrs/Ms não se forma"},
        {specimens + "sp1\t0.02\t\t1e-6\t4e-6\n", "amostra sp1 (linha 3) deixada de fora: valores incompletos"},
        {specimens + " \t0.02\t0.04\t1e-6\t4e-6\n", "amostra da linha 3 deixada de fora: sem valor na coluna specimen"},
        {"tab\trmag_hysteresis\ner_specimen_name\thysteresis_bc\n\t1\n",
            "amostra da linha 3 deixada de fora: sem valor na coluna er_specimen_name"},
        {measurements + "\tLP-HYS\t1\t\t1\n", "registro da linha 4 deixado de fora: sem valor na coluna specimen"},
        {measurements + "s\tLP-HYS\t1\t\t\n", "registro da linha 4 deixado de fora: sem valor na coluna magn_moment"},
        {measurements + "s\tLP-HYS\tNaN\t\t1\n", "registro da linha 4 deixado de fora: sem valor na coluna meas_field_dc"},
        {measurements + "s\tLP-BCR-BF\t\t\t1\n", "registro da linha 4 deixado de fora: sem valor na coluna treat_dc_field"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        TemporaryDirectory directory;
        directory.write("T.TXT", c.bytes);
        const auto result = runHysgraf({"--csv", "t.txt"}, directory.path());
        // Leaving out is not a failure, even when no sample remains.
        EXPECT_EQ(result.exitStatus, 0) << result.out;
        // Records are reported before specimens, so the first line is the one under test. Without
        // any line end, find() gives npos, npos + 1 wraps to 0, and the empty text fails the
        // comparison.
        const std::string err = c.bytes.starts_with("tab\tmeasurements")
            ? result.err.substr(0, result.err.find('\n') + 1) // the specimen s follows
            : result.err;
        EXPECT_EQ(err, std::string("hysgraf: ") + c.line + "\n");
    }
}

// Twenty lines of a kind, then one that counts the rest: a table of many bad
// rows gives a screenful, whatever its size.
TEST(TableRun, ManyLeftOutAreSummedUpAfterTheFirstTwenty)
{
    std::string table = "sample;Hcr;Hc;Mrs;Ms\n";
    std::string measurements = "tab\tmeasurements\nspecimen\tmethod_codes\tmeas_field_dc\ttreat_dc_field\tmagn_moment\n";
    for (int i = 0; i < 1234; ++i) {
        const std::string number = std::to_string(i);
        table.append("A").append(number).append(";3;;1;4\n");
        // Each turn adds two records: one without a specimen, then a complete one for b0, b1 and
        // so on that belongs to no loop. The file thus has 1234 bad records and 1234 specimens to
        // leave out.
        measurements.append("\tLP-HYS\t1\t\t1\n").append("b").append(number).append("\tLP-BCR-BF\t\t-0.01\t1\n");
    }
    TemporaryDirectory directory;
    directory.write("T.CSV", table);
    directory.write("M.TXT", measurements);
    std::string expectedTable;
    std::string expectedMeasurements;
    for (int i = 0; i < 20; ++i) {
        expectedTable += "hysgraf: amostra A" + std::to_string(i) + " (linha " + std::to_string(i + 2)
            + ") deixada de fora: sem valor na coluna Hc\n";
        // Records without a specimen are on every second line after the two header lines: 3, 5, 7
        // and so on.
        expectedMeasurements += "hysgraf: registro da linha " + std::to_string(2 * i + 3)
            + " deixado de fora: sem valor na coluna specimen\n";
    }
    // 1234 less the 20 named ones leaves 1214.
    expectedTable += "hysgraf: e mais 1 214 amostras deixadas de fora\n";
    expectedMeasurements += "hysgraf: e mais 1 214 registros deixados de fora\n";
    // Records and specimens each have their own twenty lines and their own total, with the records
    // first.
    for (int i = 0; i < 20; ++i)
        expectedMeasurements += "hysgraf: espécime b" + std::to_string(i) + " deixado de fora: sem laço de histerese\n";
    expectedMeasurements += "hysgraf: e mais 1 214 espécimes deixados de fora\n";

    const auto fromTable = runHysgraf({"--csv", "t.csv"}, directory.path());
    EXPECT_EQ(fromTable.exitStatus, 0);
    EXPECT_EQ(fromTable.err, expectedTable);
    const auto fromMeasurements = runHysgraf({"--csv", "m.txt"}, directory.path());
    EXPECT_EQ(fromMeasurements.exitStatus, 0);
    EXPECT_EQ(fromMeasurements.err, expectedMeasurements);
}

// The counts are grouped by threes, and one left over is singular.
TEST(LeftOutNote, TheRestIsCountedInOneLine)
{
    InputNotes notes;
    for (int i = 0; i < 1000000; ++i)
        notes.leaveOut("s", 2, SampleProblem::HcZero);
    const std::string lines = leftOutNote(notes);
    // Twenty named samples and the line with the total.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 21);
    EXPECT_TRUE(lines.ends_with("\nhysgraf: e mais 999 980 amostras deixadas de fora\n")) << lines;

    MagicMeasurementsResult result;
    // One more than the twenty that are named, so each total is exactly 1 and needs the singular.
    for (int i = 0; i < 21; ++i) {
        result.leaveOut("x", ReductionProblem::NoLoop);
        result.leaveOutRecord(7, "magn_moment");
    }
    const std::string specimens = leftOutSpecimensNote(result);
    // The total of the records comes directly before the first specimen.
    EXPECT_NE(specimens.find("hysgraf: e mais 1 registro deixado de fora\nhysgraf: espécime x"), std::string::npos);
    EXPECT_TRUE(specimens.ends_with("\nhysgraf: e mais 1 espécime deixado de fora\n")) << specimens;
    // With nothing left out there is no text at all, not a total of 0.
    EXPECT_EQ(leftOutNote(InputNotes {}), "");
    EXPECT_EQ(leftOutSpecimensNote(MagicMeasurementsResult {}), "");
}

TEST(TableRun, BadInputEndsInOneReportAndNoPicture)
{
    // A cell that is no number, such as x, refuses the whole file although the row before it is
    // good, whereas an empty cell or NaN costs only its own row.
    const struct {
        const char* bytes;
        const char* report;
    } cases[] = {
        {"sample;Hcr;Hc;Mrs\nA;1;2;3\n", "Missing column ms in module HYSGRAF  at address 2600:0002"},
        {"sample;Hcr;Hc;Mrs;Ms\nA;1;2;3;4\nB;1;2;3;x\n",
            "Not a number in line 3, column Ms in module HYSGRAF  at address 2600:0005"},
        {"tab\tsites\nsite\tlat\nS1\t10\n", "No hysteresis columns in module HYSGRAF  at address 2500:0010"},
        {"tab\tmeasurements\nspecimen\tmethod_codes\tmagn_moment\nA\tLP-X\t1\n",
            "No hysteresis loop (curves found: LP-X) in module HYSGRAF  at address 2700:0007"},
    };
    for (const auto& c : cases) {
        TemporaryDirectory directory;
        directory.write("BAD.CSV", c.bytes);
        const auto result = runHysgraf({"-o", "dia.png", "bad.csv"}, directory.path());
        EXPECT_EQ(result.exitStatus, 1) << c.bytes;
        // The full report goes to standard output, between CR LF pairs.
        EXPECT_EQ(result.out, std::string("\r\n") + c.report + "\r\n");
        // The file as typed, and the report's message, in a line of its own.
        const std::string message(c.report, std::string_view(c.report).find(" in module"));
        // The message is the report cut before " in module", for example "Missing column ms".
        EXPECT_EQ(result.err, "hysgraf: arquivo bad.csv recusado: " + message + "\n");
        EXPECT_FALSE(std::filesystem::exists(directory.path() / "dia.png")) << c.bytes;
        // The one entry is BAD.CSV itself, so a refused file leaves no partial or temporary output
        // under another name either.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 1) << c.bytes;
    }
}

} // namespace
} // namespace hysgraf
