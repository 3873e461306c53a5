#pragma once
// MagicTable: the hysteresis parameters of a MagIC text file, from its
// specimens table (data model 3.0) or rmag_hysteresis table (2.5).
//
//     tab<TAB>specimens
//     specimen<TAB>hyst_bc<TAB>hyst_bcr<TAB>hyst_mr_moment<TAB>hyst_ms_moment
//     sp01<TAB>0.0203<TAB><TAB>3.1e-6<TAB>1.45e-5        the loop
//     sp01<TAB><TAB>0.0452<TAB><TAB>                     the backfield curve
//
// gives one sample, sp01, with Hc 0.0203, Hcr 0.0452, Mrs 3.1e-6, Ms
// 1.45e-5. Each value is the mean of the records of its specimen that
// carry it; samples come in the order their specimens first appear.
//
//     3.0 specimens     specimen; Hc hyst_bc; Hcr rem_bcr, else hyst_bcr;
//                       Mrs and Ms the first complete pair of hyst_mr_moment/
//                       hyst_ms_moment, hyst_mr_mass/hyst_ms_mass,
//                       hyst_mr_volume/hyst_ms_volume; else the ratios
//                       hyst_bcr_bc and hyst_mr_ms
//     2.5 rmag_hysteresis   er_specimen_name; hysteresis_bc, hysteresis_bcr,
//                       hysteresis_mr_moment, hysteresis_ms_moment
//
// Records whose result_quality is "b" are left out, as the file asks. MagIC
// keeps no uncertainties for these values, so every error is 0. A specimen
// with none of the values is passed over in silence and costs nothing; one
// with some but not all is left out and noted, and so is one whose Hc or Ms
// is 0 (or written non-zero but below the single range), and a record with
// values but a blank specimen name. A column used that two columns of the
// table carry is "Duplicate column". An upload file's other tables are
// passed over; a file in which no table has any of these columns raises
// "No hysteresis columns" (segment 0x2500), a cell in a column used that is
// not a number "Not a number in line N, column C".
//
// One point per specimen and condition: records of one specimen measured
// under different conditions (input/MagicCondition.h: temperatures, or the
// experiments of a temperature series) are never averaged together. Where
// a table holds more than one condition, each point is named by its
// specimen and condition ("TC04-12-04-004 10 K"); records of one specimen
// under one condition are averaged as above.
//
// One specimen, one source: when a file holds both a table of parameters
// (specimens, rmag_hysteresis) and a measurements table, a specimen found
// in both is drawn once, from the table of parameters, and the loops are
// reduced only for the specimens that table lacks; with
// CurveSource::Loops (--reduce) the other way round. notes.sources then
// counts the points from each. Points keep the order of their tables in
// the file.
//
// With a temperature chosen (--temperature K) only the points measured
// within 1 K of K are drawn; when there is none, those within 1 K of the
// nearest temperature the file holds, which notes.temperature names.
// Points without a temperature are then left out and counted there.
//
// The tables read are listed, by name, in magicTableReaders (MagicTable.cpp):
// another table's reader is one line there, a function that reads the
// records of the current table of a MagicText and returns false when the
// table holds none of its columns.

#include <optional>

#include "input/ByteSource.h"
#include "input/InputNotes.h"
#include "input/MagicMeasurements.h"
#include "input/SampleTable.h"
#include "input/UnusableRows.h"

namespace hysgraf {

// Where a specimen of both a table of parameters and a measurements table
// is drawn from.
enum class CurveSource { ParametersTable, Loops };

struct MagicChoices {
    CurveSource source = CurveSource::ParametersTable;
    std::optional<double> temperature; // in K: only the points measured there
    LoopReducer reducer {};            // the method of each loop: required to reduce one
    LoopBatchReducer batchReducer {};  // where given, the same method over each table's loops at once
};

// Measurements tables (3.0 measurements, 2.5 magic_measurements) are
// reduced through MeasurementsCurves once the whole file is read; `visit`
// sees each reduced point's curves. A file whose only hysteresis data would
// be measurements tables without a loop raises "No hysteresis loop", naming
// the curves the tables hold.
//
// `groupBy` (--group-by), when not empty, names a column of the hysteresis
// tables (its 2.5 form too: "site" finds er_site_name): each point goes to
// the group of its specimen's cell there, from the specimen's first record
// (SampleTable::selectGroup); a point of a measurements table without the
// column takes its specimen's group from a table of parameters of the file.
// A file in which no hysteresis table has the column is "Missing column"
// with the name given.
InputNotes readMagicTables(ByteSource& source, SampleTable& table, const SpecimenVisitor& visit = {},
    const MagicChoices& choices = {}, const UnusableRowSink& unusable = {}, std::string_view groupBy = {});

} // namespace hysgraf
