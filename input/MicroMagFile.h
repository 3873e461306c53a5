#pragma once
// readMicroMagFile: a file of the MicroMag 2900/3900 (VSM or AGM), in each
// header style the instrument has written.
//
//     MicroMag 2900/3900 Data File (Series 0016.002)    sectioned: a curve line,
//     Direct moment vs. field; Hysteresis loop          then INSTRUMENT, SAMPLE,
//     INSTRUMENT                                        SETTINGS, MEASUREMENT, ...
//     Units of measure                Hybrid SI         sections of "Name  value"
//     ...                                               lines, a table of the
//     Segment   Averaging ...                           measured segments, the
//     0000001,+100.0000E-03,+1.5E+00,...,0000601        column heads and units,
//         Field         Moment                          then the data as
//          (T)          (Am²)                           "field,moment[,...]"
//     +1.497340E+00,+781.1942E-06                       lines
//     MicroMag 2900/3900 Data File ends
//
//     MicroMag 2900/3900 Data File (Series 0015)        flat: "Name : value" and
//     Units of measure:  cgs                            "Name = value" lines
//     NData          = 8514
//
//     "Model 2900 ASCII Data File",0,...,2,...          legacy: one line of
//     +1.2E+04,+4.5E+04                                 comma-separated cells
//
// The curve line says what the file holds (a hysteresis loop, a remanence
// curve: IRM acquisition or DCD backfield, FORCs); "Units of measure" (SI:
// A/m and Am2; Hybrid SI: T and Am2; cgs: Oe and emu) how to read it. The
// legacy line gives its units as a code (0 cgs, 1 SI, 2 Hybrid SI) in the
// cell where HystLab's reader finds it for versions 0, 6, 8 and 9; for the
// others the units must be given. Mass and volume are in kg and m3 (g and
// cm3 in cgs; kg in the legacy line, as HystLab reads it); the temperature
// is as "Temperature in" says, kept in kelvin.
// With "Initial magnetization? Yes" the first segment (by the segment
// table's final index, else up to the first blank line of the data) is the
// initial curve. Only the first two numbers of a data line are read.
// A file of FORCs is read here no further than its curve line; its curves
// are for readMicroMagForc (input/ForcFile.h), which shares this header
// reading.
// Where the layout is known from open readers rather than a manual: the
// legacy cells of the units code and the mass, and the segment table's
// final index as the end of the initial curve, follow HystLab's
// Read_Hyst_Files.m; the data found after the line that heads "Field" and
// "Moment" (or "Remanence") columns follows PmagPy's agm conversion.
// Reports: a data line that is not numbers "Not a number"; no units
// "Unknown units"; units given that the file contradicts "Units do not
// match". Segment 0x2A10.

#include <optional>
#include <string_view>

#include "input/ByteSource.h"
#include "input/InstrumentCurve.h"

namespace hysgraf {

bool isMicroMagFirstLine(std::string_view line);

InstrumentCurve readMicroMagFile(ByteSource& source, const std::optional<ColumnUnits>& givenUnits);

// The temperature (K) that a MicroMag file's header gives, read no further
// than the header: for a run to learn the conditions of its inputs before
// it reads them. None for a file without one, of another kind or that
// cannot be read (its reader says why).
std::optional<double> readMicroMagTemperature(ByteSource& source);

} // namespace hysgraf
