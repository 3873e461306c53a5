#include "input/MagicTable.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Arithmetic.h"
#include "input/MagicText.h"
#include "input/TableNumber.h"

namespace hysgraf {
namespace {

constexpr std::uint16_t segment = MagicText::segment;
constexpr Location noColumnsSite{segment, 0x0010};
constexpr Location missingSpecimenSite{segment, 0x0011};
constexpr Location notANumberSite{segment, 0x0012};
constexpr Location meanSite{segment, 0x0013};

// The columns a hysteresis table is read from, by the slot that keeps
// their means.
enum Slot : std::size_t {
    Hc,
    HcrFirst,  // preferred where a specimen has it
    HcrSecond,
    MrFirst, MsFirst, MrSecond, MsSecond, MrThird, MsThird,
    HcrHcRatio, MrsMsRatio,
    slotCount
};
constexpr std::size_t pairCount = 3;

struct HysteresisColumns {
    std::string_view specimen;
    std::array<std::string_view, slotCount> slots; // "" where the table has none
};

constexpr HysteresisColumns specimensColumns{"specimen",
    {"hyst_bc", "rem_bcr", "hyst_bcr", "hyst_mr_moment", "hyst_ms_moment", "hyst_mr_mass", "hyst_ms_mass",
        "hyst_mr_volume", "hyst_ms_volume", "hyst_bcr_bc", "hyst_mr_ms"}};
constexpr HysteresisColumns rmagHysteresisColumns{"er_specimen_name",
    {"hysteresis_bc", "", "hysteresis_bcr", "hysteresis_mr_moment", "hysteresis_ms_moment", "", "", "", "", "", ""}};

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// The specimens of one table that carry a value, with the sums and counts
// of their values over their records, in the order they first appear.
// Only the columns the table has take room: a specimen costs its name, a
// sum and a count for each of those columns, and an entry of the index.
class SpecimenSums {
public:
    explicit SpecimenSums(const std::array<std::size_t, slotCount>& columns)
    {
        for (std::size_t slot = 0; slot < slotCount; ++slot) {
            position_[slot] = columns[slot] == MagicText::noColumn ? noPosition : stride_;
            stride_ += columns[slot] != MagicText::noColumn;
        }
    }

    // The index of the specimen named so, a new one at the end if it is new.
    std::size_t find(std::string_view name, std::uint64_t line)
    {
        if (last_ < names_.size() && names_[last_] == name)
            return last_;
        const auto found = indexOf_.find(name);
        if (found != indexOf_.end())
            return last_ = found->second;
        const std::string_view kept = keep(name);
        names_.push_back(kept);
        firstLines_.push_back(line);
        sums_.resize(sums_.size() + stride_);
        counts_.resize(counts_.size() + stride_);
        belowSingle_.push_back(0);
        indexOf_.emplace(kept, names_.size() - 1);
        return last_ = names_.size() - 1;
    }

    void add(std::size_t specimen, std::size_t slot, float value)
    {
        sums_[specimen * stride_ + position_[slot]] += value;
        ++counts_[specimen * stride_ + position_[slot]];
    }

    // A value of the slot was written non-zero and read as 0: a mean of 0
    // there is then below the single range rather than nothing.
    void markBelowSingle(std::size_t specimen, std::size_t slot)
    {
        belowSingle_[specimen] = static_cast<std::uint16_t>(belowSingle_[specimen] | (1u << slot));
    }
    bool belowSingle(std::size_t specimen, std::size_t slot) const { return (belowSingle_[specimen] >> slot) & 1u; }

    std::size_t size() const { return names_.size(); }
    std::string_view name(std::size_t specimen) const { return names_[specimen]; }
    std::uint64_t firstLine(std::size_t specimen) const { return firstLines_[specimen]; }
    bool has(std::size_t specimen, std::size_t slot) const
    {
        return position_[slot] != noPosition && counts_[specimen * stride_ + position_[slot]] > 0;
    }
    // The mean over the records that carry the value, rounded once.
    float mean(std::size_t specimen, std::size_t slot) const
    {
        const std::size_t at = specimen * stride_ + position_[slot];
        return storeSingle(sums_[at] / counts_[at], meanSite);
    }

private:
    static constexpr std::size_t noPosition = static_cast<std::size_t>(-1);
    static constexpr std::size_t nameBlockSize = 64 * 1024;

    // Names are kept in blocks that never move, so that the index can hold
    // views of them.
    std::string_view keep(std::string_view name)
    {
        if (blocks_.empty() || blockUsed_ + name.size() > nameBlockSize) {
            blocks_.push_back(std::make_unique<char[]>(std::max(nameBlockSize, name.size())));
            blockUsed_ = 0;
        }
        char* const at = blocks_.back().get() + blockUsed_;
        std::copy(name.begin(), name.end(), at);
        blockUsed_ += name.size();
        return {at, name.size()};
    }

    std::array<std::size_t, slotCount> position_ {};
    std::size_t stride_ = 0;
    std::vector<std::string_view> names_;
    std::vector<std::uint64_t> firstLines_;
    std::vector<Extended> sums_;
    std::vector<std::uint32_t> counts_;
    std::vector<std::uint16_t> belowSingle_; // a bit a slot
    std::unordered_map<std::string_view, std::size_t, NameHash, std::equal_to<>> indexOf_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockUsed_ = 0;
    std::size_t last_ = static_cast<std::size_t>(-1);
};

// The notes of one table after those of the tables before it, the two
// lists (each in the order of its lines) merged by line: the first kept of
// the two together are among the first kept of each.
void addInLineOrder(InputNotes& notes, InputNotes& first, InputNotes& second)
{
    std::vector<LeftOutSample> merged;
    std::merge(std::make_move_iterator(first.firstLeftOut.begin()), std::make_move_iterator(first.firstLeftOut.end()),
        std::make_move_iterator(second.firstLeftOut.begin()), std::make_move_iterator(second.firstLeftOut.end()),
        std::back_inserter(merged), [](const LeftOutSample& a, const LeftOutSample& b) { return a.line < b.line; });
    for (LeftOutSample& sample : merged)
        if (notes.firstLeftOut.size() < InputNotes::namesKept)
            notes.firstLeftOut.push_back(std::move(sample));
    notes.leftOutCount += first.leftOutCount + second.leftOutCount;
}

// Reads the records of the current table into one sample a specimen.
// False when the table has none of the columns.
bool readHysteresisTable(MagicText& text, const HysteresisColumns& layout, SampleTable& table, InputNotes& notes)
{
    std::array<std::size_t, slotCount> columns;
    for (std::size_t slot = 0; slot < slotCount; ++slot)
        columns[slot] = layout.slots[slot].empty() ? MagicText::noColumn : text.columnIndex(layout.slots[slot]);
    if (std::all_of(columns.begin(), columns.end(), [](std::size_t column) { return column == MagicText::noColumn; }))
        return false;
    const std::size_t specimenColumn = text.columnIndex(layout.specimen);
    if (specimenColumn == MagicText::noColumn)
        throw FatalError(ErrorCode::MissingColumn, missingSpecimenSite, layout.specimen);
    const std::size_t qualityColumn = text.columnIndex("result_quality");

    // Only specimens with a value get an entry: a table of thousands of
    // specimens never measured costs nothing.
    SpecimenSums specimens(columns);
    // Records without a specimen are noted as they are read, specimens once
    // the table is read; the notes then go in the order of their lines.
    InputNotes unnamed;
    InputNotes named;
    while (text.nextRecord()) {
        if (text.cell(qualityColumn) == "b")
            continue;
        std::array<float, slotCount> values;
        std::array<bool, slotCount> carried {};
        bool any = false;
        bool passedOver = false;
        for (std::size_t slot = 0; slot < slotCount && !passedOver; ++slot) {
            if (columns[slot] == MagicText::noColumn)
                continue;
            const CellNumber kind = readCellNumber(text.cell(columns[slot]), DecimalComma::Refused, values[slot]);
            if (kind == CellNumber::NotANumber) {
                passedOver = text.passOver(RowFault::NotANumber, layout.slots[slot]);
                if (!passedOver)
                    throw FatalError(ErrorCode::NotANumber, notANumberSite,
                        text.inLine() + ", column " + reportDetail(layout.slots[slot]));
            }
            carried[slot] = kind == CellNumber::Number;
            any = any || carried[slot];
        }
        if (!any || passedOver)
            continue;
        // Records are gathered by their specimen: one without a name
        // belongs to none.
        if (text.cell(specimenColumn).empty()) {
            unnamed.leaveOut({}, text.lineNumber(), SampleProblem::MissingValue, layout.specimen);
            continue;
        }
        const std::size_t specimen = specimens.find(text.cell(specimenColumn), text.lineNumber());
        for (std::size_t slot = 0; slot < slotCount; ++slot)
            if (carried[slot]) {
                specimens.add(specimen, slot, values[slot]);
                if (values[slot] == 0 && writtenNonZero(text.cell(columns[slot])))
                    specimens.markBelowSingle(specimen, slot);
            }
    }

    for (std::size_t i = 0; i < specimens.size(); ++i) {
        auto has = [&](std::size_t slot) { return specimens.has(i, slot); };
        auto mean = [&](std::size_t slot) { return specimens.mean(i, slot); };
        const std::size_t hcr = has(HcrFirst) ? HcrFirst : HcrSecond;
        std::size_t pair = 0;
        while (pair < pairCount && !(has(MrFirst + 2 * pair) && has(MsFirst + 2 * pair)))
            ++pair;
        table.nameSample(specimens.name(i));
        if (has(Hc) && has(hcr) && pair < pairCount) {
            const std::size_t ms = MsFirst + 2 * pair;
            const float hcMean = mean(Hc);
            const float msMean = mean(ms);
            const std::size_t before = table.sampleCount();
            table.addParRecord(mean(hcr), 0.0f, hcMean, 0.0f, mean(MrFirst + 2 * pair), 0.0f, msMean, 0.0f);
            if (table.sampleCount() == before) {
                SampleProblem problem = refusedRatioProblem(hcMean, 0.0f, msMean);
                if (problem == SampleProblem::HcZero && specimens.belowSingle(i, Hc))
                    problem = SampleProblem::HcBelowSingle;
                else if (problem == SampleProblem::MsZero && specimens.belowSingle(i, ms))
                    problem = SampleProblem::MsBelowSingle;
                named.leaveOut(specimens.name(i), specimens.firstLine(i), problem,
                    layout.slots[problem == SampleProblem::HcZero || problem == SampleProblem::HcBelowSingle ? Hc : ms]);
            }
        } else if (has(HcrHcRatio) && has(MrsMsRatio)) {
            table.addRatioRecord(mean(HcrHcRatio), 0.0f, mean(MrsMsRatio), 0.0f);
        } else {
            named.leaveOut(specimens.name(i), specimens.firstLine(i), SampleProblem::MissingValue);
        }
    }
    addInLineOrder(notes, unnamed, named);
    return true;
}

bool readSpecimens(MagicText& text, SampleTable& table, InputNotes& notes, const SpecimenVisitor&)
{
    return readHysteresisTable(text, specimensColumns, table, notes);
}

bool readRmagHysteresis(MagicText& text, SampleTable& table, InputNotes& notes, const SpecimenVisitor&)
{
    return readHysteresisTable(text, rmagHysteresisColumns, table, notes);
}

// The tables read, by name; the others are passed over. A reader returns
// false when its table holds none of the columns it reads.
struct MagicTableReader {
    std::string_view tableName;
    bool (*read)(MagicText& text, SampleTable& table, InputNotes& notes, const SpecimenVisitor& visit);
};

// A table of measurements holds hysteresis data when it holds a loop.
bool readMeasurements(MagicText& text, SampleTable& table, InputNotes& notes, const SpecimenVisitor& visit)
{
    MeasurementsResult result = readMeasurementsTable(text, table, visit);
    if (!result.loopFound)
        return false;
    if (!notes.measurements) {
        notes.measurements = std::move(result);
        return true;
    }
    notes.measurements->append(std::move(result));
    return true;
}

constexpr MagicTableReader magicTableReaders[] = {
    {"specimens", readSpecimens},
    {"rmag_hysteresis", readRmagHysteresis},
    {"measurements", readMeasurements},
};

} // namespace

InputNotes readMagicTables(
    ByteSource& source, SampleTable& table, const SpecimenVisitor& visit, const UnusableRowSink& unusable)
{
    MagicText text(source);
    text.passOverUnusableRows(unusable);
    InputNotes notes;
    bool hysteresisColumns = false;
    bool measurementsTable = false;
    while (text.nextTable()) {
        measurementsTable = measurementsTable || text.tableName() == "measurements";
        for (const MagicTableReader& reader : magicTableReaders)
            if (reader.tableName == text.tableName())
                hysteresisColumns = reader.read(text, table, notes, visit) || hysteresisColumns;
    }
    if (!hysteresisColumns && measurementsTable)
        raiseNoHysteresisLoop();
    if (!hysteresisColumns)
        throw FatalError(ErrorCode::NoHysteresisColumns, noColumnsSite);
    return notes;
}

} // namespace hysgraf
