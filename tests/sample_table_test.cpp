// The reduction of PAR records to samples and the plot extents. Expected
// bounds are exact: worked out with exact rational arithmetic, rounded to
// 64 significant bits after every operation and to single where stored.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/FatalError.h"
#include "input/SampleTable.h"

namespace hysgraf {
namespace {

struct ParValues {
    float hcr, dHcr, hc, dHc, mrs, dMrs, ms, dMs;
};

void add(SampleTable& table, const ParValues& v)
{
    table.addParRecord(v.hcr, v.dHcr, v.hc, v.dHc, v.mrs, v.dMrs, v.ms, v.dMs);
}

struct Bounds {
    float xLow, xHigh, yLow, yHigh;
};

struct ReductionCase {
    const char* what;
    ParValues par;
    Bounds expected;
};

const ReductionCase reductionCases[] = {
    {"worked example", {45.2f, 1.1f, 20.3f, 0.4f, 0.0031f, 0.0001f, 0.0145f, 0.0002f},
        {0x1.1072c0p+1f, 0x1.298fc8p+1f, 0x1.a1ae58p-3f, 0x1.ca03fcp-3f}},
    {"negative errors give the same half range", {45.2f, -1.1f, 20.3f, -0.4f, 0.0031f, -0.0001f, 0.0145f, -0.0002f},
        {0x1.1072c0p+1f, 0x1.298fc8p+1f, 0x1.a1ae58p-3f, 0x1.ca03fcp-3f}},
    // In single precision xb would be 0x1.733332p+4 and dx 0x1.088890p+1.
    {"extended precision", {95.6f, 2.8f, 3.8f, 0.2f, 1.0f, 0.0f, 2.0f, 0.0f},
        {0x1.7175acp+4f, 0x1.b397ccp+4f, 0.5f, 0.5f}},
    {"errors 0", {3.0f, 0.0f, 2.0f, 0.0f, 1.0f, 0.0f, 4.0f, 0.0f}, {1.5f, 1.5f, 0.25f, 0.25f}},
    {"error beyond the ratio: clamped", {40.0f, 1.0f, 20.0f, 25.0f, 1.0f, 3.0f, 2.0f, 1.0f}, {0.0f, 4.0f, 0.0f, 1.0f}},
    {"negative ratio", {-30.0f, 0.0f, 20.0f, 0.0f, 1.0f, 0.0f, -4.0f, 0.0f}, {0.0f, -3.0f, 0.0f, -0.5f}},
};

TEST(SampleTableTest, Reduction)
{
    for (const ReductionCase& c : reductionCases) {
        SampleTable table;
        add(table, c.par);
        const SampleSet samples = std::move(table).finish();
        ASSERT_EQ(samples.sampleCount(), 1u) << c.what;
        const SampleEntry sample = samples.entry(0);
        EXPECT_EQ(sample.xLow(), c.expected.xLow) << c.what;
        EXPECT_EQ(sample.xHigh(), c.expected.xHigh) << c.what;
        EXPECT_EQ(sample.yLow(), c.expected.yLow) << c.what;
        EXPECT_EQ(sample.yHigh(), c.expected.yHigh) << c.what;
    }
}

TEST(SampleTableTest, WorkedExampleValues)
{
    SampleTable table;
    add(table, {45.2f, 1.1f, 20.3f, 0.4f, 0.0031f, 0.0001f, 0.0145f, 0.0002f});
    EXPECT_EQ(table.extents().xMax, 5.0f);
    EXPECT_EQ(table.extents().yMax, 0.6f);
    const SampleEntry sample = std::move(table).finish().entry(0);
    EXPECT_EQ(sample.x, 0x1.1d0144p+1f);
    EXPECT_EQ(sample.dx, 0x1.91d060p-4f);
    EXPECT_EQ(sample.y, 0x1.b5d92ap-3f);
    EXPECT_EQ(sample.dy, 0x1.42ad20p-7f);
}

TEST(SampleTableTest, RejectedRecordsChangeNothing)
{
    const ParValues rejected[] = {
        {3e6f, 0.1f, 0.0f, 0.0f, 1e6f, 0.1f, 2.0f, 0.1f},  // Hc = 0
        {3e6f, 0.1f, 2.0f, 0.1f, 1e6f, 0.1f, 0.0f, 0.0f},  // Ms = 0
        {3e6f, 0.1f, 2.0f, 2.0f, 1e6f, 0.1f, 2.0f, 0.1f},  // dHc = Hc
        {3e6f, 0.1f, 2.0f, -2.0f, 1e6f, 0.1f, 2.0f, 0.1f}, // dHc = -Hc
        {3e6f, 0.1f, 2.0f, 0.1f, 1e6f, 0.1f, 2.0f, 2.0f},  // dMs = Ms
        {3e6f, 0.1f, 2.0f, 0.1f, 1e6f, 0.1f, 2.0f, -2.0f}, // dMs = -Ms
    };
    // Each would widen both extents if it were accepted.
    SampleTable table;
    table.nameSample("Basalt 12");
    for (const ParValues& par : rejected) {
        add(table, par);
        EXPECT_EQ(table.sampleCount(), 0u);
        EXPECT_EQ(table.extents().xMax, 5.0f);
        EXPECT_EQ(table.extents().yMax, 0.6f);
    }
    add(table, {3.0f, 0.0f, 2.0f, 0.0f, 1.0f, 0.0f, 2.0f, 0.0f});
    const SampleSet samples = std::move(table).finish();
    ASSERT_EQ(samples.sampleCount(), 1u);
    EXPECT_EQ(samples.entry(0).sampleName, "Basalt 12");
}

TEST(SampleTableTest, NamesGoToTheNextAcceptedSample)
{
    const ParValues accepted {3.0f, 0.0f, 2.0f, 0.0f, 1.0f, 0.0f, 2.0f, 0.0f};
    SampleTable table;
    table.nameSample("A");
    table.nameSample("B");
    add(table, accepted);
    add(table, accepted);
    table.nameSample("C");
    add(table, accepted);
    table.nameSample("never shown");
    const SampleSet samples = std::move(table).finish();
    ASSERT_EQ(samples.sampleCount(), 3u);
    EXPECT_EQ(samples.entry(0).sampleName, "B");
    EXPECT_EQ(samples.entry(1).sampleName, "");
    EXPECT_EQ(samples.entry(2).sampleName, "C");
}

TEST(SampleTableTest, ExtentsGrowToTheHighBounds)
{
    SampleTable table;
    add(table, {7.5f, 0.0f, 1.0f, 0.0f, 0.8f, 0.0f, 1.0f, 0.0f});
    add(table, {6.0f, 0.0f, 1.0f, 0.0f, 0.7f, 0.0f, 1.0f, 0.0f});
    EXPECT_EQ(table.extents().xMax, 7.5f);
    EXPECT_EQ(table.extents().yMax, 0.8f);
    const PlotExtents extents = std::move(table).finish().extents();
    EXPECT_EQ(extents.xMin, 0.0f);
    EXPECT_EQ(extents.xMax, 7.5f);
    EXPECT_EQ(extents.yMin, 0.0f);
    EXPECT_EQ(extents.yMax, 0x1.c28f5ep-1f); // 0.8 * 1.1, rounded once
}

TEST(SampleTableTest, FinishWithoutSamples)
{
    const SampleSet samples = SampleTable().finish();
    EXPECT_EQ(samples.sampleCount(), 0u);
    EXPECT_EQ(samples.extents().xMax, 5.0f);
    EXPECT_EQ(samples.extents().yMax, 0x1.51eb86p-1f); // 0.66000003
}

TEST(SampleTableTest, Overflow)
{
    const ParValues overflowing[] = {
        {1e32f, 0.0f, 1.0f, 0.99999994f, 1.0f, 0.0f, 2.0f, 0.0f}, // xa: Hc - dHc is tiny
        {1.0f, 0.0f, 2.0f, 0.0f, 1e38f, 0.0f, 0.001f, 0.0f},      // y
        {-3e38f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 2.0f, 0.0f},      // xHigh = 2x
    };
    for (const ParValues& par : overflowing) {
        SampleTable table;
        try {
            add(table, par);
            ADD_FAILURE() << "no error for Hcr " << par.hcr;
        } catch (const FatalError& error) {
            EXPECT_EQ(error.code(), ErrorCode::Overflow);
        }
        EXPECT_EQ(table.sampleCount(), 0u);
    }

    SampleTable table;
    add(table, {1.0f, 0.0f, 1.0f, 0.0f, 3.2e38f, 0.0f, 1.0f, 0.0f});
    try {
        static_cast<void>(std::move(table).finish());
        ADD_FAILURE() << "no error for yMax";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.code(), ErrorCode::Overflow);
    }
}

TEST(SampleTableTest, KeepsEverySample)
{
    constexpr std::size_t count = 1200;
    SampleTable table;
    for (std::size_t i = 1; i <= count; ++i) {
        table.nameSample(std::string("S").append(std::to_string(i)));
        add(table, {static_cast<float>(i), 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 2.0f, 0.0f});
    }
    const SampleSet samples = std::move(table).finish();
    ASSERT_EQ(samples.sampleCount(), count);
    for (const std::size_t i : {std::size_t{0}, std::size_t{499}, std::size_t{500}, count - 1}) {
        EXPECT_EQ(samples.entry(i).sampleName, std::string("S").append(std::to_string(i + 1)));
        EXPECT_EQ(samples.entry(i).x, static_cast<float>(i + 1));
    }
    EXPECT_EQ(samples.extents().xMax, static_cast<float>(count));
}

// A sample given by its ratios comes back exactly as it went in, wherever
// it came from, clamped and negative ratios included; through
// addParRecord(x, dx, 1, 0, y, dy, 1, 0) the quotients (x + dx) / 1 and
// (x - dx) / 1, rounded to single, would change dx in its last bits for
// about half of such samples.
TEST(SampleTableTest, RatioRecordsKeepTheirValuesAndErrors)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(0.5f, 80.0f);
    std::uniform_real_distribution<float> error(0.0f, 3.0f);
    SampleTable measured;
    for (int i = 0; i < 2000; ++i)
        add(measured, {value(random), error(random), value(random), error(random) / 4, value(random), error(random),
                          value(random), error(random) / 4});
    add(measured, {40.0f, 1.0f, 20.0f, 25.0f, 1.0f, 3.0f, 2.0f, 1.0f}); // clamped
    add(measured, {-30.0f, 0.0f, 20.0f, 0.0f, 1.0f, 0.0f, -4.0f, 0.0f}); // negative
    const SampleSet original = std::move(measured).finish();

    SampleTable again;
    SampleTable throughQuotients;
    std::size_t changedByQuotients = 0;
    for (std::size_t i = 0; i < original.sampleCount(); ++i) {
        const SampleEntry s = original.entry(i);
        again.addRatioRecord(s.x, s.dx, s.y, s.dy);
        throughQuotients.addParRecord(s.x, s.dx, 1.0f, 0.0f, s.y, s.dy, 1.0f, 0.0f);
    }
    const SampleSet copy = std::move(again).finish();
    const SampleSet quotients = std::move(throughQuotients).finish();
    ASSERT_EQ(copy.sampleCount(), original.sampleCount());
    for (std::size_t i = 0; i < original.sampleCount(); ++i) {
        const SampleEntry a = original.entry(i);
        const SampleEntry b = copy.entry(i);
        ASSERT_TRUE(a.x == b.x && a.dx == b.dx && a.y == b.y && a.dy == b.dy) << "sample " << i;
        changedByQuotients += quotients.entry(i).dx != a.dx || quotients.entry(i).dy != a.dy;
    }
    EXPECT_EQ(copy.extents().xMax, original.extents().xMax);
    EXPECT_EQ(copy.extents().yMax, original.extents().yMax);
    EXPECT_GT(changedByQuotients, original.sampleCount() / 4);
}

// A negative error counts as its magnitude, and an error beyond the ratio
// is clamped to it, as addParRecord does.
TEST(SampleTableTest, RatioRecordErrorsAreClamped)
{
    SampleTable table;
    table.addRatioRecord(2.0f, -0.5f, 0.25f, 1.0f);
    const SampleEntry sample = std::move(table).finish().entry(0);
    EXPECT_EQ(sample.dx, 0.5f);
    EXPECT_EQ(sample.dy, 0.25f);
}


// The values a sample was measured by stay with it, the fields in mT, while
// the ratios are the seed's from the values as given.
TEST(SampleTableTest, KeepsTheMeasuredValues)
{
    SampleTable table;
    add(table, {45.2f, 1.1f, 20.3f, 0.4f, 0.0031f, 0.0001f, 0.0145f, 0.0002f}); // mT, the default
    table.addRatioRecord(2.5f, 0.1f, 0.2f, 0.01f);                               // ratios only
    table.setFieldUnit(1000);
    add(table, {0.05f, -0.002f, 0.02f, 0.001f, 3.0f, 0.1f, 10.0f, 0.2f});        // T, a negative error
    table.beginFile(GroupChange::SameGroup);                                     // back to mT
    add(table, {30.0f, 0.0f, 10.0f, 0.0f, 1.0f, 0.0f, 4.0f, 0.0f});
    const SampleSet set = std::move(table).finish();
    ASSERT_EQ(set.sampleCount(), 4u);

    const SampleEntry first = set.entry(0);
    ASSERT_TRUE(first.measured);
    EXPECT_EQ(first.measured->hcr, 45.2f);
    EXPECT_EQ(first.measured->dHc, 0.4f);
    EXPECT_EQ(first.measured->ms, 0.0145f);
    EXPECT_EQ(first.xLow(), 0x1.1072c0p+1f); // the worked example's bounds
    EXPECT_EQ(first.yHigh(), 0x1.ca03fcp-3f);
    EXPECT_FALSE(set.entry(1).measured);
    const SampleEntry inTesla = set.entry(2);
    ASSERT_TRUE(inTesla.measured);
    EXPECT_EQ(inTesla.measured->hcr, 50.0f);
    EXPECT_EQ(inTesla.measured->dHcr, 2.0f);
    EXPECT_EQ(inTesla.measured->hc, 20.0f);
    EXPECT_EQ(inTesla.measured->mrs, 3.0f);
    EXPECT_EQ(inTesla.x, 2.5f);
    EXPECT_EQ(set.entry(3).measured->hc, 10.0f);
}

// The statistics of a processed loop go with the sample they were found
// for, by its place in the table: two samples of one name keep their own.
TEST(SampleTableTest, LoopStatisticsGoWithTheirSample)
{
    SampleTable table;
    table.nameSample("s1");
    add(table, {30.0f, 0.0f, 10.0f, 0.0f, 1.0f, 0.0f, 4.0f, 0.0f});
    table.describeLastLoop({12.0f, 0.5f, 0.25f, LoopVerdict::OpenAtHighField});
    table.beginFile(GroupChange::NextGroup, "other");
    table.nameSample("s1");
    add(table, {30.0f, 0.0f, 10.0f, 0.0f, 1.0f, 0.0f, 4.0f, 0.0f});
    table.nameSample("s2");
    add(table, {30.0f, 0.0f, 10.0f, 0.0f, 1.0f, 0.0f, 4.0f, 0.0f});
    table.describeLastLoop({8.0f, 0.25f, -0.5f, LoopVerdict::Passes});
    const SampleSet set = std::move(table).finish();
    ASSERT_TRUE(set.entry(0).loop);
    EXPECT_EQ(set.entry(0).loop->brh, 12.0f);
    EXPECT_EQ(set.entry(0).loop->verdict, LoopVerdict::OpenAtHighField);
    EXPECT_FALSE(set.entry(1).loop);
    ASSERT_TRUE(set.entry(2).loop);
    EXPECT_EQ(set.entry(2).loop->sigmaHys, -0.5f);
    EXPECT_EQ(set.entry(2).loop->verdict, LoopVerdict::Passes);
}

// Group names: one per input in command-line order, or one per column value
// in order of first appearance.
TEST(SampleTableTest, GroupsAndTheirNames)
{
    struct Step {
        enum { Begin, NextInput, Select, Sample } what;
        const char* name;
    };
    struct GroupCase {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::size_t> expectedGroups; // per sample
        std::vector<std::string> expectedNames;
    };
    const GroupCase cases[] = {
        {"one input", {{Step::Begin, "a.csv"}, {Step::Sample, ""}, {Step::Sample, ""}}, {0, 0}, {"a.csv"}},
        {"a later name for a named group is ignored",
            {{Step::Begin, "a.csv"}, {Step::Sample, ""}, {Step::Begin, "b.csv"}, {Step::Sample, ""}}, {0, 0}, {"a.csv"}},
        {"inputs, one without samples",
            {{Step::Begin, "AMOSTRAS"}, {Step::Sample, ""}, {Step::NextInput, "vazio.csv"}, {Step::NextInput, "lab"},
                {Step::Sample, ""}},
            {0, 2}, {"AMOSTRAS", "vazio.csv", "lab"}},
        {"by a column: groups after the file's own, in order of first appearance",
            {{Step::Begin, "sites.txt"}, {Step::Select, "B"}, {Step::Sample, ""}, {Step::Select, "A"},
                {Step::Sample, ""}, {Step::Select, "B"}, {Step::Sample, ""}},
            {1, 2, 1}, {"sites.txt", "B", "A"}},
        {"by a column in an input without a name: the empty group takes the first value",
            {{Step::Select, "S1"}, {Step::Sample, ""}, {Step::Select, "S2"}, {Step::Sample, ""}, {Step::Select, "S1"},
                {Step::Sample, ""}},
            {0, 1, 0}, {"S1", "S2"}},
        {"by a column after a named input",
            {{Step::Begin, "x"}, {Step::NextInput, "y"}, {Step::Select, "y"}, {Step::Sample, ""}, {Step::Select, "z"},
                {Step::Sample, ""}},
            {1, 2}, {"x", "y", "z"}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.what);
        SampleTable table;
        for (const Step& step : c.steps) {
            switch (step.what) {
            case Step::Begin: table.beginFile(GroupChange::SameGroup, step.name); break;
            case Step::NextInput: table.beginFile(GroupChange::NextGroup, step.name); break;
            case Step::Select: table.selectGroup(step.name); break;
            case Step::Sample: table.addRatioRecord(2, 0, 0.2f, 0); break;
            }
        }
        const SampleSet set = std::move(table).finish();
        ASSERT_EQ(set.sampleCount(), c.expectedGroups.size());
        for (std::size_t i = 0; i < set.sampleCount(); ++i)
            EXPECT_EQ(set.entry(i).group, c.expectedGroups[i]) << "sample " << i;
        const std::vector<std::string> names(set.groupNames().begin(), set.groupNames().end());
        EXPECT_EQ(names, c.expectedNames);
    }
}


// Each sample keeps the specimen and condition its reader gave beside the
// name drawn: a bare sample before and after the first identified one is
// its name with no condition, a refused record's identity goes to nobody,
// and a specimen that is no beginning of its name is kept whole.
TEST(SampleTableTest, SamplesKeepTheirSpecimenAndCondition)
{
    struct Row {
        const char* name;
        std::optional<std::string> specimen; // identifySample, or none
        SampleCondition condition;
        bool accepted = true;
        // what the entry gives: specimen|label|experiment|temperature
        const char* expected = "";
    };
    const Row rows[] = {
        {"A", std::nullopt, {}, true, "A|||"},
        {"refused", std::string("R"), {"7 K", "", 7.0}, false},
        {"sp01 10 K", std::string("sp01"), {"10 K", "", 9.88}, true, "sp01|10 K||9.88"},
        {"sp01 10 K", std::string("sp01 10 K"), {}, true, "sp01 10 K|||"},
        {"sp01 10 K e2", std::string("sp01"), {"10 K", "e2", 10.1}, true, "sp01|10 K|e2|10.1"},
        {"B", std::nullopt, {}, true, "B|||"},
        {"Basalto", std::string("outro nome"), {"aquecido"}, true, "outro nome|aquecido||"},
    };
    SampleTable table;
    for (const Row& row : rows) {
        table.nameSample(row.name);
        if (row.specimen)
            table.identifySample(*row.specimen, row.condition);
        if (row.accepted)
            table.addRatioRecord(2, 0, 0.25, 0);
        else
            table.addParRecord(1, 0, 0, 0, 1, 0, 1, 0); // Hc 0: no ratio
    }
    const SampleSet samples = std::move(table).finish();
    std::vector<std::string> seen;
    std::vector<std::string> expected;
    for (const Row& row : rows)
        if (row.accepted)
            expected.push_back(row.expected);
    for (std::size_t i = 0; i < samples.sampleCount(); ++i) {
        const SampleEntry e = samples.entry(i);
        char temperature[32] = "";
        if (e.condition.temperature)
            std::snprintf(temperature, sizeof temperature, "%g", *e.condition.temperature);
        seen.push_back(std::string(e.specimen) + "|" + std::string(e.condition.label) + "|"
            + std::string(e.condition.experiment) + "|" + temperature);
    }
    EXPECT_EQ(seen, expected);
    // The two points drawn as "sp01 10 K" are two keys.
    EXPECT_EQ(samples.entry(1).sampleName, samples.entry(2).sampleName);
    EXPECT_NE(samples.entry(1).key(), samples.entry(2).key());
    EXPECT_EQ(samples.entry(1).key(), (PointKey {"sp01", "10 K", ""}));
}

// A table that no reader identifies keeps nothing beyond its names.
TEST(SampleTableTest, BareSamplesAreTheirNames)
{
    SampleTable table;
    for (const char* name : {"X", "", "sp01 10 K"}) {
        table.nameSample(name);
        table.addRatioRecord(2, 0, 0.25, 0);
    }
    const SampleSet samples = std::move(table).finish();
    for (std::size_t i = 0; i < samples.sampleCount(); ++i) {
        const SampleEntry e = samples.entry(i);
        EXPECT_EQ(e.specimen, e.sampleName);
        EXPECT_TRUE(e.condition.empty());
    }
}

} // namespace
} // namespace hysgraf
