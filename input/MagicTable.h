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
// The tables read are listed, by name, in magicTableReaders (MagicTable.cpp):
// another table's reader is one line there, a function that reads the
// records of the current table of a MagicText and returns false when the
// table holds none of its columns.

#include "input/ByteSource.h"
#include "input/InputNotes.h"
#include "input/MeasurementsTable.h"
#include "input/SampleTable.h"
#include "input/UnusableRows.h"

namespace hysgraf {

// A measurements table is reduced through readMeasurementsTable; `visit`
// sees each reduced specimen's curves. A file whose only hysteresis data
// would be a measurements table without a loop raises "No hysteresis loop".
InputNotes readMagicTables(ByteSource& source, SampleTable& table, const SpecimenVisitor& visit = {},
    const UnusableRowSink& unusable = {});

} // namespace hysgraf
