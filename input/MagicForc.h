#pragma once
// readMagicForcs: the first-order reversal curves of a MagIC measurements
// table, as PmagPy's forc.py writes them (LP-FORC records).
//
//     tab<TAB>measurements
//     measurement<TAB>experiment<TAB>specimen<TAB>sequence<TAB>method_codes<TAB>meas_field_dc<TAB>magn_moment
//     LP-FORC-s1-1-0<TAB>LP-FORC-s1<TAB>s1<TAB>1<TAB>LP-FORC<TAB>0.1<TAB>5.1e-06     block 1, point 0: calibration
//     LP-FORC-s1-1-1<TAB>LP-FORC-s1<TAB>s1<TAB>2<TAB>LP-FORC<TAB>0.099<TAB>5.0e-06   block 1, point 1: Ba
//     LP-FORC-s1-1-2<TAB>LP-FORC-s1<TAB>s1<TAB>3<TAB>LP-FORC<TAB>0.1<TAB>5.1e-06     the curve rises to saturation
//     LP-FORC-s1-2-0<TAB>...                                                          the next block
//
// A record is a FORC record when "LP-FORC" stands in its method codes
// (colon-separated), its experiment or its measurement name, as PmagPy
// reads them; the others, and records of quality b, are passed over. The
// field is meas_field_dc (tesla), or treat_dc_field where that cell is
// empty; the moment the first of magn_moment, magn_uncal, magn_mass and
// magn_volume that the table has. Records are taken in the order of their
// sequence number where every FORC record has one, else in table order.
// Curves: where every measurement name ends in "-BLOCK-POINT", one curve a
// block, its point 0 the calibration point measured before it; otherwise a
// curve is a run of rising fields and a run of one point is the
// calibration point of the curve after it, as in a MicroMag file. A
// record whose field or moment cell is empty or NaN is left out; the curve
// it belonged to keeps the rest.
//
// PmagPy writes the column names on the first line, without the line
// "tab<TAB>measurements" before them; such a table (its first line naming
// specimen and meas_field_dc or treat_dc_field) is read as if it were there.
// A table of the 2.5 data model is read from its own names
// (er_specimen_name, magic_method_codes, measurement_lab_field_dc,
// treatment_dc_field, measurement_magn_moment, measurement_flag).
//
// holdsMagicForcs reads only the first line, and the columns and first
// record of a table that opens the file: a file that opens with a
// measurements table whose first record is a FORC record holds FORCs. The records of one specimen and experiment make one diagram.
// Reports (segment 0x2A30): a field or moment that is not a number "Not a
// number" in line N, column C (0x0001); a table without a field or moment
// column "Missing column" (0x0002); no FORC record, or none usable, "Input
// past end of file" (0x0003); FORC records of a second specimen or
// experiment "Illegal function call" naming both (0x0004).

#include <string_view>

#include "input/ByteSource.h"
#include "input/ForcFile.h"

namespace hysgraf {

bool holdsMagicForcs(ByteSource& source);

// The same question of a MagIC upload file, whose first measurements table
// (3.0 measurements or 2.5 magic_measurements) may come after other
// tables: true when its first record is a FORC record and no table of
// hysteresis parameters (specimens with hyst_ or rem_bcr columns,
// rmag_hysteresis) comes before it, since such a file has always given the
// Day diagram of those parameters. Reads on to that table's first record:
// callers hand it the head of the file they have peeked at.
bool holdsMagicForcTable(ByteSource& source);
// Whether a first line opens a table that holdsMagicForcTable looks into:
// a MagIC "tab" line, or the column names of PmagPy's table without it.
bool mayHoldMagicForcs(std::string_view firstLine);

ForcFile readMagicForcs(ByteSource& source);

} // namespace hysgraf
