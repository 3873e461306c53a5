#include "output/OutputFile.h"

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/SystemError.h"

namespace hysgraf {
namespace {

constexpr std::uint16_t outputSegment = 0x1200;
constexpr Location emptyNameSite{outputSegment, 0x0001};
constexpr Location linkSite{outputSegment, 0x0003};
constexpr Location directoryMissingSite{outputSegment, 0x0004};
constexpr Location temporarySite{outputSegment, 0x0005};
constexpr Location openTargetSite{outputSegment, 0x0006};
constexpr Location writeSite{outputSegment, 0x0007};
constexpr Location closeSite{outputSegment, 0x0009};
constexpr Location renameSite{outputSegment, 0x000A};
constexpr Location permissionSite{outputSegment, 0x000B};
constexpr Location targetStatusSite{outputSegment, 0x000C};
constexpr Location outOfMemorySite{outputSegment, 0x000D};

// Bytes gathered before they go to the system in one write.
constexpr std::size_t bufferCapacity = 64 * 1024;
// Links followed before the name counts as a loop, as the system counts.
constexpr int maximumLinks = 40;

[[noreturn]] void raiseErrno(int error, SystemOperation operation, Location where)
{
    throw FatalError(errorCodeForErrno(error, operation), where);
}

// ---------------------------------------------------------------------------
// Removal of temporary files on SIGINT, SIGTERM and SIGHUP.
//
// A signal handler is handed nothing but the signal's number, so the names
// of the temporary files that such a signal must remove have to lie where
// the handler can reach them: this fixed table, which is changed only while
// the three signals are blocked. The handlers are in place only while some
// temporary file exists, and only for signals whose action was the default
// one (a signal the caller ignores stays ignored). After removing the files
// the handler gives the signal its default action again, so the program
// ends as it would have without it.

constexpr int removalSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int removalSlotCount = 8;

struct PendingRemoval {
    volatile std::sig_atomic_t inUse;
    char path[PATH_MAX];
};

PendingRemoval pendingRemovals[removalSlotCount];
struct sigaction previousActions[std::size(removalSignals)];
bool handlerInstalled[std::size(removalSignals)];
int slotsInUse = 0;

extern "C" void removeTemporaryFiles(int signalNumber)
{
    for (PendingRemoval& slot : pendingRemovals) {
        if (slot.inUse != 0)
            ::unlink(slot.path);
    }
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber); // delivered when the handler returns
}

sigset_t removalSignalSet()
{
    sigset_t set;
    ::sigemptyset(&set);
    for (int signalNumber : removalSignals)
        ::sigaddset(&set, signalNumber);
    return set;
}

// The three signals held back for as long as it lives.
class BlockedRemovalSignals {
public:
    BlockedRemovalSignals()
    {
        const sigset_t set = removalSignalSet();
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    BlockedRemovalSignals(const BlockedRemovalSignals&) = delete;
    BlockedRemovalSignals& operator=(const BlockedRemovalSignals&) = delete;
    ~BlockedRemovalSignals() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

// Called with the signals blocked. -1 when the name does not fit or the
// table is full: the file is then removed on every path but a signal.
int notePendingRemoval(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < removalSlotCount; ++i) {
        PendingRemoval& slot = pendingRemovals[i];
        if (slot.inUse != 0)
            continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.inUse = 1;
        if (slotsInUse++ == 0) {
            struct sigaction action {};
            action.sa_handler = removeTemporaryFiles;
            action.sa_mask = removalSignalSet();
            for (std::size_t k = 0; k < std::size(removalSignals); ++k) {
                ::sigaction(removalSignals[k], nullptr, &previousActions[k]);
                handlerInstalled[k] = (previousActions[k].sa_flags & SA_SIGINFO) == 0
                    && previousActions[k].sa_handler == SIG_DFL;
                if (handlerInstalled[k])
                    ::sigaction(removalSignals[k], &action, nullptr);
            }
        }
        return i;
    }
    return -1;
}

// Called with the signals blocked.
void forgetPendingRemoval(int slot)
{
    if (slot < 0)
        return;
    pendingRemovals[slot].inUse = 0;
    if (--slotsInUse == 0) {
        for (std::size_t k = 0; k < std::size(removalSignals); ++k) {
            if (handlerInstalled[k])
                ::sigaction(removalSignals[k], &previousActions[k], nullptr);
            handlerInstalled[k] = false;
        }
    }
}

// ---------------------------------------------------------------------------

// The directory part of a name, with its trailing slash; empty for a name
// in the working directory.
std::string directoryPart(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// The name with every symbolic link along its last component followed; a
// relative link is taken from the directory of the link.
std::string followLinks(std::string path)
{
    for (int hops = 0;; ++hops) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        if (hops == maximumLinks)
            raiseErrno(ELOOP, SystemOperation::Writing, linkSite);
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            raiseErrno(errno, SystemOperation::Writing, linkSite);
        if (static_cast<std::size_t>(length) == target.size())
            raiseErrno(ENAMETOOLONG, SystemOperation::Writing, linkSite);
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : directoryPart(path) + target;
    }
}

mode_t creationMode()
{
    // The umask can only be read by setting it; the program runs on one
    // thread, so putting it straight back is safe.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A socket that exists as a name is written by connecting to it.
int connectSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        raiseErrno(ENAMETOOLONG, SystemOperation::Writing, openTargetSite);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        raiseErrno(errno, SystemOperation::Writing, openTargetSite);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(descriptor);
        raiseErrno(error, SystemOperation::Writing, openTargetSite);
    }
    return descriptor;
}

} // namespace

OutputFile::OutputFile(std::string_view path, std::optional<FileIdentity> input)
{
    if (path.empty())
        throw FatalError(ErrorCode::BadFileName, emptyNameSite);
    if (path == standardOutput) {
        descriptor_ = STDOUT_FILENO;
        ownsDescriptor_ = false;
        if (input && descriptorIdentity(STDOUT_FILENO) == input)
            throw FatalError(ErrorCode::PermissionDenied, OutputFile::sameAsInputSite);
        return;
    }

    targetPath_ = followLinks(std::string(path));
    struct stat status {};
    const bool exists = ::stat(targetPath_.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) {
        if (errno == ENOTDIR)
            throw FatalError(ErrorCode::PathNotFound, directoryMissingSite);
        raiseErrno(errno, SystemOperation::Writing, targetStatusSite);
    }
    if (exists && input && fileIdentity(status) == input)
        throw FatalError(ErrorCode::PermissionDenied, OutputFile::sameAsInputSite);

    if (exists && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode))
            raiseErrno(EISDIR, SystemOperation::Writing, openTargetSite);
        if (S_ISSOCK(status.st_mode)) {
            descriptor_ = connectSocket(targetPath_);
            return;
        }
        for (;;) {
            descriptor_ = ::open(targetPath_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (descriptor_ >= 0)
                return;
            if (errno != EINTR)
                raiseErrno(errno, SystemOperation::Writing, openTargetSite);
        }
    }

    std::string name = directoryPart(targetPath_) + ".hysgraf-XXXXXX";
    {
        const BlockedRemovalSignals blocked;
        descriptor_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (descriptor_ < 0) {
            // The temporary's name is new, so a missing entry is the directory.
            if (errno == ENOENT || errno == ENOTDIR)
                throw FatalError(ErrorCode::PathNotFound, directoryMissingSite);
            raiseErrno(errno, SystemOperation::OpenForReading, temporarySite);
        }
        temporaryPath_ = name;
        removalSlot_ = notePendingRemoval(temporaryPath_);
    }
    try {
        if (exists) {
            // The replaced file's owner and group stay where the system
            // allows it (as root, or a group of the user's); its permission
            // bits always.
            if (::fchown(descriptor_, status.st_uid, status.st_gid) != 0 && errno != EPERM)
                raiseErrno(errno, SystemOperation::Writing, permissionSite);
            if (::fchmod(descriptor_, status.st_mode & 0777) != 0)
                raiseErrno(errno, SystemOperation::Writing, permissionSite);
        } else if (::fchmod(descriptor_, creationMode()) != 0) {
            raiseErrno(errno, SystemOperation::Writing, permissionSite);
        }
    } catch (...) {
        // No destructor runs for an object whose constructor failed.
        discard();
        throw;
    }
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() noexcept
{
    if (descriptor_ >= 0 && ownsDescriptor_)
        ::close(descriptor_);
    descriptor_ = -1;
    if (!temporaryPath_.empty() && !committed_) {
        const BlockedRemovalSignals blocked;
        ::unlink(temporaryPath_.c_str());
        forgetPendingRemoval(removalSlot_);
        temporaryPath_.clear();
    }
}

void OutputFile::write(std::span<const unsigned char> bytes)
{
    raisePendingError();
    if (buffer_.size() + bytes.size() > bufferCapacity)
        flushBuffer();
    if (bytes.size() >= bufferCapacity) {
        writeOut(bytes.data(), bytes.size());
        return;
    }
    if (buffer_.capacity() == 0)
        buffer_.reserve(bufferCapacity);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void OutputFile::write(std::string_view text)
{
    write(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

bool OutputFile::writeCallback(void* closure, const unsigned char* data, std::size_t size) noexcept
{
    auto* file = static_cast<OutputFile*>(closure);
    try {
        file->write(std::span(data, size));
        return true;
    } catch (const FatalError& error) {
        file->pendingError_ = error;
    } catch (const std::bad_alloc&) {
        file->pendingError_ = FatalError(ErrorCode::OutOfMemory, outOfMemorySite);
    }
    return false;
}

void OutputFile::commit()
{
    raisePendingError();
    flushBuffer();
    if (temporaryPath_.empty()) {
        closeDescriptor();
        committed_ = true;
        return;
    }
    // No fsync: the rename already keeps a failed or killed run from leaving
    // a partial file, and flushing every picture to the disk cost as much as
    // drawing it (bench/README.md, "Start-up and the output file") to guard
    // only against a power cut, after which a picture is made again from its
    // data in milliseconds.
    closeDescriptor();
    const BlockedRemovalSignals blocked;
    if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0)
        raiseErrno(errno, SystemOperation::Writing, renameSite);
    committed_ = true;
    forgetPendingRemoval(removalSlot_);
}

void OutputFile::raisePendingError()
{
    if (pendingError_) {
        const FatalError error = *pendingError_;
        pendingError_.reset();
        throw error;
    }
}

void OutputFile::flushBuffer()
{
    if (buffer_.empty())
        return;
    writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void OutputFile::writeOut(const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t count = ::write(descriptor_, data, size);
        if (count >= 0) {
            data += count;
            size -= static_cast<std::size_t>(count);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A non-blocking target (standard output can be one): wait
            // until it takes bytes again.
            pollfd request{descriptor_, POLLOUT, 0};
            ::poll(&request, 1, -1);
            continue;
        }
        raiseErrno(errno, SystemOperation::Writing, writeSite);
    }
}

// A close can report a write that failed late (a full disk over NFS, say).
void OutputFile::closeDescriptor()
{
    if (!ownsDescriptor_ || descriptor_ < 0)
        return;
    const int result = ::close(descriptor_);
    descriptor_ = -1;
    if (result != 0 && errno != EINTR)
        raiseErrno(errno, SystemOperation::Writing, closeSite);
}

void writeWholeFile(std::string_view path, std::span<const unsigned char> bytes, std::optional<FileIdentity> input)
{
    OutputFile file(path, input);
    file.write(bytes);
    file.commit();
}

} // namespace hysgraf
