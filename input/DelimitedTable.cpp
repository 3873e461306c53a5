/*
 * Reads a delimited text table of hysteresis values into the records of a SampleTable. The header
 * is settled first: each column gets a role, the roles fill one slot per quantity, and the units
 * become factors that hold for the whole table. Each later record is then read, scaled and handed
 * on, as four values or, where the header lacks one of them, as two ratios. A fault in the header
 * throws. A cell that is not a number or a surplus cell throws or goes to the caller's sink, while
 * a row with an empty value or refused values is recorded in the returned notes.
 */
#include "input/DelimitedTable.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/Arithmetic.h"
#include "input/InstrumentCurve.h"
#include "input/TableNumber.h"
#include "input/TableTokenizer.h"

namespace hysgraf {
namespace {

// Shared by the sites below and by the tokenizer. Each check that throws here has its own number,
// so a new check needs a number not yet taken.
constexpr std::uint16_t segment = 0x2600;
constexpr Location duplicateSite{segment, 0x0001};
constexpr Location missingSite{segment, 0x0002};
constexpr Location unitsSite{segment, 0x0003};
constexpr Location tooManyCellsSite{segment, 0x0004};
constexpr Location notANumberSite{segment, 0x0005};
constexpr Location convertedSite{segment, 0x0006};
constexpr Location groupColumnSite{segment, 0x0007};

// The largest std::size_t, so it lies beyond the end of any row: the cell lookup in
// readDelimitedTable gives an empty cell for it without a separate test.
constexpr std::size_t noColumn = static_cast<std::size_t>(-1);

struct NamedQuantity {
    std::string_view name;
    Quantity quantity;
};

// Keys are in the form classifyColumn builds: lower case, no blanks, "_" for "/". A key in any
// other form would not be found. Two names of one quantity share a slot, so a header with both
// "Hcr" and "Bcr" is a duplicate.
constexpr NamedQuantity quantityNames[] = {
    {"hcr", Quantity::Hcr}, {"bcr", Quantity::Hcr}, {"hc", Quantity::Hc}, {"bc", Quantity::Hc},
    {"mrs", Quantity::Mrs}, {"mr", Quantity::Mrs}, {"ms", Quantity::Ms},
    {"hcr_hc", Quantity::HcrHc}, {"bcr_bc", Quantity::HcrHc}, {"mrs_ms", Quantity::MrsMs}, {"mr_ms", Quantity::MrsMs},
};
constexpr std::string_view sampleNames[] = {"sample", "specimen", "amostra", "name"};
// Tried in this order after the whole name has failed to match; what is left without the prefix
// must be a quantity name by itself.
constexpr std::string_view errorPrefixes[] = {"d_", "sigma_", "d"};
constexpr std::string_view errorSuffixes[] = {"_err", "_error", "_sigma"};
// The name a missing column is reported by.
constexpr std::string_view canonicalNames[quantityCount] = {"hcr", "hc", "mrs", "ms", "hcr_hc", "mrs_ms"};

// Exact match only; the caller has to normalise the name first.
std::optional<Quantity> quantityNamed(std::string_view name)
{
    for (const NamedQuantity& named : quantityNames)
        if (named.name == name)
            return named.quantity;
    return std::nullopt;
}

// Units, each as a whole multiple of its family's smallest unit, so that
// the factor between two of them is one quotient of whole numbers.
enum class UnitFamily { Field, Moment, MassMoment };
struct UnitScale {
    std::string_view name; // as normalised by normaliseUnit
    UnitFamily family;
    // Size of the unit in its family's smallest unit; factors of different families must not be
    // divided by each other.
    Extended factor;
};
constexpr UnitScale unitScales[] = {
    // in µT: 1 mT = 10 Oe
    {"t", UnitFamily::Field, 1e6L}, {"mt", UnitFamily::Field, 1e3L}, {"ut", UnitFamily::Field, 1.0L},
    {"oe", UnitFamily::Field, 100.0L},
    // in µAm²: 1 emu = 1 mAm²
    {"am2", UnitFamily::Moment, 1e6L}, {"mam2", UnitFamily::Moment, 1e3L}, {"uam2", UnitFamily::Moment, 1.0L},
    {"emu", UnitFamily::Moment, 1e3L}, {"memu", UnitFamily::Moment, 1.0L},
    // in mAm²/kg: 1 emu/g = 1 Am²/kg
    {"am2/kg", UnitFamily::MassMoment, 1e3L}, {"emu/g", UnitFamily::MassMoment, 1e3L},
    {"mam2/kg", UnitFamily::MassMoment, 1.0L},
};

// Lower case, without blanks, dots and carets; "²" is "2" and the micro
// sign (in UTF-8, as Greek mu, or in Latin-1) is "u".
std::string normaliseUnit(std::string_view unit)
{
    // For example "A·m²" in UTF-8 loses its dot, turns C2 B2 into "2" and comes out as "am2". The
    // slash stays, so "emu/g" keeps its form.
    std::string out;
    for (std::size_t i = 0; i < unit.size(); ++i) {
        const auto c = static_cast<unsigned char>(unit[i]);
        // Zero after the last byte, which completes none of the pairs below.
        const auto next = i + 1 < unit.size() ? static_cast<unsigned char>(unit[i + 1]) : 0;
        if (c == ' ' || c == '\t' || c == '.' || c == '^' || c == '*')
            continue;
        if ((c == 0xC2 && next == 0xB2) || (c == 0xC2 && next == 0xB5) || (c == 0xCE && next == 0xBC)
            || (c == 0xC2 && next == 0xB7)) {
            if (next == 0xB2)
                out += '2';
            else if (next != 0xB7)
                out += 'u';
            // Steps over the second byte of the pair. Otherwise the B2 of a UTF-8 "²" would be met
            // again as a Latin-1 "²" and give a second "2".
            ++i;
            continue;
        }
        if (c == 0xB2)
            out += '2';
        else if (c == 0xB5)
            out += 'u';
        else
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return out;
}

// Points into the constant table, so the result needs no release; null for a unit the table does
// not hold.
const UnitScale* unitScale(const std::string& normalised)
{
    for (const UnitScale& scale : unitScales)
        if (scale.name == normalised)
            return &scale;
    return nullptr;
}

// The factor that takes a value in unit `from` into unit `to`: 1 unless
// both are given and differ.
Extended conversionFactor(std::string_view from, std::string_view to, std::string_view fromHeader, std::string_view toHeader)
{
    if (from.empty() || to.empty())
        return 1.0L;
    const std::string fromUnit = normaliseUnit(from);
    const std::string toUnit = normaliseUnit(to);
    // Compared before the lookup, so that a unit unknown to the table still works when both
    // columns use it: "kA/m" on both sides gives 1.
    if (fromUnit == toUnit)
        return 1.0L;
    const UnitScale* fromScale = unitScale(fromUnit);
    const UnitScale* toScale = unitScale(toUnit);
    // Units that differ must both be known and of one family; a field cannot be turned into a
    // moment, nor a moment into a moment per mass.
    if (fromScale == nullptr || toScale == nullptr || fromScale->family != toScale->family)
        throw FatalError(ErrorCode::UnitsDoNotMatch, unitsSite,
            "in columns " + reportDetail(fromHeader) + " and " + reportDetail(toHeader));
    // From Oe to mT this is 100 / 1000 = 0.1, so 300 Oe become 30 mT.
    return fromScale->factor / toScale->factor;
}

// True as well for a span without cells.
bool isEmpty(std::span<const std::string_view> cells)
{
    return std::all_of(cells.begin(), cells.end(), [](std::string_view cell) { return trimBlanks(cell).empty(); });
}

bool isLeadingLine(std::span<const std::string_view> cells)
{
    // The order matters: isEmpty is true for a record without cells, so front() is reached only
    // when there is a first cell.
    return isEmpty(cells) || trimBlanks(cells.front()).starts_with(">>>>");
}

} // namespace

// Splits off the bracketed unit, normalises what is left to a key, then tries sample names,
// quantities, and error prefixes and suffixes in that order. "Hc [mT]" becomes the value Hc in mT,
// "dHc" its error.
ColumnRole classifyColumn(std::string_view header)
{
    ColumnRole role;
    std::string_view text = trimBlanks(header);
    std::string_view rest;
    const std::size_t open = text.find_first_of("[(");
    if (open != std::string_view::npos) {
        // The closing bracket must be of the same kind as the opening one. Without it the header
        // stays whole, bracket included, and no unit is set.
        const std::size_t close = text.find(text[open] == '[' ? ']' : ')', open);
        if (close != std::string_view::npos) {
            role.unit = trimBlanks(text.substr(open + 1, close - open - 1));
            rest = text.substr(close + 1);
            text = text.substr(0, open);
        }
    }
    std::string name;
    // Text behind the unit still belongs to the name: "Hc [mT]_err" gives "hc_err", an error
    // column.
    for (std::string_view part : {text, rest})
        for (char c : part) {
            if (c == ' ' || c == '\t')
                continue;
            name += c == '/' ? '_' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }

    if (std::find(std::begin(sampleNames), std::end(sampleNames), name) != std::end(sampleNames)) {
        role.kind = ColumnKind::Sample;
        return role;
    }
    if (const auto quantity = quantityNamed(name)) {
        role.kind = ColumnKind::Value;
        role.quantity = *quantity;
        return role;
    }
    const std::string_view whole = name;
    // A prefix alone decides nothing: "depth" starts with "d", but "epth" names no quantity, so
    // the search goes on.
    for (std::string_view prefix : errorPrefixes)
        if (whole.starts_with(prefix))
            if (const auto quantity = quantityNamed(whole.substr(prefix.size()))) {
                role.kind = ColumnKind::Error;
                role.quantity = *quantity;
                return role;
            }
    // The remainder may be a ratio: "Mrs/Ms_err" is "mrs_ms_err" by now and leaves "mrs_ms".
    for (std::string_view suffix : errorSuffixes)
        if (whole.ends_with(suffix))
            if (const auto quantity = quantityNamed(whole.substr(0, whole.size() - suffix.size()))) {
                role.kind = ColumnKind::Error;
                role.quantity = *quantity;
                return role;
            }
    // Nothing matched: the kind keeps its default, though a bracketed unit may have been set.
    return role;
}

// A tab wins over a semicolon and a semicolon over a comma, so a tab-separated header may hold the
// other two inside its names.
char tableDelimiter(std::string_view headerLine)
{
    if (headerLine.find('\t') != std::string_view::npos)
        return '\t';
    if (headerLine.find(';') != std::string_view::npos)
        return ';';
    return ',';
}

std::size_t groupColumn(std::span<const std::string> headers, std::string_view groupBy)
{
    const std::string_view wanted = trimBlanks(groupBy);
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (equalsIgnoringCase(trimBlanks(headers[i]), wanted))
            return i;
    // No header is spelled like the request. If the request is itself a sample name, the first
    // sample column serves: "specimen" finds a column headed "Sample".
    if (classifyColumn(wanted).kind == ColumnKind::Sample)
        for (std::size_t i = 0; i < headers.size(); ++i)
            if (classifyColumn(headers[i]).kind == ColumnKind::Sample)
                return i;
    return noMatch;
}

// An empty sink makes a bad cell or a surplus cell end the reading with a failure; a sink that is
// set gets the line and the fault, and reading goes on with the next record.
InputNotes readDelimitedTable(ByteSource& source, char delimiter, SampleTable& table, const UnusableRowSink& unusable,
    std::string_view groupBy)
{
    TableTokenizer tokenizer(source, delimiter, Quoting::Rfc4180, segment);
    InputNotes notes;
    // Blank lines and MagIC's table separators before the header are passed
    // over, as the telling apart of the input kinds passes over them.
    bool more = tokenizer.nextRecord();
    while (more && isLeadingLine(tokenizer.cells()))
        more = tokenizer.nextRecord();
    // Input without a header is no failure: the table is left as it was and the notes are empty.
    if (!more)
        return notes;
    // Where the comma separates cells, "0,5" is already two cells, so a comma cannot also be a
    // decimal sign.
    const DecimalComma decimalComma = delimiter == ',' ? DecimalComma::Refused : DecimalComma::Allowed;

    // Copied into strings because the headers are needed for reports and units long after the
    // tokenizer has moved on to other records.
    const std::vector<std::string> headers(tokenizer.cells().begin(), tokenizer.cells().end());
    std::vector<ColumnRole> roles;
    roles.reserve(headers.size());
    std::size_t sampleColumn = noColumn;
    std::array<std::size_t, quantityCount> valueColumn;
    std::array<std::size_t, quantityCount> errorColumn;
    valueColumn.fill(noColumn);
    errorColumn.fill(noColumn);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const ColumnRole role = classifyColumn(headers[i]);
        roles.push_back(role);
        // One pointer for the three kinds lets a single check below catch duplicates of each;
        // columns of kind Other skip it and may repeat.
        std::size_t* slot = nullptr;
        switch (role.kind) {
        case ColumnKind::Other: continue;
        case ColumnKind::Sample: slot = &sampleColumn; break;
        case ColumnKind::Value: slot = &valueColumn[static_cast<std::size_t>(role.quantity)]; break;
        case ColumnKind::Error: slot = &errorColumn[static_cast<std::size_t>(role.quantity)]; break;
        }
        if (*slot != noColumn)
            throw FatalError(ErrorCode::DuplicateColumn, duplicateSite, reportDetail(trimBlanks(headers[i])));
        *slot = i;
    }

    // Four values, else two ratios; a header that names some of the values
    // is missing the first value it lacks.
    auto present = [&](Quantity q) { return valueColumn[static_cast<std::size_t>(q)] != noColumn; };
    // The order is also the order of reporting: a header with only Hc and Ms is reported as
    // missing "hcr", though Mrs is absent too.
    constexpr Quantity values[] = {Quantity::Hcr, Quantity::Hc, Quantity::Mrs, Quantity::Ms};
    constexpr Quantity ratios[] = {Quantity::HcrHc, Quantity::MrsMs};
    const bool allValues = std::all_of(std::begin(values), std::end(values), present);
    const bool ratioTable = !allValues && std::all_of(std::begin(ratios), std::end(ratios), present);
    if (!allValues && !ratioTable) {
        const bool someValue = std::any_of(std::begin(values), std::end(values), present);
        // This loop always throws, since at least one quantity of either list is absent here.
        for (Quantity q : someValue ? std::span<const Quantity>(values) : std::span<const Quantity>(ratios))
            if (!present(q))
                throw FatalError(ErrorCode::MissingColumn, missingSite, canonicalNames[static_cast<std::size_t>(q)]);
    }
    // Only these quantities are read from the rows. When all four values are present, ratio
    // columns are ignored, whatever their cells hold.
    const std::span<const Quantity> used = ratioTable ? std::span<const Quantity>(ratios) : std::span<const Quantity>(values);
    const std::size_t groupByColumn = groupBy.empty() ? noColumn : groupColumn(headers, groupBy);
    if (!groupBy.empty() && groupByColumn == noMatch)
        throw FatalError(ErrorCode::MissingColumn, groupColumnSite, reportDetail(trimBlanks(groupBy)));

    // Every value and error into the unit of its value column, then the
    // numerators into the unit of their denominators.
    std::array<Extended, quantityCount> valueFactor;
    std::array<Extended, quantityCount> errorFactor;
    valueFactor.fill(1.0L);
    errorFactor.fill(1.0L);
    auto unitOf = [&](std::size_t column) { return column == noColumn ? std::string_view() : roles[column].unit; };
    auto headerOf = [&](std::size_t column) { return trimBlanks(headers[column]); };
    for (Quantity q : used) {
        const auto index = static_cast<std::size_t>(q);
        // An error column without a unit gets the factor 1, so its numbers are taken to be in the
        // unit of the value column.
        if (errorColumn[index] != noColumn)
            errorFactor[index] = conversionFactor(unitOf(errorColumn[index]), unitOf(valueColumn[index]),
                headerOf(errorColumn[index]), headerOf(valueColumn[index]));
    }
    if (!ratioTable) {
        // Runs after the loop above because it multiplies into the error factors set there. With
        // Hcr in Oe, its error in mT and Hc in mT, the error factor is first 1000 / 100 = 10, then
        // times 0.1 gives 1. Denominators keep the value factor 1.
        for (auto [numerator, denominator] : {std::pair{Quantity::Hcr, Quantity::Hc}, std::pair{Quantity::Mrs, Quantity::Ms}}) {
            const std::size_t n = valueColumn[static_cast<std::size_t>(numerator)];
            const std::size_t d = valueColumn[static_cast<std::size_t>(denominator)];
            const Extended factor = conversionFactor(unitOf(n), unitOf(d), headerOf(n), headerOf(d));
            valueFactor[static_cast<std::size_t>(numerator)] = factor;
            errorFactor[static_cast<std::size_t>(numerator)] *= factor;
        }
    }

    if (!ratioTable) {
        // The fields kept beside the ratios are in mT: Hc's column names
        // their unit (none, or one of no field family: taken for mT).
        const std::string hcUnit = normaliseUnit(unitOf(valueColumn[static_cast<std::size_t>(Quantity::Hc)]));
        // The table counts fields in µT, so dividing by 1e3 gives mT: 0.1 for Oe, 1000 for T.
        const UnitScale* scale = hcUnit.empty() ? nullptr : unitScale(hcUnit);
        table.setFieldUnit(scale != nullptr && scale->family == UnitFamily::Field
                ? static_cast<double>(scale->factor / 1e3L)
                : 1.0);
    }

    // Both arrays outlive a row. An old value cannot reach the table, because a row with an unread
    // value is skipped, and an unread error is set to zero.
    std::array<float, quantityCount> value {};
    std::array<float, quantityCount> error {};
    while (tokenizer.nextRecord()) {
        const std::span<const std::string_view> cells = tokenizer.cells();
        // Surplus cells that are blank, as trailing delimiters produce, are tolerated; only one
        // with content makes the row unusable.
        if (cells.size() > headers.size() && !isEmpty(cells.subspan(headers.size()))) {
            if (!unusable)
                throw FatalError(ErrorCode::TooManyCells, tooManyCellsSite, tokenizer.inLine());
            unusable({tokenizer.lineNumber(), RowFault::TooManyCells, {}});
            continue;
        }
        if (isEmpty(cells))
            continue;
        // A row shorter than the header reads as if its missing cells were empty: a missing value
        // leaves the row out, a missing error counts as zero.
        auto cell = [&](std::size_t column) { return column < cells.size() ? cells[column] : std::string_view(); };
        // With a sink, the first cell that is not a number passes the row
        // over; the cells after it are not looked at.
        bool passedOver = false;
        auto number = [&](std::size_t column, float& result) {
            if (passedOver)
                return false;
            // The result is true for a number alone; an empty cell gives false without a report,
            // and the caller decides what that means.
            const CellNumber kind = readCellNumber(cell(column), decimalComma, result);
            if (kind == CellNumber::NotANumber) {
                if (!unusable)
                    throw FatalError(ErrorCode::NotANumber, notANumberSite,
                        tokenizer.inLine() + ", column " + reportDetail(headerOf(column)));
                unusable({tokenizer.lineNumber(), RowFault::NotANumber, std::string(headerOf(column))});
                passedOver = true;
            }
            return kind == CellNumber::Number;
        };
        // Every cell is read, so that a cell that is not a number is
        // reported even in a row that is left out; the first empty one is
        // the reason.
        std::size_t emptyColumn = noColumn;
        for (Quantity q : used) {
            const std::size_t column = valueColumn[static_cast<std::size_t>(q)];
            // number() has to stand first in the condition; behind the other test it would no
            // longer be called once an empty cell had been found.
            if (!number(column, value[static_cast<std::size_t>(q)]) && emptyColumn == noColumn)
                emptyColumn = column;
        }
        for (Quantity q : used) {
            const auto index = static_cast<std::size_t>(q);
            if (errorColumn[index] == noColumn || !number(errorColumn[index], error[index]))
                error[index] = 0.0f;
        }
        // Must come before the test for an empty column: a cell that is not a number also sets
        // emptyColumn, and the row would be reported to the sink and again in the notes.
        if (passedOver)
            continue;
        // The name as it stands, blanks included: what --csv wrote reads back.
        const std::string_view name = cell(sampleColumn);
        if (emptyColumn != noColumn) {
            notes.leaveOut(name, tokenizer.lineNumber(), SampleProblem::MissingValue, headerOf(emptyColumn));
            continue;
        }
        for (Quantity q : used) {
            const auto index = static_cast<std::size_t>(q);
            // A factor of exactly 1 is skipped, so such a value stays as it was read. Others are
            // multiplied in extended precision and stored back as single.
            if (valueFactor[index] != 1.0L)
                value[index] = storeSingle(value[index] * valueFactor[index], convertedSite);
            if (errorFactor[index] != 1.0L)
                error[index] = storeSingle(error[index] * errorFactor[index], convertedSite);
        }
        auto at = [](const std::array<float, quantityCount>& a, Quantity q) { return a[static_cast<std::size_t>(q)]; };
        // Name and group are set ahead of the record they belong to, and only for rows that have
        // passed the checks above.
        table.nameSample(name);
        if (groupByColumn != noColumn)
            table.selectGroup(trimBlanks(cell(groupByColumn)));
        if (ratioTable) {
            table.addRatioRecord(at(value, Quantity::HcrHc), at(error, Quantity::HcrHc), at(value, Quantity::MrsMs),
                at(error, Quantity::MrsMs));
            continue;
        }
        // A record the table refuses shows only in the count staying the same, so the count is
        // taken before the call.
        const std::size_t before = table.sampleCount();
        table.addParRecord(at(value, Quantity::Hcr), at(error, Quantity::Hcr), at(value, Quantity::Hc),
            at(error, Quantity::Hc), at(value, Quantity::Mrs), at(error, Quantity::Mrs), at(value, Quantity::Ms),
            at(error, Quantity::Ms));
        if (table.sampleCount() != before)
            continue;
        // Works from the converted numbers, the same ones the table was given.
        SampleProblem problem = refusedRatioProblem(at(value, Quantity::Hc), at(error, Quantity::Hc), at(value, Quantity::Ms));
        const bool onHc = problem == SampleProblem::HcZero || problem == SampleProblem::HcErrorEqualsValue;
        // A problem that is not one of the two about Hc is charged to the Ms column.
        const std::size_t column = valueColumn[static_cast<std::size_t>(onHc ? Quantity::Hc : Quantity::Ms)];
        // A cell such as 1e-60 is not zero as written but too small for a single; the note then
        // says so instead of calling the value zero.
        if ((problem == SampleProblem::HcZero || problem == SampleProblem::MsZero) && writtenNonZero(cell(column)))
            problem = onHc ? SampleProblem::HcBelowSingle : SampleProblem::MsBelowSingle;
        notes.leaveOut(name, tokenizer.lineNumber(), problem, headerOf(column));
    }
    return notes;
}

} // namespace hysgraf
