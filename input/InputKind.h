#pragma once
// InputKind: which reader a file is for, told from its first line that
// holds something (after UTF-8 byte-order marks; blank lines and MagIC
// separators before it are passed over), never from its name.
//
//     tab<TAB>specimens                  MagIC text file: first cell "tab" or
//                                        "tab delimited", then a table name
//     amostra;Hcr [mT];Hc [mT];...       delimited table: a header row with no
//                                        number in it that names the sample
//                                        column and a parameter column, or two
//                                        parameter columns (DelimitedTable.h)
//     MicroMag 2900/3900 Data File ...   a MicroMag file, every series, and
//     "Model 2900 ASCII Data File",...   the oldest (input/MicroMagFile.h)
//     Field (mT);Moment (emu)            two-column text: heads naming the
//     1000;2,5E-3                        field and the moment, or two numbers
//                                        (input/TwoColumnFile.h), when the
//                                        line is no other table's header
//     AMO,Basalt 12,0.0153,g             anything else, and always a first
//                                        cell AMO or PAR: the measurement file
//
// A control character does not hide a table's header: the line is told
// apart without it, and the table's reader then reports "Not a text file".
//
// readSamples is the one entry point of the program's input: it peeks at
// the first line, picks the reader, and fills the table through it.

#include <string_view>

#include "input/ByteSource.h"
#include "input/InputNotes.h"
#include "input/MagicTable.h"
#include "input/InstrumentInput.h"
#include "input/SampleTable.h"
#include "input/UnusableRows.h"

namespace hysgraf {

enum class InputKind { MeasurementFile, MagicText, DelimitedTable, MicroMagFile, TwoColumnText };

struct DetectedInput {
    InputKind kind = InputKind::MeasurementFile;
    char delimiter = ','; // of a delimited table
    friend bool operator==(const DetectedInput&, const DetectedInput&) = default;
};

// `firstLine` without its line end; `complete` false when it was cut short
// (a line longer than anything peeked), which only a MagIC file survives.
DetectedInput detectInputKind(std::string_view firstLine, bool complete = true);

// `visit` sees the curves of each specimen reduced from a MagIC
// measurements table (input/MagicMeasurements.h) or of an instrument's
// loop; `magic` is what a MagIC file's points are chosen by
// (input/MagicTable.h); `unusable` the rows of a table that cannot be used,
// which are then passed over (input/UnusableRows.h); `instrument` is for an
// instrument's files (input/InstrumentInput.h). The measurement file has no
// unusable rows: every item of it reads as something. `readAs`, when
// given, is set to the kind the source is read as before it is read, so
// that a caller knows which reader a failure comes from. `groupBy`: the
// column whose values group a table's samples (--group-by), for MagIC
// files and delimited tables; the other kinds do not look at it.
InputNotes readSamples(ByteSource& source, SampleTable& table, const SpecimenVisitor& visit = {},
    const MagicChoices& magic = {}, const UnusableRowSink& unusable = {}, const InstrumentOptions& instrument = {},
    InputKind* readAs = nullptr, std::string_view groupBy = {});

} // namespace hysgraf
