#pragma once
// readInstrumentSpecimen: one specimen from the files of a magnetometer,
// its loop file and the remanence file beside it.
//
//     InstrumentOptions options{"X", units, openRemanence};
//     MeasurementsResult r = readInstrumentSpecimen(loopFile, kind, table, visit, options, notes);
//
// The loop file is a MicroMag file or two-column text (told apart by the
// caller from its first line). The remanence file, when
// openRemanenceFile gives one, is read after the loop: a MicroMag file or
// two-column text of a backfield curve (or one that does not say what it
// holds). A remanence file of another curve is not used and said in
// notes.unusedRemanence; the loop is then reduced as one without its
// remanence curve, which the method leaves out with that reason.
// A loop file that holds no loop is "No hysteresis loop", the curve it
// holds named in the detail (a FORC file among them, never misread).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/FatalError.h"
#include "input/ByteSource.h"
#include "input/InputNotes.h"
#include "input/InstrumentCurve.h"
#include "input/TwoColumnFile.h"

namespace hysgraf {

enum class InstrumentFormat { MicroMag, TwoColumn };

struct InstrumentOptions {
    std::string specimen;             // the name of the loop file without its directory and extension
    std::optional<ColumnUnits> units; // given on the command line
    // The remanence file of the loop, or null when there is none.
    std::function<std::unique_ptr<ByteSource>()> openRemanenceFile;
    LoopReducer reducer {}; // the method of the loop (reduceLoop when empty)
};

// Whether a failure is one of an instrument's file (its bytes, its units,
// the curve it holds) rather than of the reduction or of the run.
bool isInstrumentFileFault(Location location);

// Which reader a first line is for, if any of them.
std::optional<InstrumentFormat> instrumentFormat(std::string_view firstLine);

InstrumentCurve readInstrumentCurve(ByteSource& source, InstrumentFormat format, const std::optional<ColumnUnits>& units);

// `fallback`: as readTwoColumnFile has it (input/TwoColumnFile.h); when it
// is taken, nothing else is done.
MeasurementsResult readInstrumentSpecimen(ByteSource& loopFile, InstrumentFormat format, SampleTable& table,
    const SpecimenVisitor& visit, const InstrumentOptions& options, InputNotes& notes,
    MeasurementFileFallback* fallback = nullptr);

} // namespace hysgraf
