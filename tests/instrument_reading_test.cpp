// The files of a magnetometer read into curves: each header style and unit
// system to tesla and Am2, what the header says beside the data (the curve,
// mass, volume, temperature, the initial curve), the specimen that the loop
// and its remanence curve reduce to, and the reports for bad files.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "common/FatalError.h"
#include "input/ByteSource.h"
#include "input/InputKind.h"
#include "input/InstrumentCurve.h"
#include "input/InstrumentInput.h"
#include "input/MicroMagFile.h"
#include "input/TwoColumnFile.h"
#include "ProcessRunner.h"
#include "tests/SingleMethodInput.h"

namespace hysgraf {
namespace {

using test::readFile;
using test::sourceDirectory;

std::string fixture(const std::string& name)
{
    return readFile(sourceDirectory() / "tests" / "fixtures" / "instruments" / name);
}

// Reads a fixture the way the program does: the first line decides the format, and the format the
// reader. `units` stands for units given by the user, needed where the file states none. A fixture
// that is not recognised throws, which ends the test at once.
InstrumentCurve readFixture(const std::string& name, std::optional<ColumnUnits> units = std::nullopt)
{
    const std::string bytes = fixture(name);
    MemoryByteSource source(bytes);
    // The first line ends at a CR or an LF, whichever comes first, so files with either line end
    // are told alike. Without a line end the whole text is taken.
    const std::optional<InstrumentFormat> format = instrumentFormat(bytes.substr(0, bytes.find_first_of("\r\n")));
    if (!format)
        throw std::runtime_error(name + " is not an instrument file");
    return readInstrumentCurve(source, *format, units);
}

// Turns a field in A/m into tesla: 1 A/m is about 1.2566e-6 T.
constexpr double mu0 = 4e-7 * std::numbers::pi;

// Every loop fixture holds one loop, written in its units: from 1 T down
// to -1 T and back, Ms 1e-5 Am2 with a slope of 5e-6 Am2/T, Mrs 1/3 of Ms,
// Hc 0.1 T; the point at index 9 of the loop is (-0.7 T, -1.35e-5 Am2).
TEST(InstrumentReading, EveryHeaderStyleAndUnitSystemGivesTeslaAndAm2)
{
    // `given` is set just for the files that state no units. `initialCurveEnd` counts the points
    // measured before the loop proper, and an empty mass, volume or temperature means that the
    // reader must leave it empty too.
    struct Case {
        const char* file;
        std::optional<ColumnUnits> given;
        HeaderStyle style;
        CurveKind kind;
        std::size_t initialCurveEnd;
        std::optional<double> mass, volume, temperature;
        double fieldDigits; // the relative precision the file's numbers have
    };
    // The expected sizes are in kg and m3 and the temperatures in kelvin, whatever the file uses.
    // The legacy and two-column files leave the kind of curve Unknown, while the other two styles
    // name a loop. Given factors turn the file's numbers into tesla and Am2, as 1e-4 does for Oe
    // and 1e-3 for emu.
    const Case cases[] = {
        {"sectioned_hybrid_si.hys", {}, HeaderStyle::Sectioned, CurveKind::HysteresisLoop, 0, 25e-6, {}, {}, 1e-12},
        {"sectioned_cgs_initial.hys", {}, HeaderStyle::Sectioned, CurveKind::HysteresisLoop, 3, {}, 12.5e-9, 293.15, 1e-12},
        {"flat_si.hys", {}, HeaderStyle::Flat, CurveKind::HysteresisLoop, 0, {}, {}, 300.0, 1e-6},
        {"legacy_cgs.agm", {}, HeaderStyle::Legacy, CurveKind::Unknown, 0, 2e-5, {}, {}, 1e-12},
        {"legacy_v9_si.agm", {}, HeaderStyle::Legacy, CurveKind::Unknown, 0, 3e-5, {}, {}, 1e-6},
        {"legacy_no_units.agm", ColumnUnits{1e-4, 1e-3}, HeaderStyle::Legacy, CurveKind::Unknown, 0, {}, {}, {}, 1e-12},
        {"heads_mt_emu.txt", {}, HeaderStyle::TwoColumn, CurveKind::Unknown, 0, {}, {}, {}, 1e-12},
        {"bare_tabs.txt", ColumnUnits{1e-3, 1e-3}, HeaderStyle::TwoColumn, CurveKind::Unknown, 0, {}, {}, {}, 1e-12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const InstrumentCurve curve = readFixture(c.file, c.given);
        EXPECT_EQ(curve.style, c.style);
        EXPECT_EQ(curve.kind, c.kind);
        // Has to stop the case on failure, because the point below is taken by index.
        ASSERT_EQ(curve.points.size(), c.initialCurveEnd + 25);
        EXPECT_EQ(curve.initialCurveEnd, c.initialCurveEnd);
        // The initial curve comes first in the points, so the loop's index 9 is index 12 in the
        // file with three initial points. At -0.7 T the moment is -1e-5 - 0.7 * 5e-6 = -1.35e-5
        // Am2.
        const MeasuredPoint& point = curve.points[c.initialCurveEnd + 9];
        EXPECT_NEAR(point.field, -0.7, 0.7 * c.fieldDigits);
        EXPECT_NEAR(point.moment, -1.35e-5, 1.35e-5 * 1e-6);
        EXPECT_EQ(curve.mass.has_value(), c.mass.has_value());
        // The line above already reports a value present on one side only; this condition just
        // keeps an empty optional from being read.
        if (c.mass && curve.mass) {
            EXPECT_NEAR(*curve.mass, *c.mass, *c.mass * 1e-12);
        }
        EXPECT_EQ(curve.volume.has_value(), c.volume.has_value());
        if (c.volume && curve.volume) {
            EXPECT_NEAR(*curve.volume, *c.volume, *c.volume * 1e-12);
        }
        // Compared without a tolerance, so the conversion has to end in the very double written in
        // the case.
        EXPECT_EQ(curve.temperature, c.temperature);
    }
}

// A pair names the field's unit first and the moment's second, and each becomes a factor to tesla
// or Am2. The comparison has no tolerance, so a factor a rounding step away fails.
TEST(InstrumentReading, UnitFactorsAreExact)
{
    struct Case {
        const char* text;
        std::optional<ColumnUnits> units;
    };
    // memu is 1e-3 emu of 1e-3 Am2 each, so 1e-6. The literal for the micro sign is split before
    // "emu" because the hexadecimal escape would otherwise take in the e. Capitals count, and a
    // missing unit or the reverse order gives no units at all.
    const Case cases[] = {
        {"mT,emu", ColumnUnits{1e-3, 1e-3}},
        {"T,Am2", ColumnUnits{1, 1}},
        {"Oe,memu", ColumnUnits{1e-4, 1e-6}},
        {"A/m,A m^2", ColumnUnits{mu0, 1}},
        {"kA/m,mAm\xC2\xB2", ColumnUnits{1e3 * mu0, 1e-3}},
        {"G,\xC2\xB5" "emu", ColumnUnits{1e-4, 1e-9}},
        {"MT,emu", std::nullopt},   // no millitesla in capitals
        {"mT", std::nullopt},
        {"emu,mT", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseUnitsPair(c.text), c.units) << c.text;
}

TEST(InstrumentReading, TheKindIsToldFromTheFirstLineAndTablesStayTables)
{
    struct Case {
        const char* line;
        InputKind kind;
    };
    // A byte order mark before the first line does not hide the format. "-1,5;2,5" is two numbers
    // with decimal commas, since the semicolon separates them, while three numbers make no curve.
    // Heads need both columns with the field first; otherwise the line falls to the measurement
    // file.
    const Case cases[] = {
        {"MicroMag 2900/3900 Data File (Series 0016.002)", InputKind::MicroMagFile},
        {"MicroMag 2900/3900 Data File (Series 0015)", InputKind::MicroMagFile},
        {"\"Model 2900 ASCII Data File\",7,-1", InputKind::MicroMagFile},
        {"\xEF\xBB\xBFMicroMag 2900/3900 Data File (Series 0016.000)", InputKind::MicroMagFile},
        {"Field (mT);Moment (emu)", InputKind::TwoColumnText},
        {"B [T]\tM [Am2]", InputKind::TwoColumnText},
        {"1000  2.5e-3", InputKind::TwoColumnText},
        {"-1,5;2,5", InputKind::TwoColumnText},
        {"1000,2.5e-3,7", InputKind::MeasurementFile},   // three numbers: no curve of two columns
        {"1000\x01;2", InputKind::MeasurementFile},        // a control character: the measurement file's line
        {"Field (mT)", InputKind::MeasurementFile},
        {"Moment (emu);Field (mT)", InputKind::MeasurementFile},
        {"AMO,Basalt 12,0.0153,g", InputKind::MeasurementFile},
        {"amostra;Hcr [mT];Hc [mT];Mrs;Ms", InputKind::DelimitedTable},
        {"tab\tmeasurements", InputKind::MagicText},
    };
    // Only the line itself is passed, so the kind cannot depend on a file's name or on later
    // lines.
    for (const Case& c : cases)
        EXPECT_EQ(detectInputKind(c.line).kind, c.kind) << c.line;
}

// The loop and the backfield curve beside it reduce to the numbers they
// were made with: Hcr 0.15 T, Hc 0.1 T, Mrs 1/3 of Ms, Ms 1e-5 Am2.
TEST(InstrumentReading, ALoopWithItsRemanenceFileIsOneReducedSpecimen)
{
    struct Case {
        const char* loop;
        const char* remanence;
        std::optional<ColumnUnits> units;
    };
    // The units belong to both files: bare_tabs.dcd has to be read with the same given factors as
    // its loop for Hcr to come out as 0.15 T.
    const Case cases[] = {
        {"sectioned_hybrid_si.hys", "sectioned_hybrid_si.dcd", {}},
        {"sectioned_cgs_initial.hys", "sectioned_hybrid_si.dcd", {}},
        {"bare_tabs.txt", "bare_tabs.dcd", ColumnUnits{1e-3, 1e-3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        const std::string loopBytes = fixture(c.loop);
        const std::string remanenceBytes = fixture(c.remanence);
        MemoryByteSource loop(loopBytes);
        // The method of reduction comes from here; the reader needs one to reduce an instrument's
        // loop.
        InstrumentOptions options = singleMethodInstrument();
        options.specimen = "S1";
        options.units = c.units;
        // The remanence file is passed as a function that opens it, called while readSamples runs.
        // It refers to remanenceBytes, which therefore has to outlive that call.
        options.openRemanenceFile = [&] { return std::make_unique<MemoryByteSource>(remanenceBytes); };
        SampleTable table;
        std::size_t loopPoints = 0;
        // The callback sees the curves as they go into the reduction. For the cgs file it has to
        // count 25 points although the file holds 28.
        const InputNotes notes = readSamples(loop, table,
            [&](const SpecimenCurves& curves) { loopPoints = curves.loop.size(); }, {}, {}, options);
        ASSERT_TRUE(notes.measurements);
        ASSERT_EQ(notes.measurements->reduced.size(), 1u);
        EXPECT_EQ(loopPoints, 25u); // without the initial curve
        const LoopReduction& r = notes.measurements->reduced[0].reduction;
        EXPECT_NEAR(r.hcr, 0.15, 1e-9);
        EXPECT_NEAR(r.dHcr, 0.05, 1e-9);
        EXPECT_NEAR(r.hc, 0.1, 1e-9);
        EXPECT_NEAR(r.mrs, 1e-5 / 3, 1e-11);
        EXPECT_NEAR(r.ms, 1e-5, 1e-11);
        EXPECT_NEAR(r.chiHf, 5e-6, 1e-11);
        // finish takes the table as an rvalue, so this comes last and the table is not used
        // afterwards.
        const SampleSet samples = std::move(table).finish();
        EXPECT_EQ(samples.sampleCount(), 1u);
        EXPECT_FALSE(notes.unusedRemanence);
    }
}

// Without a backfield curve there is no Hcr, so the specimen goes to leftOut with a reason instead
// of ending the reading. A remanence file of another kind gives the same reason, and its kind is
// noted besides.
TEST(InstrumentReading, ALoopWithoutABackfieldCurveIsLeftOutForThatReason)
{
    struct Case {
        const char* remanence; // nullptr: none beside the loop
        std::optional<CurveKind> unused;
    };
    const Case cases[] = {
        {nullptr, std::nullopt},
        {"irm_acquisition.irm", CurveKind::IrmAcquisition},
        {"forc.frc", CurveKind::Forc},
    };
    // Despite its name this fixture is a hysteresis loop; the IRM curve is in the .irm file.
    const std::string loopBytes = fixture("irm_acquisition.hys");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remanence ? c.remanence : "none");
        MemoryByteSource loop(loopBytes);
        InstrumentOptions options = singleMethodInstrument();
        options.specimen = "S2";
        const std::string remanenceBytes = c.remanence ? fixture(c.remanence) : std::string();
        // With no file to offer the function stays unset, which is how the reader learns that
        // nothing lies beside the loop.
        if (c.remanence)
            options.openRemanenceFile = [&] { return std::make_unique<MemoryByteSource>(remanenceBytes); };
        SampleTable table;
        const InputNotes notes = readSamples(loop, table, {}, {}, {}, options);
        ASSERT_TRUE(notes.measurements);
        EXPECT_TRUE(notes.measurements->reduced.empty());
        ASSERT_EQ(notes.measurements->leftOut.size(), 1u);
        EXPECT_EQ(notes.measurements->leftOut[0].specimen, "S2");
        EXPECT_EQ(notes.measurements->leftOut[0].problem, ReductionProblem::NoBackfieldCurve);
        // Empty where there was no file at all, so a report can tell a missing remanence file from
        // one that was opened and could not be used.
        EXPECT_EQ(notes.unusedRemanence, c.unused);
    }
}

// An instrument's loop read without a method of reduction: the reader has
// none of its own to fall back on.
TEST(InstrumentReading, ALoopReadWithoutAMethodIsReported)
{
    const std::string loopBytes = fixture("sectioned_hybrid_si.hys");
    const std::string remanenceBytes = fixture("sectioned_hybrid_si.dcd");
    MemoryByteSource loop(loopBytes);
    // Plain options, not those of singleMethodInstrument. The two files are a pair that reduces
    // well in the test above, so the missing method is the only cause of the report.
    InstrumentOptions options;
    options.specimen = "S1";
    options.openRemanenceFile = [&] { return std::make_unique<MemoryByteSource>(remanenceBytes); };
    SampleTable table;
    try {
        readSamples(loop, table, {}, {}, {}, options);
        // Reached only if readSamples returns normally; without it a reading that reports nothing
        // would pass.
        ADD_FAILURE() << "no report";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.message(), "Illegal function call (no method of loop reduction given)");
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ(error.location(), (Location {0x2710, 0x0001}));
    }
}

TEST(InstrumentReading, BadFilesEndInOneReport)
{
    struct Case {
        const char* name;     // a fixture, or the name of the bytes below
        std::string bytes;    // empty: the fixture
        std::optional<ColumnUnits> given;
        std::string message;
        Location where;
    };
    // One character more than a line may have, the shortest length that has to be refused.
    const std::string longLine(LineSource::maxLineLength + 1, '1');
    // In the column of units, {} means that none were given, while ColumnUnits{} is a given pair.
    // The raw bytes without heads need such a pair, or the reading would end at the unknown units
    // before it reached the fault under test. Units given against a file that states its own are a
    // report too, not an override.
    const Case cases[] = {
        {"forc.frc", {}, {}, "No hysteresis loop in this file: a FORC file (first-order reversal curves)", {0x2A00, 0x0020}},
        {"irm_acquisition.irm", {}, {}, "No hysteresis loop in this file: a file of an IRM acquisition curve", {0x2A00, 0x0020}},
        {"sectioned_hybrid_si.dcd", {}, {}, "No hysteresis loop in this file: a file of a backfield (DCD) curve", {0x2A00, 0x0020}},
        {"bad_number.hys", {}, {}, "Not a number in line 37", {0x2A10, 0x0001}},
        {"unknown_system.hys", {}, {}, "Unknown units in line 7 (units of measure Gaussian)", {0x2A10, 0x0004}},
        {"legacy_no_units.agm", {}, {}, "Unknown units for field and moment (give --units FIELD,MOMENT)", {0x2A10, 0x0002}},
        {"sectioned_hybrid_si.hys", {}, ColumnUnits{1e-3, 1e-3},
            "Units do not match in line 7 (the file states other units than --units)", {0x2A10, 0x0003}},
        {"bare_tabs.txt", {}, {}, "Unknown units for field and moment (give --units FIELD,MOMENT)", {0x2A20, 0x0003}},
        {"heads_mt_emu.txt", {}, ColumnUnits{1, 1},
            "Units do not match in line 1 (the heads state other units than --units)", {0x2A20, 0x0004}},
        {"unknown_head_unit.txt", {}, {}, "Unknown units in line 1 (furlong)", {0x2A20, 0x0005}},
        {"three_cells.txt", {}, {}, "More cells than columns in line 3", {0x2A20, 0x0002}},
        {"a cell that is no number", "Field (T);Moment (Am2)\n1;2\n3;x\n", {}, "Not a number in line 3, column moment", {0x2A20, 0x0001}},
        {"a row of one cell", "1 2\n3\n", ColumnUnits{}, "Not a number in line 2, column moment", {0x2A20, 0x0001}},
        {"only heads", "Field (T);Moment (Am2)\n", {}, "No hysteresis loop in this file: it holds no data points after its heads", {0x2A00, 0x0020}},
        {"a control character", "1 2\n3\x01 4\n", ColumnUnits{}, "Not a text file in line 2", {0x2A00, 0x0002}},
        {"a line without end", "1 2\n" + longLine, ColumnUnits{}, "Line too long in line 2", {0x2A00, 0x0001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty bytes choose the fixture of that name, so an empty file cannot be written as a
        // case here.
        const std::string bytes = c.bytes.empty() ? fixture(c.name) : c.bytes;
        MemoryByteSource source(bytes);
        InstrumentOptions options = singleMethodInstrument();
        options.specimen = "S";
        options.units = c.given;
        SampleTable table;
        try {
            readSamples(source, table, {}, {}, {}, options);
            ADD_FAILURE() << "no report";
        } catch (const FatalError& error) {
            // The message and the location are checked apart, because several faults share a
            // location: all those without a loop have {0x2A00, 0x0020} and differ in their words.
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.location(), c.where);
        }
    }
}

} // namespace
} // namespace hysgraf
