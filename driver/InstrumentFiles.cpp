/*
 * Settles names and conditions for instrument files before their curves are read. Names are cut
 * from the typed argument, and a remanence file is sought beside the data file by changing its
 * extension. The temperature that a loop file states is read on its own. Those temperatures,
 * gathered per file by the caller, are then compared with one another and with the one asked for.
 */
#include "driver/InstrumentFiles.h"

#include <sys/stat.h>

#include <cmath>
#include <map>
#include <set>

#include "common/Translation.h"
#include "input/InputList.h"
#include "input/InstrumentInput.h"
#include "input/MicroMagFile.h"
#include "input/PeekedSource.h"

namespace hysgraf {

std::string typedFileName(std::string_view argumentText)
{
    const std::size_t start = argumentText.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return {};
    argumentText.remove_prefix(start);
    // The length 2 is given because the NUL is one of the characters sought; without it the view
    // would stop before the NUL. Spaces inside or after the name are kept.
    return std::string(argumentText.substr(0, argumentText.find_first_of(std::string_view("\r\0", 2))));
}

// Drops the directories, then what follows the last point: "lab/A1.b.vsm" gives "A1.b". A name
// without a point stays whole, because substr takes npos as the rest.
std::string specimenName(std::string_view typedName)
{
    const std::size_t slash = typedName.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? typedName : typedName.substr(slash + 1);
    return std::string(name.substr(0, name.rfind('.')));
}

std::string refusedFileNote(std::string_view fileName, const FatalError& error)
{
    // Translators: the file's name, then the report of what is wrong with it.
    return "hysgraf: " + fillIn(translated("arquivo {} recusado: {}"), {reportDetail(fileName, 200), error.message()})
        + '\n';
}

// Tries the extensions in the order of remanenceExtensions and returns the first file that opens,
// with the name to show for it. None comes back when no candidate exists or the data file's own
// name has no extension.
std::optional<RemanenceFile> openRemanenceFile(std::string_view dataFileName, std::string_view typedName)
{
    const std::size_t point = dataFileName.rfind('.');
    const std::size_t separator = dataFileName.find_last_of("/\\");
    // A point before the last separator belongs to a directory, and replacing what follows it
    // would name another path.
    if (point == std::string_view::npos || (separator != std::string_view::npos && point < separator))
        return std::nullopt;
    const std::string_view extension = dataFileName.substr(point + 1);
    const std::size_t typedPoint = typedName.rfind('.');
    // The first letter of the typed extension decides the case of the whole shown one; the file
    // itself is opened with the candidate as listed.
    const bool lowerCase = typedPoint != std::string_view::npos && typedPoint + 1 < typedName.size()
        && typedName[typedPoint + 1] >= 'a' && typedName[typedPoint + 1] <= 'z';
    for (const std::string_view candidate : remanenceExtensions) {
        if (candidate == extension)
            continue;
        try {
            InputFile file = openMeasurementFile(std::string(dataFileName.substr(0, point + 1)) + std::string(candidate));
            // A name typed without its extension was given ".VSM".
            std::string shown(typedName.substr(0, typedPoint == std::string_view::npos ? typedName.size() : typedPoint));
            shown += '.';
            for (char c : candidate)
                shown += lowerCase ? static_cast<char>(c - 'A' + 'a') : c;
            return RemanenceFile{std::move(file), std::move(shown)};
        } catch (const FatalError& error) {
            // Only a missing file moves on to the next extension; a file that is there but fails
            // to open for another reason ends the search with its error.
            if (error.code() != ErrorCode::FileNotFound)
                throw;
        }
    }
    return std::nullopt;
}

std::optional<double> loopFileTemperature(const std::string& path)
{
    struct stat status {};
    // Checked before opening because reading a pipe or device here would use up bytes that the
    // real reading needs, or wait for them.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    try {
        InputFile file = openMeasurementFile(path);
        PeekedSource peeked(file);
        // The first line is peeked, so readMicroMagTemperature is handed the same source that was
        // tested.
        if (!isMicroMagFirstLine(peeked.firstLine()))
            return std::nullopt;
        return readMicroMagTemperature(peeked);
    } catch (const FatalError&) {
        // The file's reader reports what is wrong with it in its turn.
        return std::nullopt;
    }
}

InstrumentConditions instrumentConditions(std::span<const LoopFileCondition> files, std::optional<double> asked)
{
    InstrumentConditions conditions;
    std::map<std::string_view, std::set<std::string>> labels;
    // Labels are compared instead of the numbers, so two temperatures that give the same label
    // count as one. Files without a temperature or a label add nothing.
    for (const LoopFileCondition& file : files)
        if (file.temperature)
            if (const std::optional<std::string> label = temperatureLabel(*file.temperature))
                labels[file.specimen].insert(*label);
    for (const auto& [specimen, held] : labels)
        if (held.size() > 1)
            conditions.severalTemperatures.emplace(specimen);
    if (!asked)
        return conditions;
    TemperatureChoice& choice = conditions.temperature.emplace();
    choice.asked = *asked;
    std::optional<double> nearest;
    // The comparison is strict, so of two files equally far from the temperature asked for, the
    // earlier one stays.
    for (const LoopFileCondition& file : files)
        if (file.temperature && (!nearest || std::fabs(*file.temperature - *asked) < std::fabs(*nearest - *asked)))
            nearest = file.temperature;
    // The nearest is recorded only when it is more than 1 away: with 300 asked, 298.5 is recorded,
    // while 299 leaves the field unset, as does a run where no file has a temperature.
    if (nearest && std::fabs(*nearest - *asked) > 1.0)
        choice.nearest = nearest;
    return conditions;
}

} // namespace hysgraf
