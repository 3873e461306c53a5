/*
 * Turns hysteresis records into points x = Hcr/Hc and y = Mrs/Ms with half ranges, and keeps
 * names, groups and measured values beside them in arrays indexed by sample. A name, then an
 * optional specimen and condition, waits as pending state until addParRecord or addRatioRecord
 * hands a point to store(), which appends it and clears the name. Identities and measured values
 * start out empty and are filled in backwards once a sample needs them. finish() moves the arrays
 * into a SampleSet, whose entry() puts a single sample together from them again.
 */
#include "input/SampleTable.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "common/Arithmetic.h"

namespace hysgraf {
namespace {

constexpr Location xaSite{0x2300, 0x0001};
constexpr Location xbSite{0x2300, 0x0002};
constexpr Location dxSite{0x2300, 0x0003};
constexpr Location xSite{0x2300, 0x0004};
constexpr Location yaSite{0x2300, 0x0005};
constexpr Location ybSite{0x2300, 0x0006};
constexpr Location dySite{0x2300, 0x0007};
constexpr Location ySite{0x2300, 0x0008};
constexpr Location xLowSite{0x2300, 0x0009};
constexpr Location xHighSite{0x2300, 0x000A};
constexpr Location yLowSite{0x2300, 0x000B};
constexpr Location yHighSite{0x2300, 0x000C};
constexpr Location headRoomSite{0x2300, 0x000D};

// Applied in finish() to the largest y alone: a yMax of 0.5 becomes about 0.55, while xMax stays
// the highest x bound.
constexpr float headRoom = 1.1f;

struct Ratio {
    float value;
    float halfRange;
};

// numerator / denominator with the half range of the two extreme quotients,
// stored in the order a, b, half range, ratio. The clamp keeps the low bound
// at or above 0; for a negative ratio it makes the half range the ratio.
Ratio reduceRatio(float numerator, float numeratorError, float denominator, float denominatorError,
    const Location (&sites)[4])
{
    const Extended n = numerator;
    const Extended dn = numeratorError;
    const Extended d = denominator;
    const Extended dd = denominatorError;
    // With 45.2 +- 1.1 over 20.3 +- 0.4, a is 46.3 / 19.9 = 2.327, b is 44.1 / 20.7 = 2.130, the
    // half range 0.098 and the ratio 2.227. The ratio is not the midpoint of a and b, so it is
    // divided out separately.
    const float a = storeSingle((n + dn) / (d - dd), sites[0]);
    const float b = storeSingle((n - dn) / (d + dd), sites[1]);
    // Taken from a and b as already rounded to single. The absolute value is needed because a is
    // the smaller one when, say, the denominator is negative.
    float halfRange = storeSingle(std::fabs(Extended(a) - Extended(b)) / 2, sites[2]);
    const float value = storeSingle(n / d, sites[3]);
    if (halfRange > value)
        halfRange = value;
    return {value, halfRange};
}

// reduceRatio picks the sites by position, so both arrays must keep the order a, b, half range,
// ratio.
constexpr Location xSites[4] = {xaSite, xbSite, dxSite, xSite};
constexpr Location ySites[4] = {yaSite, ybSite, dySite, ySite};

} // namespace

void SampleTable::nameSample(std::string_view name)
{
    // Forgets any earlier identity, so identifySample has to come after nameSample for the same
    // sample.
    pendingName_.assign(name);
    pendingIdentified_ = false;
}

void SampleTable::identifySample(std::string_view specimen, const SampleCondition& condition)
{
    pendingIdentified_ = true;
    pendingSpecimen_.assign(specimen);
    pendingLabel_.assign(condition.label);
    pendingExperiment_.assign(condition.experiment);
    pendingTemperature_ = condition.temperature;
}

// Called by store() once the values and the name have been appended and before the pending state
// is cleared. The identity arrays either stay empty, as long as all samples are bare, or hold one
// item per sample.
void SampleTable::storeIdentity()
{
    const std::size_t index = values_.size() - 1;
    Identities& ids = identities_;
    // Bare means that the name alone says everything: no identity was given, or the specimen
    // equals the name and label, experiment and temperature are all missing.
    const bool bare = !pendingIdentified_
        || (pendingSpecimen_ == pendingName_ && pendingLabel_.empty() && pendingExperiment_.empty()
            && !pendingTemperature_);
    if (bare && ids.specimenLengths.empty())
        return;
    if (ids.specimenLengths.empty()) {
        // The samples before were all bare: each its name, no condition.
        ids.specimenLengths.reserve(values_.capacity());
        ids.conditionOf.reserve(values_.capacity());
        // Each earlier name gets its full length as specimen length. Names "ab" and "cde" have the
        // ends 2 and 5, which gives the lengths 2 and 3.
        for (std::size_t i = 0; i < index; ++i) {
            const std::size_t begin = i == 0 ? 0 : nameEnds_[i - 1];
            const std::size_t length = nameEnds_[i] - begin;
            ids.specimenLengths.push_back(
                length < Identities::otherSpecimen ? static_cast<std::uint32_t>(length) : Identities::otherSpecimen);
            if (length >= Identities::otherSpecimen)
                ids.others.emplace_back(i, names_.substr(begin, length));
        }
        ids.conditionOf.resize(index, 0);
    }
    const std::string_view name = pendingName_;
    const std::string_view specimen = pendingIdentified_ ? std::string_view(pendingSpecimen_) : name;
    // A specimen that begins the name is kept as a length only: "Basalt" in "Basalt 12" is 6, and
    // entry() cuts it out of the name again.
    if (name.starts_with(specimen) && specimen.size() < Identities::otherSpecimen)
        ids.specimenLengths.push_back(static_cast<std::uint32_t>(specimen.size()));
    else {
        // The marker sends entry() to the list of others. Indexes are appended in rising order
        // there, which its binary search relies on.
        ids.specimenLengths.push_back(Identities::otherSpecimen);
        ids.others.emplace_back(index, std::string(specimen));
    }
    // 0 stands for a sample without label and experiment. entry() reads slot 0 of both lists for
    // it, so that slot must not go to a real condition.
    std::uint32_t condition = 0;
    if (pendingIdentified_ && !(pendingLabel_.empty() && pendingExperiment_.empty())) {
        // Samples with the same label and experiment share one slot. The number offered is the
        // next free slot, so labels and experiments must grow together with the map.
        const auto [found, added] = conditionIndex_.try_emplace(
            std::make_pair(pendingLabel_, pendingExperiment_), static_cast<std::uint32_t>(ids.labels.size()));
        if (added) {
            ids.labels.push_back(pendingLabel_);
            ids.experiments.push_back(pendingExperiment_);
        }
        condition = found->second;
    }
    ids.conditionOf.push_back(condition);
    // Temperatures begin at the first sample that has one. The samples before it get NaN, which
    // entry() takes as no temperature, and from then on every sample adds an item.
    if (pendingIdentified_ && pendingTemperature_ && ids.temperatures.empty())
        ids.temperatures.resize(index, std::numeric_limits<double>::quiet_NaN());
    if (!ids.temperatures.empty())
        ids.temperatures.push_back(pendingIdentified_ && pendingTemperature_ ? *pendingTemperature_
                                                                             : std::numeric_limits<double>::quiet_NaN());
}

void SampleTable::addParRecord(float hcr, float dHcr, float hc, float dHc,
    float mrs, float dMrs, float ms, float dMs)
{
    // The product is zero exactly when one of the four divisors or Hc or Ms
    // is: six singles can neither overflow nor underflow in Extended.
    const Extended guard = (Extended(hc) - dHc) * (Extended(hc) + dHc) * (Extended(ms) - dMs)
        * (Extended(ms) + dMs) * hc * ms;
    // Keeps zero divisors out of reduceRatio: Hc 0.4 with error 0.4 makes Hc - dHc zero, for
    // example. The record is dropped without a trace in the arrays, and the pending name stays for
    // the next record.
    if (guard == 0)
        return;

    const Ratio x = reduceRatio(hcr, dHcr, hc, dHc, xSites);
    const Ratio y = reduceRatio(mrs, dMrs, ms, dMs, ySites);
    store(x.value, x.halfRange, y.value, y.halfRange);
    // The ratios above are the seed's, from the values as given; the kept
    // values are in mT, rounded once.
    const auto field = [&](float value) { return static_cast<float>(static_cast<long double>(value) * fieldUnit_); };
    // Puts blanks before the first measured sample, so that indexes agree with values_: if two
    // ratio records came first, values_ now holds three items and two blanks are needed. NaN in hc
    // marks a blank.
    if (measured_.empty())
        measured_.resize(values_.size() - 1, MeasuredValues{.hc = std::numeric_limits<float>::quiet_NaN()});
    measured_.push_back({field(hcr), field(std::fabs(dHcr)), field(hc), field(std::fabs(dHc)), mrs, std::fabs(dMrs), ms,
        std::fabs(dMs)});
}

void SampleTable::addRatioRecord(float x, float dx, float y, float dy)
{
    // |dx| is what the half range of the two quotients would be; the clamp
    // is addParRecord's.
    float xHalfRange = std::fabs(dx);
    // For x = 2 and dx = -3 the half range is first 3, then cut to 2, so the low bound is 0.
    if (xHalfRange > x)
        xHalfRange = x;
    float yHalfRange = std::fabs(dy);
    if (yHalfRange > y)
        yHalfRange = y;
    store(x, xHalfRange, y, yHalfRange);
    // Keeps the indexes in step once measured values exist. Before that nothing is added, and
    // addParRecord fills the gap later.
    if (!measured_.empty())
        measured_.push_back(MeasuredValues{.hc = std::numeric_limits<float>::quiet_NaN()});
}

// The bounds are checked before anything is appended, so a bound that raises leaves no half-stored
// sample behind.
void SampleTable::store(float xValue, float dx, float yValue, float dy)
{
    const Ratio x{xValue, dx};
    const Ratio y{yValue, dy};
    // The bounds are derived again from x, dx, y and dy when read; here they
    // are only checked, in the order they are stored.
    storeSingle(Extended(x.value) - x.halfRange, xLowSite);
    const float xHigh = storeSingle(Extended(x.value) + x.halfRange, xHighSite);
    storeSingle(Extended(y.value) - y.halfRange, yLowSite);
    const float yHigh = storeSingle(Extended(y.value) + y.halfRange, yHighSite);

    // The order matters from here: storeIdentity takes its index from the size of values_ and
    // reads the pending name, so it runs after the append and before the clearing.
    values_.push_back({x.value, x.halfRange, y.value, y.halfRange});
    groups_.push_back(currentGroup_);
    currentGroupUsed_ = true;
    names_ += pendingName_;
    nameEnds_.push_back(names_.size());
    storeIdentity();
    pendingName_.clear();
    pendingIdentified_ = false;

    // The comparison is of the unrounded sum; what is kept is the rounded
    // one, the xHigh (yHigh) just stored.
    if (Extended(x.value) + x.halfRange > extents_.xMax)
        extents_.xMax = xHigh;
    if (Extended(y.value) + y.halfRange > extents_.yMax)
        extents_.yMax = yHigh;
}

void SampleTable::nameGroup(std::uint32_t group, std::string_view name)
{
    groupNames_[group].assign(name);
    // The first group with a name keeps it in the index, even if beginFile later opens another
    // group of the same name.
    groupOfName_.try_emplace(std::string(name), group);
}

// Resets what belongs to a single file: the pending name and identity, and the field unit.
// setFieldUnit must therefore come after it.
void SampleTable::beginFile(GroupChange change, std::string_view groupName)
{
    pendingName_.clear();
    pendingIdentified_ = false;
    fieldUnit_ = 1;
    if (change == GroupChange::NextGroup) {
        groupNames_.emplace_back();
        currentGroup_ = static_cast<std::uint32_t>(groupNames_.size() - 1);
        currentGroupUsed_ = false;
        nameGroup(currentGroup_, groupName);
    } else if (groupNames_[currentGroup_].empty()) {
        nameGroup(currentGroup_, groupName);
    }
}

void SampleTable::selectGroup(std::string_view groupName)
{
    // Looked at before the index, because the current group may share its name with an earlier one
    // that the index would return.
    if (groupNames_[currentGroup_] == groupName)
        return;
    if (const auto found = groupOfName_.find(std::string(groupName)); found != groupOfName_.end()) {
        currentGroup_ = found->second;
        return;
    }
    if (!currentGroupUsed_ && groupNames_[currentGroup_].empty()) {
        nameGroup(currentGroup_, groupName);
        return;
    }
    groupNames_.emplace_back();
    currentGroup_ = static_cast<std::uint32_t>(groupNames_.size() - 1);
    currentGroupUsed_ = false;
    nameGroup(currentGroup_, groupName);
}

// The factor from the file's unit to mT: with 1000 for tesla, an Hc of 0.0203 is kept as 20.3. It
// scales only the kept Hcr and Hc and their errors, not the ratios.
void SampleTable::setFieldUnit(double millitesla) { fieldUnit_ = millitesla; }

// Belongs to the sample stored last, so it is to be called right after a record that was kept.
// Appending this way leaves loops_ sorted by index, as loopAt needs.
void SampleTable::describeLastLoop(const LoopSummary& summary)
{
    if (!values_.empty())
        loops_.push_back({values_.size() - 1, summary});
}

SampleSet SampleTable::finish() &&
{
    // Raises before anything is moved, so a failed finish leaves the table
    // as it was.
    const float yMax = storeSingle(Extended(extents_.yMax) * headRoom, headRoomSite);
    extents_.yMax = yMax;
    return SampleSet(std::move(*this));
}

// Takes over what reading a sample needs. The pending state and the lookup maps serve only the
// building and stay behind.
SampleSet::SampleSet(SampleTable&& table)
    : values_(std::move(table.values_))
    , names_(std::move(table.names_))
    , nameEnds_(std::move(table.nameEnds_))
    , identities_(std::move(table.identities_))
    , measured_(std::move(table.measured_))
    , loops_(std::move(table.loops_))
    , groups_(std::move(table.groups_))
    , groupNames_(std::move(table.groupNames_))
    , extents_(table.extents_)
{
}

// The index must be below the sample count. Names lie end to end in one string, so a sample's name
// runs from the end of the one before to its own end.
SampleEntry SampleSet::entry(std::size_t index) const
{
    const std::size_t nameBegin = index == 0 ? 0 : nameEnds_[index - 1];
    const SampleTable::Values& values = values_[index];
    const std::string_view name = std::string_view(names_).substr(nameBegin, nameEnds_[index] - nameBegin);
    std::string_view specimen = name;
    SampleCondition condition;
    if (!identities_.specimenLengths.empty()) {
        const std::uint32_t length = identities_.specimenLengths[index];
        if (length != SampleTable::Identities::otherSpecimen)
            specimen = name.substr(0, length);
        else {
            const auto other = std::lower_bound(identities_.others.begin(), identities_.others.end(), index,
                [](const std::pair<std::size_t, std::string>& o, std::size_t i) { return o.first < i; });
            specimen = other->second;
        }
        const std::uint32_t c = identities_.conditionOf[index];
        condition.label = identities_.labels[c];
        condition.experiment = identities_.experiments[c];
        if (!identities_.temperatures.empty() && !std::isnan(identities_.temperatures[index]))
            condition.temperature = identities_.temperatures[index];
    }
    return SampleEntry {
        .sampleName = name,
        .specimen = specimen,
        .condition = condition,
        .x = values.x,
        .dx = values.dx,
        .y = values.y,
        .dy = values.dy,
        .group = groups_[index],
        .measured = index < measured_.size() && !std::isnan(measured_[index].hc)
            ? std::optional<MeasuredValues>(measured_[index])
            : std::nullopt,
        .loop = loopAt(index),
    };
}

// Only samples with a described loop have an item, so the index is searched for, and a neighbour
// found in its place counts as none.
std::optional<LoopSummary> SampleSet::loopAt(std::size_t index) const
{
    const auto found = std::lower_bound(loops_.begin(), loops_.end(), index,
        [](const SampleTable::LoopOf& loop, std::size_t i) { return loop.index < i; });
    if (found == loops_.end() || found->index != index)
        return std::nullopt;
    return found->summary;
}

std::size_t PointKeyHash::operator()(const PointKey& key) const
{
    const std::hash<std::string> hash;
    std::size_t h = hash(key.specimen);
    // Mixing in the shifted hash so far makes the order count, so that a text in condition and the
    // same text in experiment generally hash differently.
    h ^= hash(key.condition) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= hash(key.experiment) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// The temperature is not passed on, so points that differ in nothing else get the same key.
PointKey pointKey(std::string_view specimen, const SampleCondition& condition)
{
    return {std::string(specimen), std::string(condition.label), std::string(condition.experiment)};
}

// Compares sample names alone, not specimens or conditions. inputEnds holds running totals, the
// sample count after each input; samples past the last total are left out.
std::vector<RepeatedPoint> repeatedPoints(const SampleSet& samples, std::span<const std::size_t> inputEnds)
{
    std::vector<RepeatedPoint> repeats;
    std::unordered_map<std::string_view, std::size_t> firstInputOf;
    std::size_t input = 0;
    const std::size_t count = std::min(samples.sampleCount(), inputEnds.empty() ? 0 : inputEnds.back());
    for (std::size_t i = 0; i < count; ++i) {
        // A loop rather than a single step, because inputs may be empty: with ends 2, 2 and 5,
        // sample 2 belongs to input 2.
        while (input < inputEnds.size() && i >= inputEnds[input])
            ++input;
        const std::string_view name = samples.entry(i).sampleName;
        if (name.empty())
            continue;
        const auto [found, added] = firstInputOf.try_emplace(name, input);
        // Repeats within the first input of a name are not reported. A later input is always
        // paired with that first one, once for each sample: a name in inputs 0, 1 and 2 gives 0
        // with 1 and 0 with 2.
        if (!added && found->second != input)
            repeats.push_back({std::string(name), found->second, input});
    }
    return repeats;
}

} // namespace hysgraf
