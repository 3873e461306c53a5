// What the program makes of an instrument file's header beside its curve:
// the moments per mass and per volume in the tables of parameters and
// statistics, and the temperature as the condition of a point.

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ProcessRunner.h"

namespace hysgraf {
namespace {

using test::readFile;
using test::runHysgraf;
using test::sourceDirectory;
using test::TemporaryDirectory;

// These options fix how a loop is reduced, so the expected rows and parameters below can be plain
// numbers. The runs that give --statistics or read back a finished table go without them.
const std::vector<std::string> singleMethod {"--drift", "none", "--slope", "linear", "--slope-field", "70%"};

// Puts a fixture into a run's directory under another name. The program names a specimen by its
// file's stem, so K7.hys and K7.dcd become the loop and the backfield curve of specimen K7. The
// directory has to exist already, and a name that is already taken there makes copy_file throw.
void copyFixture(const std::filesystem::path& directory, const std::string& fixture, const std::string& name)
{
    std::filesystem::copy_file(sourceDirectory() / "tests" / "fixtures" / "instruments" / fixture, directory / name);
}

// Cuts at each separator and keeps empty cells, so that a cell's index stays the index of its
// column: "a,,b" gives "a", "" and "b". An empty line gives one empty cell, and the result is
// therefore never empty. Quotes have no meaning here.
std::vector<std::string> splitCells(std::string_view line, char separator)
{
    std::vector<std::string> cells;
    for (std::size_t at = 0;;) {
        const std::size_t end = line.find(separator, at);
        cells.emplace_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos)
            return cells;
        // After a separator at the very end, `at` equals the line's length. The next find then
        // gives npos and substr an empty string, which becomes the last, empty cell.
        at = end + 1;
    }
}

// Each row of a table by its first cell, as a map from the column names
// to the cells. `headLines` lines precede the column names.
std::map<std::string, std::map<std::string, std::string>> tableRows(
    const std::string& text, char separator, std::size_t headLines)
{
    std::vector<std::string> lines = splitCells(text, '\n');
    // Text that ends in a newline splits into one empty piece too many, which would otherwise be
    // taken for a row with a single cell.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    std::map<std::string, std::map<std::string, std::string>> rows;
    // Without a line of column names there is nothing to index. The empty map makes the caller's
    // check for the specimen fail, where lines[headLines] would read past the end.
    if (lines.size() <= headLines)
        return rows;
    const std::vector<std::string> names = splitCells(lines[headLines], separator);
    for (std::size_t i = headLines + 1; i < lines.size(); ++i) {
        const std::vector<std::string> cells = splitCells(lines[i], separator);
        // A row of another length than the heads is a failure of its own, but reading goes on; the
        // smaller of the two sizes then bounds the loop below.
        EXPECT_EQ(cells.size(), names.size()) << lines[i];
        // Rows that share their first cell fall together here, the later cells replacing the
        // earlier ones, so this suits tables with one row a specimen.
        std::map<std::string, std::string>& row = rows[cells.at(0)];
        for (std::size_t k = 0; k < std::min(cells.size(), names.size()); ++k)
            row[names[k]] = cells[k];
    }
    return rows;
}

// Reads the whole cell as a number with a decimal point, whatever the locale. Reaching the end of
// the cell is part of the check: "0.4x" parses as 0.4 but still fails. An empty cell fails as well
// and returns 0, so callers compare cells that should be empty as strings.
double number(const std::string& cell)
{
    double value = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    EXPECT_TRUE(error == std::errc() && end == cell.data() + cell.size()) << "not a number: '" << cell << "'";
    return value;
}

// K7 (Hybrid SI) gives its mass, 25 mg; C (cgs) its volume, 12.5e-3 cm3.
// Under the single method both have Ms 1e-5 Am2 and Mrs 3.333333e-6 Am2.
TEST(InstrumentPoints, MomentsPerMassAndPerVolumeFromTheHeader)
{
    TemporaryDirectory directory;
    const std::filesystem::path lab = directory.path() / "lab";
    std::filesystem::create_directory(lab);
    copyFixture(lab, "sectioned_hybrid_si.hys", "K7.hys");
    copyFixture(lab, "sectioned_hybrid_si.dcd", "K7.dcd");
    copyFixture(lab, "sectioned_cgs_initial.hys", "C.hys");
    // The same backfield file serves both specimens: its curve belongs to the common set of test
    // curves, though C's loop is written in cgs units and this file is not.
    copyFixture(lab, "sectioned_hybrid_si.dcd", "C.dcd");

    std::vector<std::string> arguments = singleMethod;
    arguments.insert(arguments.end(), {"--parameters", "--add", "lab"});
    const auto parameters = runHysgraf(arguments, directory.path());
    ASSERT_EQ(parameters.exitStatus, 0) << parameters.err;
    // The columns per mass and per volume both appear because the table holds a specimen of each
    // sort. They stand right after the moments and before hyst_bc, and comparing the start of the
    // output fixes that order.
    const std::string head = "tab\tspecimens\nspecimen\thyst_ms_moment\thyst_mr_moment\thyst_ms_mass\thyst_mr_mass\t"
                             "hyst_ms_volume\thyst_mr_volume\thyst_bc\t";
    EXPECT_EQ(parameters.out.substr(0, head.size()), head);

    // This run leaves out singleMethod, so its moments are not held against fixed values. The
    // cases marked as statistics compare a cell with the moment in the same row instead.
    const auto statistics = runHysgraf({"--statistics", "--add", "lab"}, directory.path());
    ASSERT_EQ(statistics.exitStatus, 0) << statistics.err;
    // The parameters begin with a line that names the table, ahead of the column names; the
    // statistics start with the column names at once.
    const auto parameterRows = tableRows(parameters.out, '\t', 1);
    const auto statisticsRows = tableRows(statistics.out, ',', 0);

    struct Case {
        const char* specimen;
        const char* column;
        // For the parameters this is the value itself, but for the statistics it is the size that
        // divides the moment, in kg or m3.
        double expected; // empty when 0
        bool statistics; // a column of --statistics, divided as its Am2 column
    };
    // Sizes are in SI units: 25 mg is 25e-6 kg and 12.5e-3 cm3 is 12.5e-9 m3. Ms thus comes to
    // 1e-5 / 25e-6 = 0.4 Am2/kg for K7 and 1e-5 / 12.5e-9 = 800 A/m for C. The zeros ask for the
    // quantity that the specimen's header cannot give.
    const Case cases[] = {
        {"K7", "hyst_ms_mass", 1e-5 / 25e-6, false},
        {"K7", "hyst_mr_mass", 3.333333e-6 / 25e-6, false},
        {"K7", "hyst_ms_volume", 0, false},
        {"C", "hyst_ms_volume", 1e-5 / 12.5e-9, false},
        {"C", "hyst_mr_volume", 3.333333e-6 / 12.5e-9, false},
        {"C", "hyst_mr_mass", 0, false},
        {"K7", "ms_Am2_per_kg", 25e-6, true},
        {"K7", "d_mrs_Am2_per_kg", 25e-6, true},
        {"K7", "ms_A_per_m", 0, true},
        {"C", "mrs_A_per_m", 12.5e-9, true},
        {"C", "d_ms_A_per_m", 12.5e-9, true},
        {"C", "ms_Am2_per_kg", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.specimen) + " " + c.column);
        const auto& rows = c.statistics ? statisticsRows : parameterRows;
        ASSERT_TRUE(rows.count(c.specimen));
        const std::map<std::string, std::string>& row = rows.at(c.specimen);
        ASSERT_TRUE(row.count(c.column));
        const std::string& cell = row.at(c.column);
        if (c.expected == 0) {
            // The column exists because of the other specimen, and the cell has to be blank: a
            // written 0 would claim a measured value.
            EXPECT_EQ(cell, "");
            continue;
        }
        if (!c.statistics) {
            EXPECT_NEAR(number(cell), c.expected, 1e-12 * c.expected);
            continue;
        }
        // ms_Am2_per_kg and ms_A_per_m are ms_Am2 over the size.
        const std::string momentColumn = std::string(c.column).substr(0, std::string(c.column).find("_A")) + "_Am2";
        EXPECT_NEAR(number(cell), number(row.at(momentColumn)) / c.expected, 1e-12 * number(cell));
    }

    // A header without mass or volume adds no columns.
    TemporaryDirectory plain;
    copyFixture(plain.path(), "flat_si.hys", "F.hys");
    const auto none = runHysgraf({"--statistics", "F.hys"}, plain.path());
    ASSERT_EQ(none.exitStatus, 0) << none.err;
    EXPECT_EQ(none.out.find("per_kg"), std::string::npos);
    EXPECT_EQ(none.out.find("A_per_m"), std::string::npos);
}

// A loop file of K7's curves whose header gives the temperature, with its
// backfield file beside it, in `directory` as NAME.hys and NAME.dcd.
void writeSpecimenAt(const std::filesystem::path& directory, const std::string& name, const char* temperature,
    const char* scale = "Kelvin")
{
    std::filesystem::create_directories(directory);
    const std::filesystem::path fixtures = sourceDirectory() / "tests" / "fixtures" / "instruments";
    std::string loop = readFile(fixtures / "sectioned_hybrid_si.hys");
    // Replaces the first occurrence of a header line. If the fixture no longer holds that exact
    // text, blanks included, find gives npos and replace throws, so a test cannot go on with an
    // unchanged header.
    const auto replace = [&](const std::string& line, const std::string& by) {
        loop.replace(loop.find(line), line.size(), by);
    };
    // A null temperature leaves the N/A of the fixture standing, which is the case of a file
    // without a temperature.
    if (temperature)
        replace("Temperature (measured)          N/A", std::string("Temperature (measured)          ") + temperature);
    replace("Temperature in                  Kelvin", std::string("Temperature in                  ") + scale);
    // Binary mode keeps the line ends as they were read. The stream is a temporary, closed at the
    // end of this statement, so the file is complete before any program reads it.
    std::ofstream(directory / (name + ".hys"), std::ios::binary) << loop;
    std::filesystem::copy_file(fixtures / "sectioned_hybrid_si.dcd", directory / (name + ".dcd"));
}

TEST(InstrumentPoints, ASpecimenAtSeveralTemperaturesGivesAPointForEach)
{
    struct File {
        const char* path; // under the run's directory, without .hys
        const char* temperature; // as the header writes it; nullptr: N/A
        const char* scale = "Kelvin";
    };
    struct Case {
        const char* name;
        std::vector<File> files;
        std::vector<std::string> options; // before the --add of each file's directory
        std::string names;                // the first column of --csv, one a line
        std::string err;
    };
    // What follows the name in each row of --csv. All files hold the same curves, so it never
    // changes: Hcr/Hc is 0.15 / 0.1 = 1.5 and Mrs/Ms is a third. Only the names and the choice of
    // points depend on the temperature.
    const std::string row = ",1.5,0.5,0.3333333,0\n";
    // Names get a temperature only where one specimen has several that differ in whole kelvin: 10
    // and 10.4 both round to 10, so those files count as a repeated specimen. 26.85 Celsius is 300
    // K. For 280 K the points lie 270 K and 20 K away, so 300 K is taken with a note, while 10,5
    // is within 1 K of 10. A selected point keeps the name it had among all files, hence "X 300 K"
    // alone.
    const Case cases[] = {
        {"two temperatures", {{"a/X", "+10.00000E+00"}, {"b/X", "+3.000000E+02"}}, {}, "X 10 K\nX 300 K\n", ""},
        {"one whole kelvin", {{"a/X", "+10.00000E+00"}, {"b/X", "+10.40000E+00"}}, {}, "X\nX\n",
            "hysgraf: espécime X em a/X.hys e em b/X.hys\n"},
        {"one temperature a specimen", {{"a/X", "+10.00000E+00"}, {"b/Y", "+3.000000E+02"}}, {}, "X\nY\n", ""},
        {"Celsius", {{"a/X", "+10.00000E+00"}, {"b/X", "+26.85000E+00", "Celsius"}}, {}, "X 10 K\nX 300 K\n", ""},
        {"the nearest", {{"a/X", "+10.00000E+00"}, {"b/X", "+3.000000E+02"}}, {"--temperature", "280"}, "X 300 K\n",
            "hysgraf: nenhum ponto medido a 1 K de 280 K; tomados os de 300 K, a temperatura mais próxima\n"},
        {"within 1 K", {{"a/X", "+10.00000E+00"}, {"b/X", "+3.000000E+02"}}, {"--temperature", "10,5"}, "X 10 K\n", ""},
        {"without a temperature", {{"a/X", "+10.00000E+00"}, {"b/Y", nullptr}}, {"--temperature", "10"}, "X\n",
            "hysgraf: b/Y.hys: 1 ponto sem temperatura deixado de fora (--temperature)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        std::vector<std::string> arguments = singleMethod;
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("--csv");
        for (const File& file : c.files) {
            const std::filesystem::path path = directory.path() / file.path;
            // The path "a/X" splits into the directory a and the specimen X. Equal last parts in
            // different directories are what make two files measurements of one specimen.
            writeSpecimenAt(path.parent_path(), path.filename().string(), file.temperature, file.scale);
            arguments.insert(arguments.end(), {"--add", path.parent_path().filename().string()});
        }
        const auto result = runHysgraf(arguments, directory.path());
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        std::string names;
        // Starts after the line of heads. The names are gathered in the order of the output, so
        // the comparison after the loop also checks the order and number of points.
        for (std::size_t at = result.out.find('\n') + 1; at < result.out.size();) {
            const std::size_t end = result.out.find('\n', at);
            const std::string line = result.out.substr(at, end - at);
            names += line.substr(0, line.find(',')) + '\n';
            EXPECT_EQ(line.substr(line.find(',')) + '\n', row) << line;
            at = end + 1;
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(result.err, c.err);
    }

    // Files named one by one, and a file on standard input, which is not
    // asked before it is read: its point keeps its plain name.
    {
        TemporaryDirectory named;
        writeSpecimenAt(named.path() / "a", "X", "+10.00000E+00");
        writeSpecimenAt(named.path() / "b", "X", "+3.000000E+02");
        std::vector<std::string> arguments = singleMethod;
        arguments.insert(arguments.end(), {"--csv", "--add", "a/X.hys", "--add", "b/X.hys"});
        const auto files = runHysgraf(arguments, named.path());
        EXPECT_EQ(files.out, "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\nX 10 K" + row + "X 300 K" + row) << files.err;

        // Standard input's specimen is "-" (no remanence file beside it).
        arguments = singleMethod;
        // The loop on standard input has no backfield curve and gives no point, so the one row
        // expected comes from b/X.hys. Its name carries no temperature here, unlike in the run
        // before.
        arguments.insert(arguments.end(), {"--csv", "--temperature", "300", "--add", "-", "--add", "b/X.hys"});
        const auto piped = runHysgraf(arguments, named.path(), readFile(named.path() / "a" / "X.hys"));
        EXPECT_EQ(piped.out, "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\nX" + row) << piped.err;
    }

    // The parameters give the specimen and its temperature apart, so that
    // they read back to the same points.
    TemporaryDirectory directory;
    writeSpecimenAt(directory.path() / "a", "X", "+10.00000E+00");
    writeSpecimenAt(directory.path() / "b", "X", "+3.000000E+02");
    std::vector<std::string> arguments = singleMethod;
    arguments.insert(arguments.end(), {"--parameters", "--add", "a", "--add", "b"});
    const auto parameters = runHysgraf(arguments, directory.path());
    ASSERT_EQ(parameters.exitStatus, 0) << parameters.err;
    directory.write("p.txt", parameters.out);
    // The table holds reduced values, so reading it back needs no options of reduction. The two
    // temperatures have to come from its own column for the names "X 10 K" and "X 300 K" to
    // return.
    const auto back = runHysgraf({"--csv", "p.txt"}, directory.path());
    // A MagIC table keeps no uncertainties.
    EXPECT_EQ(back.out, "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\nX 10 K,1.5,0,0.3333333,0\nX 300 K,1.5,0,0.3333333,0\n")
        << back.err;
    const std::string columns = "specimen\tmeas_temp\thyst_ms_moment\t";
    EXPECT_NE(parameters.out.find(columns), std::string::npos) << parameters.out;
    // The newline before and the tab after tie the match to whole cells at the start of a row, so
    // a temperature of 100 could not pass for 10.
    EXPECT_NE(parameters.out.find("\nX\t10\t"), std::string::npos);
    EXPECT_NE(parameters.out.find("\nX\t300\t"), std::string::npos);
}

// A remanence file of both curves: the backfield segments give Hcr as the
// backfield file alone does, the IRM acquisition is named as not used.
TEST(InstrumentPoints, ARemanenceFileOfBothCurvesGivesHcrFromItsBackfield)
{
    const std::filesystem::path fixtures = sourceDirectory() / "tests" / "fixtures" / "instruments";
    const std::string both = readFile(fixtures / "irm_and_dcd.rem");
    const std::string irm = "+0.000000E+00,+0.000000E+00\r\n+1.000000E-01,+6.000000E-07\r\n+2.000000E-01,+1.200000E-06\r\n"
                            "+3.000000E-01,+1.500000E-06\r\n";
    // The moment goes from 5e-7 at -0.1 T to -5e-7 at -0.2 T and so crosses zero halfway, at 0.15
    // T. With Hc of 0.1 T that is the 1.5 in the rows below.
    const std::string dcd = "+0.000000E+00,+1.500000E-06\r\n-1.000000E-01,+5.000000E-07\r\n-2.000000E-01,-5.000000E-07\r\n"
                            "-3.000000E-01,-1.500000E-06\r\n";
    // Makes sure that the fixture holds exactly these two blocks with a blank line between them,
    // since withData relies on finding them.
    ASSERT_NE(both.find(irm + "\r\n" + dcd), std::string::npos);
    const auto withData = [&](const std::string& data) {
        std::string text = both;
        // Only the data change and the header stays as it was. The 2 counts the "\r\n" of the
        // blank line between the blocks.
        text.replace(text.find(irm + "\r\n" + dcd), irm.size() + 2 + dcd.size(), data);
        return text;
    };
    struct Case {
        const char* name;
        std::string remanence;
        std::string row; // of --csv
        std::string err;
    };
    const std::string used = "hysgraf: arquivo K7.rem: a curva de aquisição de IRM (4 pontos) fica à parte, não usada; "
                             "o Hcr vem da curva de campo reverso\n";
    // The order of the curves must not matter, nor the blank line between them. With the IRM curve
    // alone there is no Hcr to be had, so the specimen drops out and both the file and the
    // specimen are reported.
    const Case cases[] = {
        {"IRM first", both, "K7,1.5,0.5,0.3333333,0\n", used},
        {"DCD first", withData(dcd + "\r\n" + irm), "K7,1.5,0.5,0.3333333,0\n", used},
        {"no blank line: by the segment table", withData(irm + dcd), "K7,1.5,0.5,0.3333333,0\n", used},
        {"IRM only", withData(irm), "",
            "hysgraf: arquivo K7.rem não usado: tem uma curva de aquisição de IRM, não uma curva de campo reverso; "
            "o espécime K7 fica sem Hcr\nhysgraf: espécime K7 deixado de fora: sem curva de campo reverso\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        copyFixture(directory.path(), "sectioned_hybrid_si.hys", "K7.hys");
        // No K7.dcd is put beside the loop, so an Hcr can come from this file only.
        directory.write("K7.rem", c.remanence);
        std::vector<std::string> arguments = singleMethod;
        arguments.insert(arguments.end(), {"--csv", "K7.hys"});
        const auto result = runHysgraf(arguments, directory.path());
        // A specimen left out is no error: even the case without a point ends with status 0 and
        // prints the line of heads.
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\n" + c.row);
        EXPECT_EQ(result.err, c.err);
    }
}

} // namespace
} // namespace hysgraf
