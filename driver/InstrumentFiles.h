#pragma once
// InstrumentFiles: the names around an instrument's loop file, for the run.
//
//     typedFileName(" ../lab/K7.hys")           "../lab/K7.hys" (the data file's
//                                               name as typed, not in capitals)
//     specimenName("../lab/K7.hys")             "K7"
//     openRemanenceFile("../LAB/K7.HYS", "../lab/K7.hys")
//                                               ../LAB/K7.DCD opened, shown as
//                                               "../lab/K7.dcd"
//
// The remanence file of a loop file is the same name with the extension
// DCD, IRM, BCR, REM or BF, tried in that order and found whatever the letter
// case (openMeasurementFile's rule); a name without an extension has none.
// A name that is not there is passed over; any other failure to open one is
// raised.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "common/FatalError.h"
#include "input/InputNotes.h"
#include "input/InputFile.h"

namespace hysgraf {

// The extensions a remanence file may have, for a report about them.
inline constexpr std::string_view remanenceExtensionsText = ".dcd, .irm, .bcr, .rem, .bf";

std::string typedFileName(std::string_view argumentText);

std::string specimenName(std::string_view typedName);

struct RemanenceFile {
    InputFile file;
    std::string typedName; // as the user would have typed it
};

std::optional<RemanenceFile> openRemanenceFile(std::string_view dataFileName, std::string_view typedName);

// "hysgraf: arquivo X.hys recusado: Not a number in line 12": which file
// a report is about, beside the report itself.
std::string refusedFileNote(std::string_view fileName, const FatalError& error);

// The temperature (K) that the header of the loop file at `path` gives,
// read before the run reads its inputs; none for a file that is not a
// regular MicroMag file (a pipe is read once, by its reader) or gives none.
std::optional<double> loopFileTemperature(const std::string& path);

struct LoopFileCondition {
    std::string specimen;
    std::optional<double> temperature; // K
};

// What the temperatures of a run's loop files decide before they are read:
// the specimens that the files hold at more than one temperature (by the
// whole kelvin), whose points are named with it; and under --temperature K
// (`asked`) the choice the instrument reader applies: within 1 K of K, else
// of the nearest temperature of the files.
struct InstrumentConditions {
    std::unordered_set<std::string> severalTemperatures;
    std::optional<TemperatureChoice> temperature;
};
InstrumentConditions instrumentConditions(std::span<const LoopFileCondition> files, std::optional<double> asked);

} // namespace hysgraf
