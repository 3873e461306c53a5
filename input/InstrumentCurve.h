#pragma once
// InstrumentCurve: one curve of one specimen as a magnetometer wrote it
// (a MicroMag file, a two-column text file), in tesla and Am2, and the
// reduction of a loop with its remanence curve into the sample table.
//
//     LineSource lines(source);                   // the file, line by line
//     InstrumentCurve loop = readMicroMagFile(lines, units);
//     MagicMeasurementsResult r = reduceInstrumentSpecimen("X", loop, &dcd, table, {}, reducer);
//
// Units: a field unit names tesla, millitesla, oersted, gauss or A/m; a
// moment unit Am2, emu and their prefixed forms. The factors are exact:
// 1 Oe and 1 G give 1e-4 T (B = mu0 H), 1 A/m gives 4 pi 1e-7 T, 1 emu
// 1e-3 Am2.
//
// LineSource hands out the lines of a byte source one at a time without
// their line ends (LF, CR LF or a lone CR), and holds no more than one
// block and one line: a file is streamed, whatever its length. A line
// longer than maxLineLength is "Line too long", a control character other
// than a tab "Not a text file", both with the line. A DOS end-of-file mark
// (0x1A) ends the data.
// Segment 0x2A00.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/ByteSource.h"
#include "input/LoopReduction.h"
#include "input/MagicMeasurements.h"
#include "input/SampleTable.h"

namespace hysgraf {

// The curve that an instrument file holds, by what the file says of it.
enum class CurveKind {
    Unknown,          // a file that does not say (two-column text, the oldest MicroMag files)
    HysteresisLoop,
    Backfield,        // DCD: remanence after a field against the first saturation
    IrmAcquisition,   // remanence after increasing fields from a demagnetised state
    Forc,             // first-order reversal curves
};

// What a file of the curve is, in the words of a report: "a FORC file
// (first-order reversal curves)".
std::string_view curveKindText(CurveKind kind);

// How the instrument's header was written, which is how its reader read it.
enum class HeaderStyle { Sectioned, Flat, Legacy, TwoColumn };

// Factors to tesla and to Am2.
struct ColumnUnits {
    double field = 1;
    double moment = 1;
    friend bool operator==(const ColumnUnits&, const ColumnUnits&) = default;
};

std::optional<double> fieldUnitFactor(std::string_view unit);
std::optional<double> momentUnitFactor(std::string_view unit);
// "mT,emu": a field unit and a moment unit, as --units takes them.
std::optional<ColumnUnits> parseUnitsPair(std::string_view text);

struct InstrumentCurve {
    CurveKind kind = CurveKind::Unknown;
    HeaderStyle style = HeaderStyle::TwoColumn;
    std::vector<MeasuredPoint> points; // (T, Am2) in the order measured
    // Points before this index are the initial magnetisation curve.
    std::size_t initialCurveEnd = 0;
    std::optional<double> mass;        // kg
    std::optional<double> volume;      // m3
    std::optional<double> temperature; // K
    // Of a remanence file that holds both remanence curves (its curve line
    // names IRM and DCD): the IRM acquisition segments, apart from the
    // backfield segments in `points`.
    std::vector<MeasuredPoint> irmAcquisition;
};

class LineSource {
public:
    static constexpr std::size_t maxLineLength = 64 * 1024;

    explicit LineSource(ByteSource& source);
    // False at the end of the data; the line stays valid until the next call.
    bool next(std::string_view& line);
    std::uint64_t lineNumber() const { return lineNumber_; }
    // "in line 12", for the detail of a report.
    std::string inLine() const { return "in line " + std::to_string(lineNumber_); }
    // The bytes from the start of the line last handed out, its line end
    // among them, to the end of the data, for another reader to read on;
    // this source is done with.
    std::unique_ptr<ByteSource> restFromLastLine();

private:
    bool fill();

    ByteSource& source_;
    std::unique_ptr<unsigned char[]> block_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::string line_;
    std::string_view lastLine_;
    std::string_view lastTerminator_; // of the last line: LF, CR LF, CR, Ctrl-Z or none
    std::uint64_t lineNumber_ = 0;
    bool ended_ = false;
    bool afterCarriageReturn_ = false;
};

// A number of an instrument file: an optional sign ("+1.5E-03" as the
// MicroMag writes them), digits, a point or, with decimalComma, a comma.
std::optional<double> instrumentNumber(std::string_view text, bool decimalComma = false);

std::string_view trimText(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool containsIgnoringCase(std::string_view text, std::string_view word);

// The loop (its initial curve dropped) with the backfield curve reduced and
// stored as the measurements reader stores a specimen: a specimen that the
// method cannot reduce, a loop without its remanence curve among them, is
// left out with its reason. `reducer` is the method (required).
// `name` is the point's name; `specimen` (the name where empty) and
// `condition` what the point is, for the sample table and the reducer.
MagicMeasurementsResult reduceInstrumentSpecimen(std::string_view name, const InstrumentCurve& loop,
    const InstrumentCurve* backfield, SampleTable& table, const SpecimenVisitor& visit, const LoopReducer& reducer,
    std::string_view specimen = {}, const SampleCondition& condition = {});

} // namespace hysgraf
