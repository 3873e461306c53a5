// A MagIC measurements table read and reduced into the sample table: which
// records are curves, which specimens enter and in what order, what is left
// out and why, the reports for bad tables, and the specimens table that
// --parameters writes from the same reduction.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "common/FatalError.h"
#include "input/ByteSource.h"
#include "input/InputKind.h"
#include "input/MagicText.h"
#include "input/MagicMeasurements.h"
#include "output/SpecimenParameters.h"
#include "tests/SingleMethodInput.h"

namespace hysgraf {
namespace {

std::string shortest(double value)
{
    char digits[32];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// A piecewise-linear loop (as in the reduction test) of Hc `hc`, with Ms 1
// and a slope of 0.5, from 1 T to -1 T and back in 0.1 T steps, after an
// initial curve from 0; and a backfield curve crossing 0 at `hcr`.
std::vector<MeasuredPoint> loopOf(double hc)
{
    std::vector<MeasuredPoint> points;
    const auto ramp = [](double x) { return std::fmax(-1.0, std::fmin(1.0, x)); };
    const auto upper = [&](double b) { return ramp((b + hc) / 0.3) + 0.5 * b; };
    for (int k = 0; k <= 10; ++k)
        points.push_back({k / 10.0, k / 10.0 * upper(k / 10.0)});
    for (int k = 9; k >= -10; --k)
        points.push_back({k / 10.0, upper(k / 10.0)});
    for (int k = -9; k <= 10; ++k)
        points.push_back({k / 10.0, ramp((k / 10.0 - hc) / 0.3) + 0.5 * k / 10.0});
    return points;
}

std::vector<MeasuredPoint> backfieldOf(double hcr)
{
    std::vector<MeasuredPoint> points;
    for (int k = 0; k <= 5; ++k)
        points.push_back({-k / 10.0, hcr - k / 10.0});
    return points;
}

struct Row {
    std::string specimen;
    std::string codes;
    MeasuredPoint point;
    std::string quality = "g";
};

// The rows of a loop and a backfield curve of one specimen.
void addCurves(std::vector<Row>& rows, const std::string& specimen, const std::vector<MeasuredPoint>& loop,
    const std::vector<MeasuredPoint>& backfield)
{
    for (const MeasuredPoint& p : loop)
        rows.push_back({specimen, "LP-HYS", p});
    for (const MeasuredPoint& p : backfield)
        rows.push_back({specimen, "LP-BCR-BF", p});
}

// Loop points carry their field in meas_field_dc, backfield steps in
// treat_dc_field; the other field cell holds a value that must be ignored.
std::string measurementsText(const std::vector<Row>& rows, const std::string& momentColumn = "magn_moment")
{
    std::string text = "tab\tmeasurements\n";
    text += "specimen\texperiment\tmethod_codes\tmeas_field_dc\ttreat_dc_field\t" + momentColumn + "\tquality\n";
    for (const Row& row : rows) {
        const bool step = row.codes.find("LP-HYS") == std::string::npos;
        text += row.specimen + "\t" + row.specimen + "-X\t" + row.codes + "\t";
        if (step)
            text.append("0\t").append(shortest(row.point.field));
        else
            text.append(shortest(row.point.field)).append("\t99");
        text.append("\t").append(shortest(row.point.moment)).append("\t").append(row.quality).append("\n");
    }
    return text;
}

struct Read {
    MagicMeasurementsResult result;
    std::vector<SampleEntry> samples;
    std::vector<std::string> names;
};

// Through the program's one entry point of input, as a file is read.
Read readText(const std::string& text)
{
    MemoryByteSource source(text);
    SampleTable table;
    Read read;
    InputNotes notes = readSamples(source, table, {}, singleMethodMagic());
    EXPECT_TRUE(notes.measurements.has_value());
    if (notes.measurements)
        read.result = std::move(*notes.measurements);
    SampleSet set = std::move(table).finish();
    for (std::size_t i = 0; i < set.sampleCount(); ++i) {
        read.samples.push_back(set.entry(i));
        read.names.emplace_back(set.entry(i).sampleName);
    }
    return read;
}

// What addParRecord makes of one reduction, for comparison.
SampleEntry expectedSample(const LoopReduction& r)
{
    SampleTable table;
    table.addParRecord(float(r.hcr), float(r.dHcr), float(r.hc), float(r.dHc), float(r.mrs), float(r.dMrs),
        float(r.ms), float(r.dMs));
    return std::move(table).finish().entry(0);
}

TEST(MagicMeasurements, CurvesAreTakenByMethodCodeAndSpecimensInTheOrderTheyFirstAppear)
{
    std::vector<Row> rows;
    // "c" appears first, in a demagnetisation record, and has no curves:
    // passed over in silence, but the order is of first appearance.
    rows.push_back({"c", "LT-AF-Z", {0.01, 5.0}});
    rows.push_back({"b", "LT-NO", {0.0, 7.0}});
    addCurves(rows, "a", loopOf(0.2), backfieldOf(0.25));
    // The curves of "b" come in two pieces, with a bad record between them
    // that would spoil the loop, and a code list with blanks.
    const auto loopB = loopOf(0.1);
    for (std::size_t i = 0; i < 20; ++i)
        rows.push_back({"b", "LP-HYS : LT-NO", loopB[i]});
    rows.push_back({"b", "LP-HYS", {0.0, 1e9}, "b"});
    rows.push_back({"a", "LP-IRM-DCD", {-0.6, -1.0}});
    for (std::size_t i = 20; i < loopB.size(); ++i)
        rows.push_back({"b", "LP-HYS", loopB[i]});
    for (const MeasuredPoint& p : backfieldOf(0.15))
        rows.push_back({"b", "LP-IRM-DCD", p});

    const Read read = readText(measurementsText(rows));
    ASSERT_EQ(read.names, (std::vector<std::string> {"b", "a"}));
    EXPECT_TRUE(read.result.leftOut.empty());
    ASSERT_EQ(read.result.reduced.size(), 2u);
    EXPECT_EQ(read.result.reduced[0].specimen, "b");
    EXPECT_EQ(read.result.moment, MomentColumn::Moment);

    const LoopReduction& b = read.result.reduced[0].reduction;
    EXPECT_NEAR(b.hc, 0.1, 1e-12);
    EXPECT_NEAR(b.hcr, 0.15, 1e-12);
    EXPECT_NEAR(b.ms, 1.0, 1e-12);
    // The extra step of "a" after its curve belongs to it, at the end.
    const LoopReduction& a = read.result.reduced[1].reduction;
    EXPECT_EQ(a.hcr, reduceLoop(loopOf(0.2), [] { auto s = backfieldOf(0.25); s.push_back({-0.6, -1.0}); return s; }()).hcr);
    for (std::size_t i = 0; i < 2; ++i) {
        const SampleEntry want = expectedSample(read.result.reduced[i].reduction);
        EXPECT_EQ(read.samples[i].x, want.x);
        EXPECT_EQ(read.samples[i].dx, want.dx);
        EXPECT_EQ(read.samples[i].y, want.y);
        EXPECT_EQ(read.samples[i].dy, want.dy);
    }
}

TEST(MagicMeasurements, TheMomentIsTheFirstMomentColumnTheTableHas)
{
    std::vector<Row> rows;
    addCurves(rows, "s", loopOf(0.2), backfieldOf(0.25));
    for (const auto& [column, kind] : {std::pair {"magn_mass", MomentColumn::Mass}, {"magn_volume", MomentColumn::Volume}}) {
        const Read read = readText(measurementsText(rows, column));
        EXPECT_EQ(read.result.moment, kind) << column;
        EXPECT_EQ(read.names.size(), 1u) << column;
    }
    // With a magn_mass column before magn_moment (its cells are text here),
    // magn_moment is the one used.
    std::string text = measurementsText(rows);
    text.replace(text.find("experiment"), 10, "magn_mass");
    const Read read = readText(text);
    EXPECT_EQ(read.result.moment, MomentColumn::Moment);
    EXPECT_EQ(read.names.size(), 1u);
}

TEST(MagicMeasurements, SpecimensThatCannotBeReducedAreLeftOutWithTheirReason)
{
    std::vector<Row> rows;
    addCurves(rows, "no backfield", loopOf(0.2), {});
    addCurves(rows, "good", loopOf(0.2), backfieldOf(0.25));
    addCurves(rows, "no loop", {}, backfieldOf(0.25));
    // Crossings exactly at 0 T make Hc 0: the sample table cannot form the
    // ratio.
    addCurves(rows, "zero coercivity", loopOf(0.0), backfieldOf(0.25));
    // Moments of 1e-50 give an Ms that single precision holds as 0.
    std::vector<MeasuredPoint> tiny = loopOf(0.2);
    for (MeasuredPoint& point : tiny)
        point.moment *= 1e-50;
    addCurves(rows, "tiny moments", tiny, backfieldOf(0.25));
    const Read read = readText(measurementsText(rows));
    EXPECT_EQ(read.names, (std::vector<std::string> {"good"}));
    ASSERT_EQ(read.result.leftOut.size(), 4u);
    EXPECT_EQ(read.result.leftOut[0].specimen, "no backfield");
    EXPECT_EQ(read.result.leftOut[0].problem, ReductionProblem::NoBackfieldCurve);
    EXPECT_EQ(read.result.leftOut[1].specimen, "no loop");
    EXPECT_EQ(read.result.leftOut[1].problem, ReductionProblem::NoLoop);
    EXPECT_EQ(read.result.leftOut[2].specimen, "zero coercivity");
    EXPECT_EQ(read.result.leftOut[2].problem, ReductionProblem::RatioNotFormed);
    EXPECT_EQ(read.result.leftOut[3].specimen, "tiny moments");
    EXPECT_EQ(read.result.leftOut[3].problem, ReductionProblem::ValueBelowSingle);
}

// A curve record without its specimen, field or moment costs that one
// point: the specimen is reduced from the rest, exactly as if the record
// were not in the table, and the record is listed by line and column.
TEST(MagicMeasurements, CurveRecordsWithAnEmptyCellAreLeftOutAndTheRestIsReduced)
{
    std::vector<Row> rows;
    addCurves(rows, "a", loopOf(0.2), backfieldOf(0.25));
    const Read clean = readText(measurementsText(rows));
    ASSERT_EQ(clean.names, (std::vector<std::string> {"a"}));

    std::string text = measurementsText(rows);
    // After the header (line 2) and the first loop point (line 3).
    std::size_t at = 0;
    for (int line = 0; line < 3; ++line)
        at = text.find('\n', at) + 1;
    text.insert(at,
        "\ta-X\tLP-HYS\t0.5\t99\t0.7\tg\n"      // line 4: no specimen
        "a\ta-X\tLP-HYS\t0.5\t99\t\tg\n"        // line 5: no moment
        "a\ta-X\tLP-HYS\t\t99\t0.7\tg\n"        // line 6: no field
        "a\ta-X\tLP-BCR-BF\t0\t NaN \t0.1\tg\n" // line 7: a field of NaN
        "a\ta-X\tLP-IRM-DCD\t0\t-0.1\tnan\tg\n" // line 8: a moment of NaN
        "a\ta-X\tLT-NO\t\t\t\tg\n");            // not a curve: passed over
    const Read read = readText(text);
    EXPECT_EQ(read.names, clean.names);
    ASSERT_EQ(read.samples.size(), 1u);
    EXPECT_EQ(read.samples[0].x, clean.samples[0].x);
    EXPECT_EQ(read.samples[0].y, clean.samples[0].y);
    EXPECT_EQ(read.result.leftOutRecordCount, 5u);
    EXPECT_EQ(read.result.leftOutRecords, (std::vector<LeftOutRecord> {{4, "specimen"}, {5, "magn_moment"},
                                              {6, "meas_field_dc"}, {7, "treat_dc_field"}, {8, "magn_moment"}}));
}

// Of a million bad specimens only the first few are held, by name; the
// count is of all.
TEST(MagicMeasurements, OnlyTheFirstLeftOutAreKept)
{
    std::vector<Row> rows;
    addCurves(rows, "good", loopOf(0.2), backfieldOf(0.25));
    for (std::size_t i = 0; i < notesKept + 5; ++i) {
        addCurves(rows, std::string("b").append(std::to_string(i)), {}, backfieldOf(0.25));
        rows.push_back({"", "LP-HYS", {0.5, 0.5}});
    }
    const Read read = readText(measurementsText(rows));
    EXPECT_EQ(read.names, (std::vector<std::string> {"good"}));
    EXPECT_EQ(read.result.leftOutCount, notesKept + 5);
    ASSERT_EQ(read.result.leftOut.size(), notesKept);
    EXPECT_EQ(read.result.leftOut.back().specimen, std::string("b").append(std::to_string(notesKept - 1)));
    EXPECT_EQ(read.result.leftOutRecordCount, notesKept + 5);
    EXPECT_EQ(read.result.leftOutRecords.size(), notesKept);
}

TEST(MagicMeasurements, BadTablesAreReportedWithWhereTheProblemIs)
{
    const std::string header = "specimen\tmethod_codes\tmeas_field_dc\ttreat_dc_field\tmagn_moment\n";
    struct Case {
        const char* what;
        std::string body; // after the first line
        const char* message;
    };
    const Case cases[] = {
        {"no specimen column", "name\tmethod_codes\tmeas_field_dc\tmagn_moment\nx\tLP-HYS\t1\t2\n",
            "Missing column specimen"},
        {"no moment column", "specimen\tmethod_codes\tmeas_field_dc\tmagn_x\ns\tLP-HYS\t1\t2\n",
            "Missing column magn_moment"},
        {"a loop without its field column", "specimen\tmethod_codes\tmagn_moment\ns\tLP-HYS\t1\n",
            "Missing column meas_field_dc"},
        {"a step without its field column", "specimen\tmethod_codes\tmagn_moment\ns\tLP-BCR-BF\t1\n",
            "Missing column treat_dc_field"},
        {"a field that is text", header + "s\tLP-HYS\t1\t\t2\ns\tLP-HYS\t0,5\t\t2\n",
            "Not a number in line 4, column meas_field_dc"},
        {"an infinite moment", header + "s\tLP-HYS\t1\t\tinf\n", "Not a number in line 3, column magn_moment"},
        {"only backfield steps and other records", header + "s\tLP-BCR-BF\t\t-0.01\t1\ns\tLT-NO\t\t\t1\n",
            "No hysteresis loop"},
        {"no records", header, "No hysteresis loop"},
        {"no method codes", "specimen\tmeas_field_dc\tmagn_moment\ns\t1\t2\n", "No hysteresis loop"},
        {"the loops are all of quality b", "specimen\tmethod_codes\tmeas_field_dc\tmagn_moment\tquality\n"
                                           "s\tLP-HYS\t1\t2\tb\n",
            "No hysteresis loop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "tab\tmeasurements\n" + c.body;
        try {
            MemoryByteSource source(text);
            SampleTable table;
            readSamples(source, table, {}, singleMethodMagic());
            ADD_FAILURE() << "no report";
        } catch (const FatalError& error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.location().segment, 0x2700);
        }
    }
}

// The reader has no method of its own: given none it says so before a
// value is stored; a batch method alone is enough.
TEST(MagicMeasurements, AReaderGivenNoMethodReportsItAndABatchMethodIsEnough)
{
    std::vector<Row> rows;
    addCurves(rows, "a", loopOf(0.2), backfieldOf(0.25));
    const std::string text = measurementsText(rows);
    MagicChoices batchOnly;
    batchOnly.batchReducer = [](std::span<const LoopToReduce> loops) {
        std::vector<LoopReduction> results;
        for (const LoopToReduce& l : loops)
            results.push_back(reduceLoop(l.loop, l.backfield));
        return results;
    };
    struct Case {
        const char* what;
        MagicChoices choices;
        std::string expected; // the samples read, or the report
    };
    const Case cases[] = {
        {"no method", {}, "Illegal function call (no method of loop reduction given) 2710:0001"},
        {"a batch method alone", batchOnly, "a"},
        {"a method of each point", singleMethodMagic(), "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryByteSource source(text);
        SampleTable table;
        std::string got;
        try {
            readSamples(source, table, {}, c.choices);
            const SampleSet set = std::move(table).finish();
            for (std::size_t i = 0; i < set.sampleCount(); ++i)
                got += std::string(set.entry(i).sampleName);
        } catch (const FatalError& error) {
            got = std::string(error.message()) + " " + formatLocation(error.location());
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(MagicMeasurements, TheParametersTableGivesEveryValueBackToTheLastBit)
{
    std::vector<Row> rows;
    addCurves(rows, "sp 01", loopOf(0.2), backfieldOf(0.25));
    addCurves(rows, "sp02", loopOf(0.1), backfieldOf(0.15));
    Read read = readText(measurementsText(rows, "magn_mass"));
    // Values without a short decimal form.
    read.result.reduced[1].reduction.ms = 1.0 / 3.0;
    read.result.reduced[1].reduction.chiHf = -2.5e-9;
    const std::string text = specimenParametersText(read.result.reduced, read.result.moment);

    MemoryByteSource source(text);
    MagicText magic(source);
    ASSERT_TRUE(magic.nextTable());
    EXPECT_EQ(magic.tableName(), "specimens");
    const std::vector<std::string> columns(magic.columnNames().begin(), magic.columnNames().end());
    EXPECT_EQ(columns, (std::vector<std::string> {"specimen", "hyst_ms_mass", "hyst_mr_mass", "hyst_bc", "rem_bcr",
                           "hyst_xhf", "hyst_mr_ms", "hyst_bcr_bc", "method_codes"}));
    for (const ReducedSpecimen& specimen : read.result.reduced) {
        ASSERT_TRUE(magic.nextRecord());
        const LoopReduction& r = specimen.reduction;
        EXPECT_EQ(magic.cell(0), specimen.specimen);
        const double expected[] = {r.ms, r.mrs, r.hc, r.hcr, r.chiHf, r.mrs / r.ms, r.hcr / r.hc};
        for (std::size_t i = 0; i < 7; ++i) {
            const std::string_view cell = magic.cell(i + 1);
            double value = 0;
            std::from_chars(cell.data(), cell.data() + cell.size(), value);
            EXPECT_EQ(value, expected[i]) << columns[i + 1];
        }
        EXPECT_EQ(magic.cell(8), "LP-HYS:LP-BCR-BF");
    }
    EXPECT_FALSE(magic.nextRecord());
}

} // namespace
} // namespace hysgraf
