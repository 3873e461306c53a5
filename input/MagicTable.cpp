#include "input/MagicTable.h"

#include <algorithm>
#include <array>
#include <iterator>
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

// The sums of one specimen's values over its records.
struct Specimen {
    const std::string* name;
    std::uint64_t firstLine;
    std::array<Extended, slotCount> sums {};
    std::array<std::uint32_t, slotCount> counts {};

    bool has(std::size_t slot) const { return counts[slot] > 0; }
    float mean(std::size_t slot) const { return storeSingle(sums[slot] / counts[slot], meanSite); }
};

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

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
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> indexOf;
    std::vector<Specimen> specimens;
    std::size_t last = static_cast<std::size_t>(-1);
    while (text.nextRecord()) {
        if (text.cell(qualityColumn) == "b")
            continue;
        std::array<float, slotCount> values;
        std::array<bool, slotCount> carried {};
        bool any = false;
        for (std::size_t slot = 0; slot < slotCount; ++slot) {
            if (columns[slot] == MagicText::noColumn)
                continue;
            const CellNumber kind = readCellNumber(text.cell(columns[slot]), DecimalComma::Refused, values[slot]);
            if (kind == CellNumber::NotANumber)
                throw FatalError(ErrorCode::NotANumber, notANumberSite,
                    text.inLine() + ", column " + reportDetail(layout.slots[slot]));
            carried[slot] = kind == CellNumber::Number;
            any = any || carried[slot];
        }
        if (!any)
            continue;
        const std::string_view name = text.cell(specimenColumn);
        if (last >= specimens.size() || *specimens[last].name != name) {
            auto found = indexOf.find(name);
            if (found == indexOf.end()) {
                found = indexOf.emplace(std::string(name), specimens.size()).first;
                specimens.push_back({&found->first, text.lineNumber()});
            }
            last = found->second;
        }
        Specimen& specimen = specimens[last];
        for (std::size_t slot = 0; slot < slotCount; ++slot)
            if (carried[slot]) {
                specimen.sums[slot] += values[slot];
                ++specimen.counts[slot];
            }
    }

    for (const Specimen& specimen : specimens) {
        const std::size_t hcr = specimen.has(HcrFirst) ? HcrFirst : HcrSecond;
        std::size_t pair = 0;
        while (pair < pairCount && !(specimen.has(MrFirst + 2 * pair) && specimen.has(MsFirst + 2 * pair)))
            ++pair;
        table.nameSample(*specimen.name);
        if (specimen.has(Hc) && specimen.has(hcr) && pair < pairCount)
            table.addParRecord(specimen.mean(hcr), 0.0f, specimen.mean(Hc), 0.0f, specimen.mean(MrFirst + 2 * pair), 0.0f,
                specimen.mean(MsFirst + 2 * pair), 0.0f);
        else if (specimen.has(HcrHcRatio) && specimen.has(MrsMsRatio))
            table.addRatioRecord(specimen.mean(HcrHcRatio), 0.0f, specimen.mean(MrsMsRatio), 0.0f);
        else
            notes.leaveOut(*specimen.name, specimen.firstLine);
    }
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
    MeasurementsResult& all = *notes.measurements;
    std::move(result.reduced.begin(), result.reduced.end(), std::back_inserter(all.reduced));
    std::move(result.leftOut.begin(), result.leftOut.end(), std::back_inserter(all.leftOut));
    return true;
}

constexpr MagicTableReader magicTableReaders[] = {
    {"specimens", readSpecimens},
    {"rmag_hysteresis", readRmagHysteresis},
    {"measurements", readMeasurements},
};

} // namespace

InputNotes readMagicTables(ByteSource& source, SampleTable& table, const SpecimenVisitor& visit)
{
    MagicText text(source);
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
