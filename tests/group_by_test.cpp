// Groups of samples: one a input, named as it was written, or one a value
// of a table's column (--group-by), named by the value.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "common/FatalError.h"
#include "input/ByteSource.h"
#include "input/InputKind.h"
#include "input/SampleTable.h"
#include "tests/SingleMethodInput.h"

namespace hysgraf {
namespace {

using test::runHysgraf;
using test::TemporaryDirectory;

// "A1 S1" for each sample: its name and its group's.
std::vector<std::string> groupedSamples(const SampleSet& samples)
{
    // The group of an entry is an index into groupNames. A group with the empty name leaves the
    // space at the end, as in "B ".
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < samples.sampleCount(); ++i) {
        const SampleEntry entry = samples.entry(i);
        rows.push_back(std::string(entry.sampleName) + " " + samples.groupNames()[entry.group]);
    }
    return rows;
}

TEST(GroupBy, TheTableKeepsAGroupAndItsNameForEachSample)
{
    // One call on the table. The name is the file's, the value's or the sample's according to the
    // kind, and may be null for SameFile.
    struct Step {
        enum { NextFile, SameFile, Select, Sample } what;
        const char* name;
    };
    struct Case {
        const char* title;
        std::vector<Step> steps;
        std::vector<std::string> samples; // name and group name
        std::vector<std::string> groupNames;
    };
    // The table starts with a group that has no name yet, and the first name given, by a file or
    // by selectGroup, becomes its own: in the third case S2 is group 0, with no unnamed group
    // before it. A later file name does not replace it, so "ignored" is in neither list. Once
    // a.csv has named the group, selecting S1 opens a second one, and a.csv stays in the list
    // without samples. A value seen before leads back to its group, so C joins A under S2.
    const Case cases[] = {
        {"inputs", {{Step::SameFile, "a.csv"}, {Step::Sample, "A"}, {Step::NextFile, "lab"}, {Step::Sample, "B"},
                       {Step::SameFile, "ignored"}, {Step::Sample, "C"}},
            {"A a.csv", "B lab", "C lab"}, {"a.csv", "lab"}},
        {"an input without samples still counts",
            {{Step::SameFile, "a"}, {Step::NextFile, "b"}, {Step::NextFile, "c"}, {Step::Sample, "C"}}, {"C c"},
            {"a", "b", "c"}},
        {"values in the order of their first appearance",
            {{Step::Select, "S2"}, {Step::Sample, "A"}, {Step::Select, "S1"}, {Step::Sample, "B"}, {Step::Select, "S2"},
                {Step::Sample, "C"}},
            {"A S2", "B S1", "C S2"}, {"S2", "S1"}},
        {"a value that selects no sample still names its group",
            {{Step::Select, "S1"}, {Step::Select, "S2"}, {Step::Sample, "A"}}, {"A S2"}, {"S1", "S2"}},
        {"values across files", {{Step::Select, "S1"}, {Step::Sample, "A"}, {Step::SameFile, {}}, {Step::Select, "S2"},
                                    {Step::Sample, "B"}, {Step::SameFile, {}}, {Step::Select, "S1"}, {Step::Sample, "C"}},
            {"A S1", "B S2", "C S1"}, {"S1", "S2"}},
        {"a named group is never taken over", {{Step::SameFile, "a.csv"}, {Step::Select, "S1"}, {Step::Sample, "A"}},
            {"A S1"}, {"a.csv", "S1"}},
        {"an empty value is a group too", {{Step::Select, "S1"}, {Step::Sample, "A"}, {Step::Select, ""},
                                              {Step::Sample, "B"}},
            {"A S1", "B "}, {"S1", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SampleTable table;
        for (const Step& step : c.steps) {
            switch (step.what) {
            case Step::NextFile: table.beginFile(GroupChange::NextGroup, step.name); break;
            // A null is passed on as an empty name, which names nothing: in "values across files"
            // S1 and S2 stay the only groups.
            case Step::SameFile: table.beginFile(GroupChange::SameGroup, step.name ? step.name : ""); break;
            case Step::Select: table.selectGroup(step.name); break;
            case Step::Sample:
                // The name waits for the next record, and only that record makes the sample; its
                // numbers do not matter to this test.
                table.nameSample(step.name);
                table.addRatioRecord(1.5f, 0.1f, 0.2f, 0.01f);
                break;
            }
        }
        const SampleSet samples = std::move(table).finish();
        EXPECT_EQ(groupedSamples(samples), c.samples);
        const std::vector<std::string> names(samples.groupNames().begin(), samples.groupNames().end());
        EXPECT_EQ(names, c.groupNames);
    }
}

TEST(GroupBy, EachValueOfTheColumnIsOneGroup)
{
    struct Case {
        const char* title;
        std::string bytes;
        const char* groupBy;
        std::vector<std::string> samples;
    };
    // The column is matched without regard to case (site finds Site) and through other names of
    // the same column: sample finds amostra, and site finds er_site_name. In the specimens table
    // a1 stands twice, with the samples A and A2; it is listed once and keeps the A of its first
    // row.
    const Case cases[] = {
        {"a spreadsheet's column, any letter case", "sample;Site;Hcr;Hc;Mrs;Ms\nA1;S1;30;10;1;5\nA2;S2;40;10;2;5\nA3;S1;35;12;1.5;5\n",
            "site", {"A1 S1", "A2 S2", "A3 S1"}},
        {"a spreadsheet's sample column by another of its names", "amostra,Hcr,Hc,Mrs,Ms\nA1,30,10,1,5\nA2,40,10,2,5\n",
            "sample", {"A1 A1", "A2 A2"}},
        {"a table of ratios", "sample,location,hcr_hc,mrs_ms\nA1,Rio,3,0.2\nA2,Lima,4,0.4\n", "location",
            {"A1 Rio", "A2 Lima"}},
        {"a MagIC specimens table, from each specimen's first record",
            "tab\tspecimens\nspecimen\tsample\thyst_bc\thyst_bcr\thyst_mr_moment\thyst_ms_moment\n"
            "a1\tA\t0.01\t0.03\t1e-6\t5e-6\nb1\tB\t0.01\t0.04\t2e-6\t5e-6\na1\tA2\t0.01\t0.03\t1e-6\t5e-6\n",
            "sample", {"a1 A", "b1 B"}},
        {"a 2.5 rmag_hysteresis table through er_site_name",
            "tab\trmag_hysteresis\ner_specimen_name\ter_site_name\thysteresis_bc\thysteresis_bcr\thysteresis_mr_moment\t"
            "hysteresis_ms_moment\na1\tS9\t0.01\t0.03\t1e-6\t5e-6\n",
            "site", {"a1 S9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SampleTable table;
        MemoryByteSource source(c.bytes);
        readSamples(source, table, {}, singleMethodMagic(), {}, {}, nullptr, c.groupBy);
        EXPECT_EQ(groupedSamples(std::move(table).finish()), c.samples);
    }
}

// A measurements table's specimens take the group of the column of their
// own table, else the one a table of parameters of the file gives them.
TEST(GroupBy, MeasurementsTablesGroupTheirSpecimens)
{
    // Nine significant digits keep the binary rounding tails of the steps out of the text, and the
    // buffer holds the longest such number, sign and exponent included.
    const auto text = [](double value) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.9g", value);
        return std::string(digits);
    };
    std::string loops = "tab\tmeasurements\nspecimen\tsite\tmethod_codes\tmeas_field_dc\ttreat_dc_field\tmagn_moment\n";
    for (const char* specimen : {"m1\tS1", "m2\tS2"}) {
        // The falling branch, 41 points from 1 down to -1. Its moment passes zero at -0.02 and
        // that of the rising branch at 0.02, so the loop is open, with a coercive field of 0.02.
        for (int i = 0; i <= 40; ++i) {
            const double b = 1.0 - i * 0.05;
            loops += std::string(specimen) + "\tLP-HYS\t" + text(b) + "\t\t" + text(1e-6 * std::tanh((b + 0.02) / 0.05)) + "\n";
        }
        for (int i = 0; i <= 40; ++i) {
            const double b = -1.0 + i * 0.05;
            loops += std::string(specimen) + "\tLP-HYS\t" + text(b) + "\t\t" + text(1e-6 * std::tanh((b - 0.02) / 0.05)) + "\n";
        }
        // The back-field curve has its field in treat_dc_field and leaves meas_field_dc empty, the
        // other way round from the loop. Its moment passes zero at i = 2.5, a field of -0.025.
        for (int i = 0; i <= 10; ++i) {
            const double b = -0.01 * i;
            loops += std::string(specimen) + "\tLP-IRM-DCD\t\t" + text(b) + "\t" + text(1e-7 * (1 - i / 2.5)) + "\n";
        }
    }
    SampleTable own;
    MemoryByteSource ownSource(loops);
    readSamples(ownSource, own, {}, singleMethodMagic(), {}, {}, nullptr, "site");
    EXPECT_EQ(groupedSamples(std::move(own).finish()), (std::vector<std::string> {"m1 S1", "m2 S2"}));

    // Without the column, from the specimens table beside it (m2 has no
    // group there: the empty one).
    std::string bare = loops;
    // Takes out the site cells, a tab, an S and a digit, three characters each. The heading has a
    // small s and is not found here; it goes in the next step, so that the cells still stand under
    // their own headings.
    for (std::size_t at = 0; (at = bare.find("\tS", at)) != std::string::npos;)
        bare.erase(at, 3);
    bare.replace(bare.find("\tsite"), 5, "");
    // The row of > ends one table of a MagIC file before the next begins. Here m1 has a site and
    // no parameters, so it only lends its group to the specimen of the loops, while x1 is a sample
    // from this table.
    bare += ">>>>>>>>>>\ntab\tspecimens\nspecimen\tsite\thyst_bc\thyst_bcr\thyst_mr_moment\thyst_ms_moment\nx1\tS7\t0.01\t0.03\t1e-6\t5e-6\n"
            "m1\tS7\t\t\t\t\n";
    SampleTable besides;
    MemoryByteSource besidesSource(bare);
    MagicChoices loopsFirst;
    loopsFirst.source = CurveSource::Loops;
    readSamples(besidesSource, besides, {}, singleMethodMagic(loopsFirst), {}, {}, nullptr, "site");
    EXPECT_EQ(groupedSamples(std::move(besides).finish()), (std::vector<std::string> {"m1 S7", "m2 ", "x1 S7"}));
}

TEST(GroupBy, AColumnThatIsNotThereIsReported)
{
    struct Case {
        std::string bytes;
        const char* message;
        Location location;
    };
    // The same missing column is reported at a different address for each kind of table, so both
    // kinds are tried.
    const Case cases[] = {
        {"sample;Hcr;Hc;Mrs;Ms\nA1;30;10;1;5\n", "Missing column site", {0x2600, 0x0007}},
        {"tab\tspecimens\nspecimen\thyst_bc\thyst_bcr\thyst_mr_moment\thyst_ms_moment\na1\t0.01\t0.03\t1e-6\t5e-6\n",
            "Missing column site", {0x2500, 0x0014}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        SampleTable table;
        MemoryByteSource source(c.bytes);
        try {
            readSamples(source, table, {}, {}, {}, {}, nullptr, "site");
            ADD_FAILURE() << "read";
        } catch (const FatalError& error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.location(), c.location);
        }
    }
}

TEST(GroupByRun, TheOptionAndWhatItDoesNotGroup)
{
    TemporaryDirectory directory;
    directory.write("g.csv", "sample;site;Hcr;Hc;Mrs;Ms\nA1;S1;30;10;1;5\nA2;S2;40;10;2;5\n");
    directory.write("a.vsm", test::readFile(test::sourceDirectory() / "examples" / "amostras.vsm"));
    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string err; // its first line
    };
    // Status 2 answers a bad command line and 1 a refused file. A file that merely cannot be
    // divided is named, and the run still ends with 0.
    const Case cases[] = {
        {{"--group-by", "site", "--csv", "g.csv"}, 0, ""},
        {{"--group-by=site", "--csv", "--add", "a.vsm", "g.csv"}, 0,
            "hysgraf: a.vsm não é uma tabela MagIC nem delimitada: --group-by não o divide, as suas amostras são um grupo só\n"},
        {{"--group-by", "", "--csv", "g.csv"}, 2, "hysgraf: o nome de coluna de --group-by está vazio (veja hysgraf --help)\n"},
        {{"--group-by", "lat", "--csv", "g.csv"}, 1, "hysgraf: arquivo g.csv recusado: Missing column lat\n"},
    };
    for (const Case& c : cases) {
        // The second argument labels the case, so a row needs at least two.
        SCOPED_TRACE(c.arguments[1]);
        const auto result = runHysgraf(c.arguments, directory.path());
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        // When err is empty, find gives npos, npos + 1 wraps to 0 and the substring is empty,
        // which matches the "" of a silent run.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), c.err);
    }
}

} // namespace
} // namespace hysgraf
