#pragma once
// SampleTable: what HYSGRAF keeps of a measurement file.
//
// One entry per accepted PAR record (or table row), in file order, with the
// sample's Hcr/Hc and Mrs/Ms ratios, their half-range errors, and the name
// of the AMO record before it; plus the PlotExtents that the diagram is
// drawn over.
//
//     SampleTable table;                   // no samples, extents 0..5, 0..0.6
//     table.nameSample("Basalt 12");       // AMO: names the next accepted sample
//     table.addParRecord(45.2f, 1.1f, 20.3f, 0.4f, 0.0031f, 0.0001f, 0.0145f, 0.0002f);
//     SampleSet samples = std::move(table).finish();   // yMax * 1.1; read-only from here
//
// A run over several inputs reads them into one table, one group of samples
// for each input named on the command line (the legends of a figure tell
// the groups apart, by the names the groups are given):
//
//     table.beginFile(GroupChange::SameGroup, "a.csv");  // the first file: group 0, "a.csv"
//     ...                                                // its samples
//     table.beginFile(GroupChange::NextGroup, "lab");    // the next input: group 1, "lab"
//
// or, grouped by the values of a column (--group-by), one group for each
// value in the order of its first appearance:
//
//     table.selectGroup("S1");   // a new group "S1" (group 0 if it is still empty and unnamed)
//     table.selectGroup("S2");   // a new group "S2"
//     table.selectGroup("S1");   // the next samples go to "S1" again
//
// A name given by one file never names a sample of the next. Each group
// has a name, the input as written on the command line (the legend's
// entry); selectGroup puts the next samples into a group by name instead
// (one group per value of a column).
//
// Besides the ratios a sample keeps the four values it was measured by
// (Hc, Hcr, Mrs, Ms with their errors, the fields in mT) where the input
// gave them, and the statistics of its processed loop where it has one.
// A table of ratios gives only ratios: entry(i).measured is empty there.
//
// A point's name is what the figure writes; what tells points apart is
// its specimen and the condition it was measured under, which a reader
// that names points after both gives beside the name:
//
//     table.nameSample("sp01 10 K");
//     table.identifySample("sp01", {.label = "10 K", .temperature = 9.88});
//
// Without identifySample a sample's specimen is its name and it has no
// condition. Nothing of this is kept for the samples before the first
// that has more (a seed's file keeps no more than before), and then four
// bytes a sample for the specimen, four for the condition (one entry for
// each distinct one) and eight for a temperature, where one is given.
//
// The table is only ever filled; what the plot and the CSV read is the
// SampleSet that finish() turns it into, so nothing can draw a table whose
// extents lack their head room.
//
// All values are single precision; every expression is formed in extended
// precision and rounded once where it is stored. A stored value beyond the
// single range raises Overflow. The table grows as needed: no accepted
// sample is ever dropped.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hysgraf {

struct PlotExtents {
    float xMin = 0.0f;
    float xMax = 5.0f;
    float yMin = 0.0f;
    float yMax = 0.6f;
};

// The four values of a sample as measured, fields in mT, moments in the
// input's unit (only their ratio is drawn).
struct MeasuredValues {
    float hcr = 0, dHcr = 0;
    float hc = 0, dHc = 0;
    float mrs = 0, dMrs = 0;
    float ms = 0, dMs = 0;
};

// How a processed loop fares in the quality tests (curves/LoopProcessing.h).
enum class LoopVerdict : std::uint8_t {
    Passes,
    OpenAtHighField, // still open at 70, 80 and 90 % of the peak field
    Linear,          // the whole loop is a line
    OpenAtSlopeField, // open at the field of the high-field correction asked for
};

// What the processing of a sample's loop found beyond the four values:
// NaN where it gives no value. Fields in mT.
struct LoopSummary {
    float brh = std::numeric_limits<float>::quiet_NaN();
    float dBrh = std::numeric_limits<float>::quiet_NaN();
    float sigmaHys = std::numeric_limits<float>::quiet_NaN();
    LoopVerdict verdict = LoopVerdict::Passes;
};

// The condition a sample was measured under, as its reader gives it: a
// temperature (its label the whole kelvin, "10 K"), a treatment or series
// named by its experiment, and the experiment of one loop where its
// condition has several. Empty for a sample of no condition.
struct SampleCondition {
    std::string_view label;
    std::string_view experiment;
    std::optional<double> temperature; // K, the reader's value (a mean of its records')
    bool empty() const { return label.empty() && experiment.empty() && !temperature; }
};

// What tells the points of a run apart, whatever they are named: the
// specimen and its condition (label and experiment; the temperature only
// gives the label its value). Two keys may be drawn under one name ("sp01
// 10 K" is the specimen sp01 at 10 K and also a specimen of that name).
struct PointKey {
    std::string specimen;
    std::string condition;
    std::string experiment;
    friend bool operator==(const PointKey&, const PointKey&) = default;
};

struct PointKeyHash {
    std::size_t operator()(const PointKey& key) const;
};

PointKey pointKey(std::string_view specimen, const SampleCondition& condition = {});

// One sample. The bounds are x - dx, x + dx, y - dy and y + dy rounded to
// single precision, exactly the values addParRecord stored.
struct SampleEntry {
    std::string_view sampleName;  // as drawn
    std::string_view specimen;    // the name, where the reader gave no more
    SampleCondition condition;
    float x = 0.0f;
    float dx = 0.0f;
    float y = 0.0f;
    float dy = 0.0f;
    std::size_t group = 0; // which input (or column value) it came from, counted from 0
    std::optional<MeasuredValues> measured; // none from a table of ratios
    std::optional<LoopSummary> loop;        // none but for a processed loop

    float xLow() const { return static_cast<float>(static_cast<long double>(x) - dx); }
    float xHigh() const { return static_cast<float>(static_cast<long double>(x) + dx); }
    float yLow() const { return static_cast<float>(static_cast<long double>(y) - dy); }
    float yHigh() const { return static_cast<float>(static_cast<long double>(y) + dy); }
    PointKey key() const { return pointKey(specimen, condition); }
};

class SampleSet;

enum class GroupChange { SameGroup, NextGroup };

class SampleTable {
public:
    // The name for the slot that the next accepted sample goes to; a later
    // call before that sample replaces it.
    // It forgets an identity given before it.
    void nameSample(std::string_view name);
    // The specimen and condition of the sample that the name set by
    // nameSample goes to, where the name is made of more than the
    // specimen.
    void identifySample(std::string_view specimen, const SampleCondition& condition);

    // Reduces one PAR record (groups 3 to 6: Hcr, Hc, Mrs, Ms with their
    // errors). A record whose ratios cannot be formed is dropped in silence.
    void addParRecord(float hcr, float dHcr, float hc, float dHc,
        float mrs, float dMrs, float ms, float dMs);

    // A sample given by its ratios Hcr/Hc and Mrs/Ms and their errors, as
    // a table row of ratios is. The same as addParRecord(x, dx, 1, 0, y, dy,
    // 1, 0) in exact arithmetic: the same clamps and extents, but x and dx
    // are kept as they are given, where the quotients (x + dx) / 1 and
    // (x - dx) / 1 rounded to single would change dx in its last bits. So a
    // table of ratios written from a SampleSet reads back to the same set.
    void addRatioRecord(float x, float dx, float y, float dy);

    // Before the samples of each file; NextGroup when the file begins the
    // next input, a new group named `groupName` (the input as written on
    // the command line). SameGroup keeps the current group; a name given
    // then names it only if it has none yet.
    void beginFile(GroupChange change, std::string_view groupName = {});

    // The next samples go to the group of that name, created after the
    // existing ones when there is none; a current group that is still
    // without a name and without samples is named instead, so that no
    // empty group is left before the first value.
    void selectGroup(std::string_view groupName);

    // The unit the fields of the next addParRecord calls are in, as mT per
    // unit: 1 (the default, which each beginFile restores) for mT, 1000
    // for T. Only the measured values kept beside the ratios depend on it.
    void setFieldUnit(double millitesla);

    // The statistics of the processed loop of the sample just accepted.
    void describeLastLoop(const LoopSummary& summary);

    // After the file is read: yMax gets 10 % head room and the samples
    // become a SampleSet. The table is used up.
    SampleSet finish() &&;

    // The samples accepted so far.
    std::size_t sampleCount() const { return values_.size(); }
    // The extents so far, without the head room that finish() adds.
    const PlotExtents& extents() const { return extents_; }

private:
    friend class SampleSet;
    struct Values {
        float x, dx, y, dy;
    };
    struct LoopOf {
        std::size_t index;
        LoopSummary summary;
    };
    // The specimens and conditions of the samples, kept apart from their names
    // only once a sample has them: each vector is empty until then, and then
    // holds one entry per sample.
    struct Identities {
        // How much of the sample's name is its specimen; otherSpecimen where
        // the specimen is no beginning of the name (it is then in `others`).
        static constexpr std::uint32_t otherSpecimen = 0xFFFFFFFF;
        std::vector<std::uint32_t> specimenLengths;
        std::vector<std::pair<std::size_t, std::string>> others; // ascending sample index
        std::vector<std::uint32_t> conditionOf; // index into labels and experiments; 0 is none
        std::vector<std::string> labels{std::string()};
        std::vector<std::string> experiments{std::string()};
        std::vector<double> temperatures; // NaN for none; empty while no sample has one
    };
    void store(float x, float dx, float y, float dy);
    void storeIdentity();

    std::vector<Values> values_;
    // Empty while no sample has measured values; then one per sample, NaN
    // Hc for a sample of ratios.
    std::vector<MeasuredValues> measured_;
    std::vector<LoopOf> loops_;              // ascending index, processed loops only
    double fieldUnit_ = 1;
    std::string names_;                // all names, back to back
    std::vector<std::size_t> nameEnds_; // end of entry i's name in names_
    std::string pendingName_;
    // The pending identity, where identifySample gave one.
    bool pendingIdentified_ = false;
    std::string pendingSpecimen_;
    std::string pendingLabel_;
    std::string pendingExperiment_;
    std::optional<double> pendingTemperature_;
    Identities identities_;
    std::map<std::pair<std::string, std::string>, std::uint32_t> conditionIndex_; // label, experiment
    std::vector<std::uint32_t> groups_;     // of each sample
    std::vector<std::string> groupNames_{std::string()}; // of each group; group 0 is there from the start
    // The first group of each name, so that a column of many values is
    // grouped in time linear in its rows.
    std::unordered_map<std::string, std::uint32_t> groupOfName_;
    std::uint32_t currentGroup_ = 0;
    bool currentGroupUsed_ = false;          // whether a sample went to the current group
    void nameGroup(std::uint32_t group, std::string_view name);
    PlotExtents extents_;
};

// The finished table: the samples in file order and the extents the diagram
// is drawn over. Made only by SampleTable::finish().
class SampleSet {
public:
    std::size_t sampleCount() const { return values_.size(); }
    // index counts from 0: entry(0) is the first sample.
    SampleEntry entry(std::size_t index) const;
    const PlotExtents& extents() const { return extents_; }
    // One name per group, indexed by SampleEntry::group ("" for a group
    // that was given none).
    std::span<const std::string> groupNames() const { return groupNames_; }

private:
    friend class SampleTable;
    explicit SampleSet(SampleTable&& table);
    std::optional<LoopSummary> loopAt(std::size_t index) const;

    std::vector<SampleTable::Values> values_;
    std::string names_;
    std::vector<std::size_t> nameEnds_;
    SampleTable::Identities identities_;
    std::vector<MeasuredValues> measured_;
    std::vector<SampleTable::LoopOf> loops_;
    std::vector<std::uint32_t> groups_;
    std::vector<std::string> groupNames_;
    PlotExtents extents_;
};

// A point that two inputs read into one table both give: the same specimen
// and condition arriving from two files. Indices count inputs from 0.
struct RepeatedPoint {
    std::string name;
    std::size_t firstInput = 0;
    std::size_t laterInput = 0;
    friend bool operator==(const RepeatedPoint&, const RepeatedPoint&) = default;
};

// The points of `samples` whose name an earlier input gave too, in the
// order of the samples; `inputEnds[i]` is the sample count after input i
// was read (SampleTable::sampleCount()). A name repeated within one input
// (a measurement file may hold a sample twice) is no repeat; unnamed
// samples are never repeats. Each later point is named once, against the
// first input that gave its name.
std::vector<RepeatedPoint> repeatedPoints(const SampleSet& samples, std::span<const std::size_t> inputEnds);

} // namespace hysgraf
