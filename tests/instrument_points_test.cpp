// What the program makes of an instrument file's header beside its curve:
// the moments per mass and per volume in the tables of parameters and
// statistics.

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ProcessRunner.h"

namespace hysgraf {
namespace {

using test::runHysgraf;
using test::sourceDirectory;
using test::TemporaryDirectory;

const std::vector<std::string> singleMethod {"--drift", "none", "--slope", "linear", "--slope-field", "70%"};

void copyFixture(const std::filesystem::path& directory, const std::string& fixture, const std::string& name)
{
    std::filesystem::copy_file(sourceDirectory() / "tests" / "fixtures" / "instruments" / fixture, directory / name);
}

std::vector<std::string> splitCells(std::string_view line, char separator)
{
    std::vector<std::string> cells;
    for (std::size_t at = 0;;) {
        const std::size_t end = line.find(separator, at);
        cells.emplace_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos)
            return cells;
        at = end + 1;
    }
}

// Each row of a table by its first cell, as a map from the column names
// to the cells. `headLines` lines precede the column names.
std::map<std::string, std::map<std::string, std::string>> tableRows(
    const std::string& text, char separator, std::size_t headLines)
{
    std::vector<std::string> lines = splitCells(text, '\n');
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    std::map<std::string, std::map<std::string, std::string>> rows;
    if (lines.size() <= headLines)
        return rows;
    const std::vector<std::string> names = splitCells(lines[headLines], separator);
    for (std::size_t i = headLines + 1; i < lines.size(); ++i) {
        const std::vector<std::string> cells = splitCells(lines[i], separator);
        EXPECT_EQ(cells.size(), names.size()) << lines[i];
        std::map<std::string, std::string>& row = rows[cells.at(0)];
        for (std::size_t k = 0; k < std::min(cells.size(), names.size()); ++k)
            row[names[k]] = cells[k];
    }
    return rows;
}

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
    copyFixture(lab, "sectioned_hybrid_si.dcd", "C.dcd");

    std::vector<std::string> arguments = singleMethod;
    arguments.insert(arguments.end(), {"--parameters", "--add", "lab"});
    const auto parameters = runHysgraf(arguments, directory.path());
    ASSERT_EQ(parameters.exitStatus, 0) << parameters.err;
    const std::string head = "tab\tspecimens\nspecimen\thyst_ms_moment\thyst_mr_moment\thyst_ms_mass\thyst_mr_mass\t"
                             "hyst_ms_volume\thyst_mr_volume\thyst_bc\t";
    EXPECT_EQ(parameters.out.substr(0, head.size()), head);

    const auto statistics = runHysgraf({"--statistics", "--add", "lab"}, directory.path());
    ASSERT_EQ(statistics.exitStatus, 0) << statistics.err;
    const auto parameterRows = tableRows(parameters.out, '\t', 1);
    const auto statisticsRows = tableRows(statistics.out, ',', 0);

    struct Case {
        const char* specimen;
        const char* column;
        double expected; // empty when 0
        bool statistics; // a column of --statistics, divided as its Am2 column
    };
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

} // namespace
} // namespace hysgraf
