#include "input/InputKind.h"

#include <algorithm>
#include <string>
#include <vector>

#include "input/DelimitedTable.h"
#include "input/FieldReader.h"
#include "input/MagicTable.h"
#include "input/MagicText.h"
#include "input/PeekedSource.h"
#include "input/ReadingLoop.h"
#include "input/TableNumber.h"
#include "input/TableTokenizer.h"

namespace hysgraf {
namespace {

bool isControl(char c) { return static_cast<unsigned char>(c) < 32 && c != '\t'; }

// The line without its control characters.
std::string withoutControls(std::string_view line)
{
    std::string text;
    for (char c : line)
        if (!isControl(c))
            text += c;
    return text;
}

std::vector<std::string_view> splitAtTabs(std::string_view line)
{
    std::vector<std::string_view> cells;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        cells.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return cells;
        start = tab + 1;
    }
}

// The cells of a header row with RFC 4180 quotes, or nothing when a quoted
// cell does not close on the line.
bool splitHeader(std::string_view line, char delimiter, std::vector<std::string>& cells)
{
    std::string cell;
    std::size_t i = 0;
    for (;;) {
        cell.clear();
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i == line.size())
                    return false;
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        cell += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += line[i++];
            }
        }
        while (i < line.size() && line[i] != delimiter)
            cell += line[i++];
        cells.push_back(cell);
        if (i == line.size())
            return true;
        ++i;
    }
}

bool isMeasurementKey(std::string_view cell)
{
    const std::string_view key = trimBlanks(cell);
    if (key.size() != 3)
        return false;
    std::string upper(key);
    for (char& c : upper)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return upper == "AMO" || upper == "PAR";
}

InputNotes readMeasurementRecords(ByteSource& source, SampleTable& table)
{
    FieldReader reader(source);
    readingLoop(reader, table);
    InputNotes notes;
    notes.measurementFile = true;
    return notes;
}

} // namespace

DetectedInput detectInputKind(std::string_view firstLine, bool complete)
{
    while (firstLine.starts_with("\xEF\xBB\xBF"))
        firstLine.remove_prefix(3);
    if (instrumentFormat(firstLine) == InstrumentFormat::MicroMag)
        return {InputKind::MicroMagFile};
    if (const std::size_t end = firstLine.find('\x1A'); end != std::string_view::npos)
        firstLine = firstLine.substr(0, end);
    // A header that a control character spoils is still the header of its
    // table, whose reader reports "Not a text file" at it; the measurement
    // file drops such characters, and a line that is no table's header
    // stays its.
    if (std::any_of(firstLine.begin(), firstLine.end(), isControl)) {
        const std::string text = withoutControls(firstLine);
        const DetectedInput table = detectInputKind(text, complete);
        // Nor is a curve of two columns told through one: the line stays the
        // measurement file's, as it always was.
        return table.kind == InputKind::MeasurementFile || table.kind == InputKind::TwoColumnText ? DetectedInput{}
                                                                                                : table;
    }
    if (!magicTableName(splitAtTabs(firstLine)).empty())
        return {InputKind::MagicText};
    if (!complete)
        return {};

    // Two-column text is what a line is when it is no table's header.
    const auto twoColumn = [firstLine] {
        return instrumentFormat(firstLine) == InstrumentFormat::TwoColumn ? DetectedInput{InputKind::TwoColumnText}
                                                                          : DetectedInput{};
    };
    const char delimiter = tableDelimiter(firstLine);
    std::vector<std::string> cells;
    if (!splitHeader(firstLine, delimiter, cells))
        return twoColumn();
    if (isMeasurementKey(cells.front()))
        return {};
    const DecimalComma decimalComma = delimiter == ',' ? DecimalComma::Refused : DecimalComma::Allowed;
    bool sample = false;
    int parameters = 0;
    for (const std::string& cell : cells) {
        float number;
        if (readCellNumber(cell, decimalComma, number) == CellNumber::Number)
            return twoColumn();
        const ColumnKind kind = classifyColumn(cell).kind;
        sample = sample || kind == ColumnKind::Sample;
        parameters += kind == ColumnKind::Value || kind == ColumnKind::Error;
    }
    if ((sample && parameters >= 1) || parameters >= 2)
        return {InputKind::DelimitedTable, delimiter};
    return twoColumn();
}

InputNotes readSamples(ByteSource& source, SampleTable& table, const SpecimenVisitor& visit,
    const MagicChoices& magic, const UnusableRowSink& unusable, const InstrumentOptions& instrument, InputKind* readAs,
    std::string_view groupBy)
{
    PeekedSource peeked(source);
    const DetectedInput input = detectInputKind(peeked.firstLine(), peeked.firstLineComplete());
    if (readAs)
        *readAs = input.kind;
    switch (input.kind) {
    case InputKind::MagicText:
        return readMagicTables(peeked, table, visit, magic, unusable, groupBy);
    case InputKind::DelimitedTable:
        return readDelimitedTable(peeked, input.delimiter, table, unusable, groupBy);
    case InputKind::MicroMagFile:
    case InputKind::TwoColumnText: {
        InputNotes notes;
        MeasurementFileFallback fallback;
        MagicMeasurementsResult result = readInstrumentSpecimen(peeked,
            input.kind == InputKind::MicroMagFile ? InstrumentFormat::MicroMag : InstrumentFormat::TwoColumn, table,
            visit, instrument, notes, &fallback);
        if (!fallback.rest) {
            notes.measurements = std::move(result);
            return notes;
        }
        // Lines of numbers before the records of a measurement file: it is
        // read as it always was. One that gives no sample was a curve.
        try {
            InputNotes records = readMeasurementRecords(*fallback.rest, table);
            if (table.sampleCount() == 0)
                throw *fallback.refusal;
            return records;
        } catch (const FatalError&) {
            if (table.sampleCount() == 0)
                throw *fallback.refusal;
            throw;
        }
    }
    case InputKind::MeasurementFile:
        break;
    }
    return readMeasurementRecords(peeked, table);
}

} // namespace hysgraf
