// MicroMag FORC files read into curves: both header styles, the calibration
// point before each curve (on its own or opening the curve's block), the
// kind of FORC, units to tesla and Am2, and one report for each bad file.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "common/FatalError.h"
#include "input/ByteSource.h"
#include "input/ForcFile.h"
#include "ProcessRunner.h"

namespace hysgraf {
namespace {

using test::readFile;
using test::sourceDirectory;

// The path hangs from the source tree, so the tests find their instrument files whatever directory
// they are run from.
std::string fixture(const std::string& name)
{
    return readFile(sourceDirectory() / "tests" / "fixtures" / "instruments" / name);
}

// Without units the reader must take them from the header; given units serve a file that states
// none. Errors are not caught here, so a FatalError reaches the calling test.
ForcFile readForcBytes(const std::string& bytes, std::optional<ColumnUnits> units = std::nullopt)
{
    MemoryByteSource source(bytes);
    return readMicroMagForc(source, units);
}

// The tolerance is 1e-12 absolute for expected values up to 1 in size and relative above that. For
// a moment of 1e-5 it still allows only one part in ten million.
void expectNear(double actual, double expected)
{
    EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::abs(expected)));
}

TEST(ForcFile, BothHeaderStylesGiveCurvesWithTheirCalibrationPoints)
{
    // What one curve must hold, in tesla and Am2. An empty calibration is itself a demand: the
    // curve read must have none.
    struct Curve {
        double reversalField;
        std::size_t points;
        std::optional<MeasuredPoint> calibration;
        MeasuredPoint last;
    };
    struct Case {
        const char* name;
        ForcKind kind;
        HeaderStyle style;
        double calibrationField;
        std::vector<Curve> curves;
    };
    // Both fixtures must give the same SI numbers for their first two curves. The flat file's
    // third curve starts from the same -0.01 T as its second and has no calibration point: it must
    // stay a curve of its own, without borrowing its neighbour's calibration.
    const Case cases[] = {
        {"flat_forc.frc", ForcKind::Conventional, HeaderStyle::Flat, 0.5,
            {{-0.02, 3, MeasuredPoint{0.5, 1e-4}, {0, 1e-5}},
                {-0.01, 3, MeasuredPoint{0.5, 1.01e-4}, {0.01, 3e-5}},
                {-0.01, 3, std::nullopt, {0.01, 2.8e-5}}}},
        // cgs: Oe and emu; the calibration point opens each block.
        {"sectioned_irm_forc.frc", ForcKind::Irm, HeaderStyle::Sectioned, 0.5,
            {{-0.02, 3, MeasuredPoint{0.5, 1e-4}, {0, 1e-5}},
                {-0.01, 3, MeasuredPoint{0.5, 1.01e-4}, {0.01, 3e-5}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ForcFile file = readForcBytes(fixture(c.name));
        EXPECT_EQ(file.kind, c.kind);
        EXPECT_EQ(file.style, c.style);
        ASSERT_TRUE(file.calibrationField);
        expectNear(*file.calibrationField, c.calibrationField);
        // The loop below indexes the curves read by the expected count, so a mismatch has to stop
        // the test here.
        ASSERT_EQ(file.curves.size(), c.curves.size());
        for (std::size_t i = 0; i < c.curves.size(); ++i) {
            SCOPED_TRACE(i);
            const MeasuredForc& curve = file.curves[i];
            expectNear(curve.reversalField, c.curves[i].reversalField);
            // The count leaves out the calibration point: one left in the block would make 4
            // points, with 0.5 T as the first field instead of the reversal field. Stopping here
            // also keeps front() and back() off an empty list.
            ASSERT_EQ(curve.points.size(), c.curves[i].points);
            expectNear(curve.points.front().field, c.curves[i].reversalField);
            expectNear(curve.points.back().field, c.curves[i].last.field);
            expectNear(curve.points.back().moment, c.curves[i].last.moment);
            // Presence must agree on both sides before either optional is dereferenced below.
            ASSERT_EQ(curve.calibration.has_value(), c.curves[i].calibration.has_value());
            if (curve.calibration) {
                expectNear(curve.calibration->field, c.curves[i].calibration->field);
                expectNear(curve.calibration->moment, c.curves[i].calibration->moment);
            }
        }
    }
    const ForcFile flat = readForcBytes(fixture("flat_forc.frc"));
    ASSERT_TRUE(flat.mass);
    expectNear(*flat.mass, 2e-5);
}

TEST(ForcFile, BadFilesEndInOneReport)
{
    struct Case {
        const char* what;
        std::string bytes; // or a fixture's name with a leading '@'
        std::string message;
        Location where;
    };
    const std::string flatHead = "MicroMag 2900/3900 Data File (Series 0015)\nFirst-order reversal curves\n"
                                 "Units of measure:  Hybrid SI\n";
    // Too few curves and too many get different messages and locations. A lone point after the
    // header counts as no curve, with the same report as an empty file. 1e999 is beyond the range
    // of a double and is reported just like nan.
    const Case cases[] = {
        {"a loop", "@sectioned_hybrid_si.hys",
            "Illegal function call (not a FORC file: a file of a hysteresis loop)", {0x2A10, 0x0010}},
        {"a backfield curve", "@sectioned_hybrid_si.dcd",
            "Illegal function call (not a FORC file: a file of a backfield (DCD) curve)", {0x2A10, 0x0010}},
        {"the oldest files", "@legacy_v9_si.agm",
            "Illegal function call (not a FORC file: the oldest MicroMag files hold one curve)", {0x2A10, 0x0010}},
        {"fewer curves than counted", flatHead + "NCrv = 3\n\n1,2\n2,3\n\n1,2\n2,3\n",
            "Input past end of file (the header counts 3 curves, the data hold 2)", {0x2A10, 0x0011}},
        {"more curves than counted", flatHead + "NCrv = 1\n\n1,2\n2,3\n\n1,2\n2,3\n",
            "Illegal function call (the header counts 1 curves, the data hold 2)", {0x2A10, 0x0012}},
        {"no curve", flatHead + "\n+5.0E-01,+1.0E-04\n", "Input past end of file before any first-order reversal curve",
            {0x2A10, 0x0013}},
        {"an empty file", "", "Input past end of file before any first-order reversal curve", {0x2A10, 0x0013}},
        {"a NaN", flatHead + "\n1,2\nnan,3\n", "Not a number in line 6", {0x2A10, 0x0001}},
        {"a huge exponent", flatHead + "\n1,2\n1e999,3\n", "Not a number in line 6", {0x2A10, 0x0001}},
        {"no units", "MicroMag 2900/3900 Data File (Series 0015)\nFirst-order reversal curves\n\n1,2\n2,3\n",
            "Unknown units for field and moment (give --units FIELD,MOMENT)", {0x2A10, 0x0002}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty string has no leading '@', so the empty file goes to the reader as zero bytes.
        const std::string bytes = c.bytes.starts_with('@') ? fixture(c.bytes.substr(1)) : c.bytes;
        try {
            readForcBytes(bytes);
            // Reached only if the reader accepted the bad bytes; FAIL returns from the test, so
            // the cases after it are not run.
            FAIL() << "no report";
        } catch (const FatalError& error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.location(), c.where);
        }
    }
}

TEST(ForcFile, UnitsGivenReadAFileThatStatesNone)
{
    // The factors multiply the raw columns: a field of -10 becomes -0.01 T and the third moment,
    // 3, becomes 3e-3 Am2.
    const ForcFile file = readForcBytes(
        "MicroMag 2900/3900 Data File (Series 0015)\nFirst-order reversal curves\n\n-10,1\n0,2\n10,3\n",
        ColumnUnits{1e-3, 1e-3});
    ASSERT_EQ(file.curves.size(), 1u);
    expectNear(file.curves[0].reversalField, -0.01);
    expectNear(file.curves[0].points[2].moment, 3e-3);
    // The block's first point is the start of the curve here, not a calibration point.
    EXPECT_FALSE(file.curves[0].calibration);
}

} // namespace
} // namespace hysgraf
