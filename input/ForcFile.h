#pragma once
// readMicroMagForc: the first-order reversal curves of a MicroMag 2900/3900
// FORC file (VSM or AGM), in the flat header of Series 0015 and the
// sectioned headers of Series 0016.x.
//
//     MicroMag 2900/3900 Data File (Series 0015)   first line: the series
//     First-order reversal curves                  curve line: FORCs, or IRM-FORCs
//     Units of measure:  Hybrid SI                 "IRM" among its words
//     HCal           = +5.000000E-01               calibration field
//     NCrv           = 2                           curves counted
//                                                  (Series 0016.x: sections,
//     +5.000000E-01,+1.034880E-04                  "Number of segments")
//                                                  a lone point: the calibration
//     -1.000000E-01,-8.212000E-05                  point of the curve after it
//     -9.800000E-02,-8.100000E-05                  a curve: Ba its first field,
//     ...                                          Bb rising along it
//
// The data are blocks separated by blank lines. A block of one point is the
// calibration (drift) point measured before the curve that follows it; a
// block that opens with a point at the calibration field (within 2 % of
// HCal, or any field when HCal is not stated) above its second point, as
// some writers put it, carries its calibration point inside. A curve's
// reversal field Ba is its first field. Units are read as for a loop
// (input/MicroMagFile.h): "Units of measure", or the units given; fields
// become tesla, moments Am2, mass kg and volume m3.
// The file is read line by line: memory grows with the points only.
// Reports: a file that holds no FORCs "Illegal function call" naming what it
// holds (0x2A10:0010); a data line that is not numbers "Not a number"; fewer
// curves than the header counts "Input past end of file", more "Illegal
// function call" (0x2A10:0011/12); no curve at all "Input past end of file"
// (0x2A10:0013). Curves of unequal length, missing calibration points,
// fields that do not rise and values out of range are for the preparation
// of the curves to name (curves/ForcCurves.h).

#include <cstddef>
#include <optional>
#include <vector>

#include "input/ByteSource.h"
#include "input/InstrumentCurve.h"

namespace hysgraf {

enum class ForcKind { Conventional, Irm };

struct MeasuredForc {
    double reversalField = 0;                 // Ba, T
    std::vector<MeasuredPoint> points;        // (Bb, M) as measured
    std::optional<MeasuredPoint> calibration; // measured just before the curve
};

struct ForcFile {
    ForcKind kind = ForcKind::Conventional;
    HeaderStyle style = HeaderStyle::Flat;
    std::vector<MeasuredForc> curves;
    std::optional<double> calibrationField; // HCal, T
    std::optional<std::size_t> curvesCounted; // NCrv, or the segment count
    std::optional<double> mass;               // kg
    std::optional<double> volume;             // m3
    std::optional<double> temperature;        // K
};

// Whether the first two lines that hold something are a MicroMag first
// line and a curve line of FORCs; reads no further than those.
bool holdsForcs(ByteSource& source);

ForcFile readMicroMagForc(ByteSource& source, const std::optional<ColumnUnits>& givenUnits);

} // namespace hysgraf
