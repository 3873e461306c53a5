// MagIC measurements tables of LP-FORC records read into curves: PmagPy's
// table (no "tab" line, blocks named in the measurement, magn_uncal), a
// 3.0 table of plain runs out of order in the file, and one report for
// each bad table.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/FatalError.h"
#include "input/ByteSource.h"
#include "input/MagicForc.h"

namespace hysgraf {
namespace {

ForcFile readTable(const std::string& bytes)
{
    MemoryByteSource source(bytes);
    return readMagicForcs(source);
}

bool holds(const std::string& bytes)
{
    MemoryByteSource source(bytes);
    return holdsMagicForcs(source);
}

// As PmagPy's forc.py writes it: the names on the first line, magn_moment
// there but empty, the moment in magn_uncal, block and point in the name.
const std::string pmagpyTable
    = "measurement\texperiment\tspecimen\tsequence\tquality\tmethod_codes\tmeas_field_dc\tmagn_moment\tmagn_uncal\n"
      "LP-FORC-s-1-0\tLP-FORC-s\ts\t1\tg\tLP-FORC\t0.1\t\t5e-06\n"
      "LP-FORC-s-1-1\tLP-FORC-s\ts\t2\tg\tLP-FORC\t0.09\t\t4.8e-06\n"
      "LP-FORC-s-1-2\tLP-FORC-s\ts\t3\tg\tLP-FORC\t0.1\t\t4.9e-06\n"
      "LP-FORC-s-2-0\tLP-FORC-s\ts\t4\tg\tLP-FORC\t0.1\t\t5.01e-06\n"
      "LP-FORC-s-2-1\tLP-FORC-s\ts\t5\tg\tLP-FORC\t0.08\t\t4.7e-06\n"
      "LP-FORC-s-2-2\tLP-FORC-s\ts\t6\tb\tLP-FORC\t0.09\t\t9\n" // quality b: passed over
      "LP-FORC-s-2-3\tLP-FORC-s\ts\t7\tg\tLP-FORC\t0.09\t\tNaN\n" // no moment: left out
      "LP-FORC-s-2-4\tLP-FORC-s\ts\t8\tg\tLP-FORC\t0.1\t\t4.85e-06\n";

// A 3.0 table with its tab line, a loop record to pass over, plain names
// and the records of the second curve before the first in the file: the
// sequence puts them in order. A run of one point is a calibration.
const std::string runsTable = "tab\tmeasurements\n"
                              "specimen\tsequence\tmethod_codes\tmeas_field_dc\ttreat_dc_field\tmagn_moment\n"
                              "s\t1\tLP-FORC:LP-HYS\t0.1\t\t5e-06\n"
                              "s\t5\tLP-FORC\t\t0.08\t4.7e-06\n" // the field in treat_dc_field
                              "s\t6\tLP-FORC\t0.1\t\t4.85e-06\n"
                              "s\t2\tLP-FORC\t0.09\t\t4.8e-06\n"
                              "s\t3\tLP-FORC\t0.1\t\t4.9e-06\n"
                              "s\t4\tLP-FORC\t0.1\t\t5.01e-06\n"
                              "s\t7\tLP-HYS\t0.5\t\t1e-05\n";

TEST(MagicForc, TablesGiveCurvesWithTheirCalibrationPoints)
{
    struct Curve {
        double reversalField;
        std::vector<MeasuredPoint> points;
        std::optional<MeasuredPoint> calibration;
    };
    const std::vector<Curve> expected{
        {0.09, {{0.09, 4.8e-06}, {0.1, 4.9e-06}}, MeasuredPoint{0.1, 5e-06}},
        {0.08, {{0.08, 4.7e-06}, {0.1, 4.85e-06}}, MeasuredPoint{0.1, 5.01e-06}},
    };
    for (const std::string* table : {&pmagpyTable, &runsTable}) {
        SCOPED_TRACE(table->substr(0, 20));
        EXPECT_TRUE(holds(*table));
        const ForcFile file = readTable(*table);
        ASSERT_EQ(file.curves.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            SCOPED_TRACE(k);
            const MeasuredForc& curve = file.curves[k];
            EXPECT_EQ(curve.reversalField, expected[k].reversalField);
            ASSERT_EQ(curve.points.size(), expected[k].points.size());
            for (std::size_t p = 0; p < curve.points.size(); ++p) {
                EXPECT_EQ(curve.points[p].field, expected[k].points[p].field);
                EXPECT_EQ(curve.points[p].moment, expected[k].points[p].moment);
            }
            ASSERT_TRUE(curve.calibration);
            EXPECT_EQ(curve.calibration->field, expected[k].calibration->field);
            EXPECT_EQ(curve.calibration->moment, expected[k].calibration->moment);
        }
    }
}

TEST(MagicForc, OnlyATableWhoseFirstRecordIsAForcHoldsForcs)
{
    EXPECT_FALSE(holds("tab\tmeasurements\nspecimen\tmethod_codes\tmeas_field_dc\tmagn_moment\ns\tLP-HYS\t0.5\t1e-05\n"
                       "s\tLP-FORC\t0.5\t1e-05\n"));
    EXPECT_FALSE(holds("tab\tspecimens\nspecimen\tmethod_codes\ns\tLP-FORC\n"));
    EXPECT_FALSE(holds("MicroMag 2900/3900 Data File (Series 0015)\r\nFirst-order reversal curves\r\n"));
    EXPECT_FALSE(holds(""));
}

TEST(MagicForc, EachBadTableIsOneReport)
{
    const std::string header = "tab\tmeasurements\nspecimen\texperiment\tmethod_codes\tmeas_field_dc\tmagn_moment\n";
    struct Case {
        std::string table;
        const char* message;
    };
    const Case cases[] = {
        {header + "s\te\tLP-FORC\t0.1\t5e-06\ns\te\tLP-FORC\t0,09\t4.8e-06\n",
            "Not a number in line 4, column meas_field_dc"},
        {header + "s\te\tLP-FORC\t0.1\t5e-06x\n", "Not a number in line 3, column magn_moment"},
        {"tab\tmeasurements\nspecimen\tmethod_codes\tmagn_moment\ns\tLP-FORC\t5e-06\n", "Missing column meas_field_dc"},
        {"tab\tmeasurements\nspecimen\tmethod_codes\tmeas_field_dc\ns\tLP-FORC\t0.1\n", "Missing column magn_moment"},
        {header + "s\te\tLP-HYS\t0.1\t5e-06\n", "Input past end of file (no FORC measurements in the table)"},
        {header + "s\te\tLP-FORC\t0.1\t\n", "Input past end of file (no FORC measurements in the table)"},
        {header + "s\te\tLP-FORC\t0.1\t5e-06\n", "Input past end of file (no FORC measurements in the table)"},
        {header + "s\te\tLP-FORC\t0.1\t5e-06\nt\te\tLP-FORC\t0.1\t5e-06\n",
            "Illegal function call (FORCs of more than one specimen or experiment: s e, t e)"},
        {"tab\tsites\nsite\ns1\n", "Input past end of file (no measurements table)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        try {
            readTable(c.table);
            ADD_FAILURE() << "read without a report";
        } catch (const FatalError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

} // namespace
} // namespace hysgraf
