#pragma once
// readInstrumentSpecimen: one specimen from the files of a magnetometer,
// its loop file and the remanence file beside it.
//
//     InstrumentOptions options{"X", units, openRemanence};
//     MagicMeasurementsResult r = readInstrumentSpecimen(loopFile, kind, table, visit, options, notes);
//
// The loop file is a MicroMag file or two-column text (told apart by the
// caller from its first line). The remanence file, when
// openRemanenceFile gives one, is read after the loop: a MicroMag file or
// two-column text of a backfield curve (or one that does not say what it
// holds). A remanence file of another curve is not used and said in
// notes.unusedRemanence; the loop is then reduced as one without its
// remanence curve, which the method leaves out with that reason. Of a
// remanence file of both curves the backfield segments are used and the
// IRM acquisition counted in notes.unusedIrmPoints (one without backfield
// segments is a file of another curve).
// A loop file that holds no loop is "No hysteresis loop", the curve it
// holds named in the detail (a FORC file among them, never misread).
// With PointName::SpecimenAndTemperature and a temperature in the loop
// file, the point is named by both, and its ReducedSpecimen gives the
// specimen and the temperature apart (tableSpecimen, namedTemperature).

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

// How an instrument's point is named: by its specimen, or by its specimen
// and the temperature of its loop file ("X 10 K"), for a specimen that the
// run's inputs hold at more than one temperature.
enum class PointName { Specimen, SpecimenAndTemperature };

struct InstrumentOptions {
    std::string specimen;             // the name of the loop file without its directory and extension
    std::optional<ColumnUnits> units; // given on the command line
    // The remanence file of the loop, or null when there is none.
    std::function<std::unique_ptr<ByteSource>()> openRemanenceFile;
    LoopReducer reducer {}; // the method of the loop: required to reduce one
    PointName pointName = PointName::Specimen;
    // --temperature K: the loop is drawn only when measured within 1 K of
    // `nearest` where the run chose another temperature, else of `asked`;
    // a loop without a temperature is left out and counted in
    // notes.temperature.
    std::optional<TemperatureChoice> temperature;
};

// "10 K": a temperature by its whole kelvin, as the MagIC conditions name
// theirs; none for one that is no temperature.
std::optional<std::string> temperatureLabel(double kelvin);

// Whether a failure is one of an instrument's file (its bytes, its units,
// the curve it holds) rather than of the reduction or of the run.
bool isInstrumentFileFault(Location location);

// Which reader a first line is for, if any of them.
std::optional<InstrumentFormat> instrumentFormat(std::string_view firstLine);

InstrumentCurve readInstrumentCurve(ByteSource& source, InstrumentFormat format, const std::optional<ColumnUnits>& units);

// `fallback`: as readTwoColumnFile has it (input/TwoColumnFile.h); when it
// is taken, nothing else is done.
MagicMeasurementsResult readInstrumentSpecimen(ByteSource& loopFile, InstrumentFormat format, SampleTable& table,
    const SpecimenVisitor& visit, const InstrumentOptions& options, InputNotes& notes,
    MeasurementFileFallback* fallback = nullptr);

} // namespace hysgraf
