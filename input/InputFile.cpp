/*
 * Opens a measurement file by walking its name one component at a time from a directory
 * descriptor, and hands the result over as a byte source. The name is first checked purely as
 * text, so a malformed one is refused before any system call. Each directory on the way is then
 * looked up inside the one before it, and the last component is opened and checked to be no
 * directory. Descriptors met on the way close themselves when a step throws; the last one passes
 * to the InputFile, which owns it from then on.
 */
#include "input/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/SystemError.h"

namespace hysgraf {
namespace {

// "Bad file name" can come from two checks and is told apart by its site: 0x0001 for a character,
// 0x0002 for the points of a component.
constexpr Location badCharacterSite{measurementFileSegment, 0x0001};
constexpr Location twoPointsSite{0x2400, 0x0002};
constexpr Location driveSite{0x2400, 0x0003};
constexpr Location directorySite{0x2400, 0x0010};
constexpr Location directoryMissingSite{0x2400, 0x0011};
constexpr Location lookupSite{0x2400, 0x0012};
constexpr Location openSite{0x2400, 0x0020};
constexpr Location fileMissingSite{0x2400, 0x0021};
constexpr Location notAFileSite{0x2400, 0x0022};
constexpr Location readSite{0x2400, 0x0030};

[[noreturn]] void raise(ErrorCode code, Location where) { throw FatalError(code, where); }

// Callers pass errno as the argument, so its value is taken before unwinding closes descriptors,
// which could change it.
[[noreturn]] void raiseErrno(int error, SystemOperation operation, Location where)
{
    raise(errorCodeForErrno(error, operation), where);
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool hasDriveLetter(std::string_view name)
{
    return name.size() >= 2 && name[1] == ':'
        && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

bool isDirectoryReference(std::string_view component) { return component == "." || component == ".."; }

// The characters of the whole name are checked before any component is, so "a.b.c/x+y" fails at
// badCharacterSite and not at twoPointsSite.
void checkFileName(std::string_view name)
{
    constexpr std::string_view refused = "\"+,:;<=>[]|";
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; as unsigned they are accepted.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 32)
            raise(ErrorCode::BadFileName, badCharacterSite);
        // "C:X.DAT" passes here and is refused later as a drive, while "1:X" and "AB:X" are bad
        // names.
        if (refused.find(static_cast<char>(c)) != std::string_view::npos && !(c == ':' && i == 1 && hasDriveLetter(name)))
            raise(ErrorCode::BadFileName, badCharacterSite);
    }
    std::size_t start = hasDriveLetter(name) ? 2 : 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !isSeparator(name[end]))
            ++end;
        const std::string_view component = name.substr(start, end - start);
        // Points are counted per component: "A.B/C.D" passes, "A.B.C" does not, and ".." is exempt
        // although "..." is refused.
        if (!isDirectoryReference(component) && std::count(component.begin(), component.end(), '.') >= 2)
            raise(ErrorCode::BadFileName, twoPointsSite);
        start = end + 1;
    }
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

// A descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept
        : fd_(fd)
    {
    }
    Descriptor(Descriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    // Swapping leaves the old descriptor in `other`, whose destructor closes it. In the directory
    // walk that closes the parent at the end of each pass.
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const noexcept { return fd_; }
    int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The name in `directory` that `component` designates: itself when it
// exists, else the first (in byte order) that equals it but for letter case.
// Empty when there is none.
std::string findEntry(int directory, const std::string& component)
{
    struct stat status {};
    if (::fstatat(directory, component.c_str(), &status, 0) == 0)
        return component;
    // Only absence leads to the search by letter case; a refusal such as denied access is reported
    // as itself.
    if (errno != ENOENT)
        raiseErrno(errno, SystemOperation::OpenForReading, lookupSite);

    // `directory` may be an O_PATH descriptor, which cannot be read, so "." is opened anew for
    // listing. A directory that may be searched but not listed still yields exact names; another
    // spelling then counts as not found.
    Descriptor listing(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.get() < 0)
        return {};
    DIR* stream = ::fdopendir(listing.get());
    if (stream == nullptr)
        return {};
    // The stream now owns the descriptor and closedir closes it; without the release it would be
    // closed twice.
    listing.release();
    std::string best;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view candidate = entry->d_name;
        // readdir gives no particular order, so the smallest match is kept: for "data.vsm",
        // "DATA.vsm" wins over "Data.vsm".
        if (equalIgnoringCase(candidate, component) && (best.empty() || candidate < best))
            best = candidate;
    }
    ::closedir(stream);
    return best;
}

} // namespace

InputFile::InputFile(InputFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1))
{
}

InputFile::~InputFile() { close(); }

// Resetting to -1 makes a second call harmless, including the destructor's after an explicit
// close.
void InputFile::close() noexcept
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

bool InputFile::rewind() noexcept
{
    return descriptor_ >= 0 && ::lseek(descriptor_, 0, SEEK_SET) == 0;
}

std::size_t InputFile::read(std::span<unsigned char> buffer)
{
    if (descriptor_ < 0)
        return 0;
    // Only an interrupted call is repeated. A successful one returns at once, perhaps with fewer
    // bytes than the buffer holds; zero marks the end of the data.
    for (;;) {
        const ssize_t count = ::read(descriptor_, buffer.data(), buffer.size());
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            raiseErrno(errno, SystemOperation::Reading, readSite);
    }
}

InputFile openMeasurementFile(std::string_view name)
{
    checkFileName(name);
    if (hasDriveLetter(name))
        raise(ErrorCode::DeviceUnavailable, driveSite);

    std::vector<std::string> components;
    // Empty components are dropped, so "A//B/" gives "A" and "B", and a trailing separator has no
    // effect.
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = start;
        while (end < name.size() && !isSeparator(name[end]))
            ++end;
        if (end > start)
            components.emplace_back(name.substr(start, end - start));
        start = end + 1;
    }
    const bool absolute = !name.empty() && isSeparator(name.front());
    // An empty name has no components either and gets the same error.
    if (components.empty())
        raise(ErrorCode::PathFileAccessError, notAFileSite); // the name is a directory, "/" or "\"

    Descriptor directory(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0)
        raiseErrno(errno, SystemOperation::OpenForReading, directorySite);

    // Stops before the last component, which names the file; a name of one component is looked up
    // directly in the starting directory.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        const std::string& component = components[i];
        const std::string entry = isDirectoryReference(component) ? component : findEntry(directory.get(), component);
        if (entry.empty())
            raise(ErrorCode::PathNotFound, directoryMissingSite);
        Descriptor next(::openat(directory.get(), entry.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (next.get() < 0) {
            // ENOTDIR means that a file stands where a directory is needed, which counts as a
            // missing path.
            if (errno == ENOENT || errno == ENOTDIR)
                raise(ErrorCode::PathNotFound, directoryMissingSite);
            raiseErrno(errno, SystemOperation::OpenForReading, directorySite);
        }
        directory = std::move(next);
    }

    const std::string& last = components.back();
    if (isDirectoryReference(last))
        raise(ErrorCode::PathFileAccessError, notAFileSite);
    const std::string entry = findEntry(directory.get(), last);
    if (entry.empty())
        raise(ErrorCode::FileNotFound, fileMissingSite);
    Descriptor file(::openat(directory.get(), entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        raiseErrno(errno, SystemOperation::OpenForReading, openSite);
    // A directory can be opened read-only without error, so the type is asked of the open
    // descriptor, which is also the very file that will be read.
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        raiseErrno(errno, SystemOperation::OpenForReading, openSite);
    if (S_ISDIR(status.st_mode))
        raise(ErrorCode::PathFileAccessError, notAFileSite);
    return InputFile(file.release());
}

} // namespace hysgraf
