/*
 * Collects the regular files of a directory, groups file names into specimens, and opens a named
 * file or the standard input as an InputFile. Grouping works on names alone: files whose stems
 * agree but for letter case belong together when exactly one of them is a loop. The listing comes
 * in directory order, and the grouping sorts its own copy, so the order of the names given to it
 * does not matter.
 */
#include "input/InputList.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/SystemError.h"

namespace hysgraf {
namespace {

constexpr Location listSite{inputListSegment, 0x0001};
constexpr Location openSite{inputListSegment, 0x0002};
constexpr Location standardInputSite{inputListSegment, 0x0003};

char folded(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string foldedText(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = folded(c);
    return upper;
}

// The stem is the name up to its last point; a name without one, or whose
// only point begins it, has no extension.
std::size_t extensionPoint(std::string_view name)
{
    // "A.B.dcd" has the stem "A.B", while ".dcd" is all stem.
    const std::size_t point = name.rfind('.');
    return point == std::string_view::npos || point == 0 ? name.size() : point;
}

} // namespace

bool isRemanenceName(std::string_view name)
{
    const std::size_t point = extensionPoint(name);
    if (point == name.size())
        return false;
    // The extension is upper-cased before the search, so an entry of remanenceExtensions matches
    // only if it is written in upper case.
    const std::string extension = foldedText(name.substr(point + 1));
    return std::find(remanenceExtensions.begin(), remanenceExtensions.end(), extension) != remanenceExtensions.end();
}

std::vector<SpecimenFiles> pairSpecimenFiles(std::vector<std::string> names)
{
    // From here on files are referred to by their index in this sorted order, so `names` must not
    // be reordered again.
    std::sort(names.begin(), names.end());
    // For every stem, letter case aside: the files that are not remanence
    // curves, and those that are.
    struct Stem {
        std::vector<std::size_t> loops;
        std::vector<std::size_t> remanence;
    };
    std::map<std::string, Stem> stems;
    for (std::size_t i = 0; i < names.size(); ++i) {
        Stem& stem = stems[foldedText(std::string_view(names[i]).substr(0, extensionPoint(names[i])))];
        (isRemanenceName(names[i]) ? stem.remanence : stem.loops).push_back(i);
    }
    // Which specimen each name opens or joins, by the index of its first name.
    std::vector<std::size_t> leader(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        leader[i] = i;
    for (const auto& [key, stem] : stems) {
        // With two loops, as "A.hys", "a.hys" and "A.dcd", the curve has no single loop to join,
        // so each file stays a specimen of its own; so do curves without a loop.
        if (stem.loops.size() != 1 || stem.remanence.empty())
            continue;
        const std::size_t loop = stem.loops.front();
        for (std::size_t curve : stem.remanence)
            leader[curve] = loop;
    }
    std::vector<SpecimenFiles> specimens;
    // names.size() stands for "no place yet". For "A.dcd", "A.hys", "B.hys" the leaders are 1, 1,
    // 2: the first pass places A.hys at 0 and B.hys at 1, the second adds A.dcd to place 0.
    std::vector<std::size_t> slot(names.size(), names.size());
    // A specimen takes its place in the order of its loop, so a remanence
    // file that sorts before its loop ("A.dcd" before "A.hys") waits for it.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (leader[i] != i)
            continue;
        slot[i] = specimens.size();
        specimens.push_back({{names[i]}});
    }
    // Needs the pass above completed, so that every leader has its slot. The loop thus stands
    // first in its specimen, with its curves after it in sorted order.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (leader[i] != i)
            specimens[slot[leader[i]]].names.push_back(names[i]);
    }
    return specimens;
}

std::vector<std::string> inputFileNames(const std::string& path)
{
    const int listing = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        throw FatalError(errorCodeForErrno(errno, SystemOperation::OpenForReading), listSite);
    DIR* stream = ::fdopendir(listing);
    if (stream == nullptr) {
        // Saved first, since close may change errno.
        const int error = errno;
        ::close(listing);
        throw FatalError(errorCodeForErrno(error, SystemOperation::OpenForReading), listSite);
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        struct stat status {};
        // Links are followed: one to a regular file is listed, a dangling one is passed over.
        if (!name.starts_with('.') && ::fstatat(listing, entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode))
            names.emplace_back(name);
        // A failed fstatat leaves errno set, which would make a normal end look like a reading
        // error.
        errno = 0;
    }
    const int error = errno;
    ::closedir(stream);
    if (error != 0)
        throw FatalError(errorCodeForErrno(error, SystemOperation::Reading), listSite);
    return names;
}

// Takes the path as written, without the name checks and the search by letter case of
// openMeasurementFile.
InputFile openInputFile(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        throw FatalError(errorCodeForErrno(errno, SystemOperation::OpenForReading), openSite);
    return InputFile(descriptor);
}

InputFile openStandardInput()
{
    // A duplicate is handed out, so closing the InputFile leaves the process's standard input
    // open; both share one file position.
    const int descriptor = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0)
        throw FatalError(errorCodeForErrno(errno, SystemOperation::OpenForReading), standardInputSite);
    return InputFile(descriptor);
}

// Only without a directory does standardInputName mean the standard input; inside one it is an
// ordinary file name. "data" and "data/" both show "data/A.vsm".
std::string shownInputName(std::string_view directory, std::string_view name)
{
    if (directory.empty())
        return name == standardInputName ? std::string(standardInputShown) : std::string(name);
    std::string shown(directory);
    if (!shown.ends_with('/') && !shown.ends_with('\\'))
        shown += '/';
    return shown + std::string(name);
}

} // namespace hysgraf
