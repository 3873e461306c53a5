#include "output/OutputFile.h"

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/random.h>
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
constexpr Location permissionDeniedSite{outputSegment, 0x000E};

// Bytes gathered before they go to the system in one write.
constexpr std::size_t bufferCapacity = 64 * 1024;
// Links followed before the name counts as a loop, as the system counts.
constexpr int maximumLinks = 40;
// Names drawn for a temporary file before a directory full of them is a failure.
constexpr int maximumTemporaryAttempts = 100;

[[noreturn]] void raiseErrno(int error, SystemOperation operation, Location where)
{
    throw FatalError(errorCodeForErrno(error, operation), where);
}

// ---------------------------------------------------------------------------
// Removal of temporary files on the signals that end a process.
//
// A signal handler is handed nothing but the signal's number, so the names
// of the temporary files that such a signal must remove have to lie where
// the handler can reach them: this fixed table, which is changed only while
// those signals are blocked. The handlers are in place only while some
// temporary file exists, and only for signals whose action was the default
// one (a signal the caller ignores or handles stays as it was). After
// removing the files the handler gives the signal its default action again
// and raises it, so the program ends as it would have without it: by the
// same signal, with a core dump where the signal makes one.

// Every signal whose default action ends the process and that can be
// caught; the real-time signals follow at run time (SIGRTMIN is a call).
constexpr int fixedRemovalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
    SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
    SIGSYS};
constexpr int removalSlotCount = 8;
constexpr int signalCount = NSIG;

struct PendingRemoval {
    volatile std::sig_atomic_t inUse;
    int directory; // AT_FDCWD, or the directory the name is in
    char path[PATH_MAX];
};

PendingRemoval pendingRemovals[removalSlotCount];
struct sigaction previousActions[signalCount];
bool handlerInstalled[signalCount];
int slotsInUse = 0;

extern "C" void removeTemporaryFiles(int signalNumber)
{
    const int savedErrno = errno;
    for (PendingRemoval& slot : pendingRemovals) {
        if (slot.inUse != 0)
            ::unlinkat(slot.directory, slot.path, 0);
    }
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber); // delivered when the handler returns
    errno = savedErrno;
}

template <typename Visit>
void forEachRemovalSignal(Visit visit)
{
    for (int signalNumber : fixedRemovalSignals)
        visit(signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX && signalNumber < signalCount; ++signalNumber)
        visit(signalNumber);
}

sigset_t removalSignalSet()
{
    sigset_t set;
    ::sigemptyset(&set);
    forEachRemovalSignal([&](int signalNumber) { ::sigaddset(&set, signalNumber); });
    return set;
}

// The signals held back for as long as it lives.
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
int notePendingRemoval(int directory, const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < removalSlotCount; ++i) {
        PendingRemoval& slot = pendingRemovals[i];
        if (slot.inUse != 0)
            continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.directory = directory;
        slot.inUse = 1;
        if (slotsInUse++ == 0) {
            struct sigaction action {};
            action.sa_handler = removeTemporaryFiles;
            action.sa_mask = removalSignalSet();
            forEachRemovalSignal([&](int signalNumber) {
                ::sigaction(signalNumber, nullptr, &previousActions[signalNumber]);
                handlerInstalled[signalNumber] = (previousActions[signalNumber].sa_flags & SA_SIGINFO) == 0
                    && previousActions[signalNumber].sa_handler == SIG_DFL;
                if (handlerInstalled[signalNumber])
                    ::sigaction(signalNumber, &action, nullptr);
            });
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
        forEachRemovalSignal([](int signalNumber) {
            if (handlerInstalled[signalNumber])
                ::sigaction(signalNumber, &previousActions[signalNumber], nullptr);
            handlerInstalled[signalNumber] = false;
        });
    }
}

// ---------------------------------------------------------------------------

// The directory part of a name, with its trailing slash; empty for a name
// in the working directory.
std::string directoryPart(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// A descriptor number written in decimal, as the system's names spell it.
std::optional<int> descriptorNumber(std::string_view digits)
{
    if (digits.empty() || digits.size() > 9)
        return std::nullopt;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

// The descriptor a name designates without following a link at its end:
// the names the system gives the process's own descriptors, also where
// /proc is not mounted (as the shell takes them), and any name whose
// directory is this process's /proc/PID/fd (/dev/fd and /proc/self/fd are
// links to it), however it is reached.
std::optional<int> descriptorOfName(const std::string& path)
{
    if (path == "/dev/stdin")
        return STDIN_FILENO;
    if (path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
        if (path.starts_with(prefix))
            return descriptorNumber(std::string_view(path).substr(prefix.size()));
    }
    const std::size_t slash = path.rfind('/');
    const std::optional<int> number
        = descriptorNumber(slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1));
    if (!number)
        return std::nullopt;
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    char resolved[PATH_MAX];
    if (::realpath(directory.c_str(), resolved) == nullptr)
        return std::nullopt;
    const std::string process = "/proc/" + std::to_string(::getpid());
    if (resolved == process + "/fd" || resolved == process + "/task/" + std::to_string(::gettid()) + "/fd")
        return number;
    return std::nullopt;
}

struct ResolvedTarget {
    std::string path;              // links followed
    std::optional<int> descriptor; // when the name leads to one of the process's
};

// The name with every symbolic link along its last component followed; a
// relative link is taken from the directory of the link. A name of one of
// the process's descriptors ends the walk: its link names the open file
// ("pipe:[N]" for a pipe), which no reopening by name can write as it is.
ResolvedTarget resolveTarget(std::string path)
{
    for (int hops = 0;; ++hops) {
        if (const std::optional<int> descriptor = descriptorOfName(path))
            return {path, descriptor};
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return {path, std::nullopt};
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

// Six letters or digits for a temporary file's name, different on each
// call and in each process.
std::string randomLetters()
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t seed = 0;
    if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        seed = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30)
            ^ (static_cast<std::uint64_t>(::getpid()) << 40);
    }
    // splitmix64's finaliser spreads any seed over all the bits.
    seed += 0x9E3779B97F4A7C15u;
    seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9u;
    seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBu;
    seed ^= seed >> 31;
    std::string name;
    for (int i = 0; i < 6; ++i) {
        name += letters[seed % (sizeof letters - 1)];
        seed /= sizeof letters - 1;
    }
    return name;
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

// An existing file that the user may not write, as the shell's ">" would
// refuse it (root may write any, as it may there).
void checkWritable(int directory, const std::string& name)
{
    if (::faccessat(directory, name.c_str(), W_OK, AT_EACCESS) == 0)
        return;
    if (errno == EACCES || errno == EPERM || errno == EROFS)
        throw FatalError(ErrorCode::PermissionDenied, permissionDeniedSite);
    raiseErrno(errno, SystemOperation::Writing, targetStatusSite);
}

} // namespace

OutputDirectory::OutputDirectory(const std::string& path, Location missingSite)
{
    descriptor_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor_ < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
            throw FatalError(ErrorCode::PathNotFound, missingSite);
        raiseErrno(errno, SystemOperation::Writing, missingSite);
    }
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) {
        const int error = errno;
        ::close(descriptor_);
        raiseErrno(error, SystemOperation::Writing, missingSite);
    }
    identity_ = fileIdentity(status);
}

OutputDirectory::~OutputDirectory() { ::close(descriptor_); }

std::optional<int> namedDescriptor(std::string_view path)
{
    if (path == OutputFile::standardOutput)
        return STDOUT_FILENO;
    if (path.empty())
        return std::nullopt;
    try {
        return resolveTarget(std::string(path)).descriptor;
    } catch (const FatalError&) {
        return std::nullopt; // a link loop: no descriptor, and the opening says so
    }
}

std::optional<TargetPlace> targetPlace(std::string_view path)
{
    if (path.empty() || path == OutputFile::standardOutput)
        return std::nullopt;
    ResolvedTarget target;
    try {
        target = resolveTarget(std::string(path));
    } catch (const FatalError&) {
        return std::nullopt;
    }
    if (target.descriptor)
        return std::nullopt;
    const std::string directory = directoryPart(target.path);
    const std::string name = target.path.substr(directory.size());
    struct stat status {};
    if (name.empty() || ::stat(directory.empty() ? "." : directory.c_str(), &status) != 0)
        return std::nullopt;
    return TargetPlace{fileIdentity(status), name};
}

OutputFile::OutputFile(std::string_view path, std::optional<FileIdentity> input, OutputContent content)
    : directory_(AT_FDCWD)
    , input_(input)
    , content_(content)
{
    if (path.empty())
        throw FatalError(ErrorCode::BadFileName, emptyNameSite);
    if (path == standardOutput) {
        useDescriptor(STDOUT_FILENO, input);
        return;
    }

    const ResolvedTarget target = resolveTarget(std::string(path));
    if (target.descriptor) {
        useDescriptor(*target.descriptor, input);
        return;
    }
    targetPath_ = target.path;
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
        deferredOpen_ = true;
        // A connected socket is a file of its own: only the others are
        // checked against what the name held here.
        if (!S_ISSOCK(status.st_mode))
            deferredIdentity_ = fileIdentity(status);
        return;
    }
    if (exists)
        checkWritable(AT_FDCWD, targetPath_);
    createTemporary(AT_FDCWD, directoryPart(targetPath_), exists ? &status : nullptr);
}

OutputFile::OutputFile(
    const OutputDirectory& directory, std::string_view name, std::optional<FileIdentity> input, OutputContent content)
    : targetPath_(name)
    , directory_(directory.descriptor())
    , input_(input)
    , content_(content)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        throw FatalError(ErrorCode::BadFileName, emptyNameSite);
    struct stat status {};
    const bool exists = ::fstatat(directory_, targetPath_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        raiseErrno(errno, SystemOperation::Writing, targetStatusSite);
    if (exists && S_ISDIR(status.st_mode))
        raiseErrno(EISDIR, SystemOperation::Writing, openTargetSite);
    // A symbolic link, FIFO, device or socket at the name is an entry like
    // any other: the rename replaces it, and what it leads to is never
    // opened. Only a regular file there is the file the user had.
    const bool replacesFile = exists && S_ISREG(status.st_mode);
    if (replacesFile) {
        if (input && fileIdentity(status) == input)
            throw FatalError(ErrorCode::PermissionDenied, OutputFile::sameAsInputSite);
        checkWritable(directory_, targetPath_);
    }
    createTemporary(directory_, "", replacesFile ? &status : nullptr);
}

void OutputFile::useDescriptor(int descriptor, std::optional<FileIdentity> input)
{
    // A descriptor open for reading only is taken as it is: its first
    // write fails, before any byte is in it, as for standard output that
    // the program found closed.
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        raiseErrno(ENXIO, SystemOperation::Writing, openTargetSite); // not open: nothing is there
    if (input && fileIdentity(status) == input)
        throw FatalError(ErrorCode::PermissionDenied, OutputFile::sameAsInputSite);
    if (S_ISDIR(status.st_mode))
        raiseErrno(EISDIR, SystemOperation::Writing, openTargetSite);
    descriptor_ = descriptor;
    ownsDescriptor_ = false;
    checkTerminal();
}

void OutputFile::checkTerminal()
{
    if (::isatty(descriptor_) == 0)
        return;
    if (content_ == OutputContent::Binary)
        throw FatalError(ErrorCode::PermissionDenied, terminalSite);
    showsControls_ = true;
}

void OutputFile::openDeferredTarget()
{
    deferredOpen_ = false;
    if (!deferredIdentity_) {
        descriptor_ = connectSocket(targetPath_);
    } else {
        for (;;) {
            descriptor_ = ::open(targetPath_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (descriptor_ >= 0)
                break;
            if (errno != EINTR)
                raiseErrno(errno, SystemOperation::Writing, openTargetSite);
        }
    }
    // The descriptor is this object's from here on: the destructor closes it
    // whatever is thrown below.
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0)
        raiseErrno(errno, SystemOperation::Writing, openTargetSite);
    if (input_ && fileIdentity(status) == input_)
        throw FatalError(ErrorCode::PermissionDenied, OutputFile::sameAsInputSite);
    // Another file put at the name since the constructor looked (a regular
    // file would be written over in place): refused.
    if (deferredIdentity_ && fileIdentity(status) != deferredIdentity_)
        raiseErrno(EBUSY, SystemOperation::Writing, openTargetSite);
    checkTerminal();
}

void OutputFile::createTemporary(int directory, const std::string& directoryPrefix, const struct stat* replaced)
{
    {
        const BlockedRemovalSignals blocked;
        // O_EXCL and O_NOFOLLOW: a name that anything holds, a link above
        // all, is never opened; a new name is drawn a bounded number of times.
        for (int attempt = 0;; ++attempt) {
            std::string name = directoryPrefix + ".hysgraf-" + randomLetters();
            descriptor_ = ::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (descriptor_ >= 0) {
                temporaryPath_ = std::move(name);
                break;
            }
            if (errno == EEXIST && attempt < maximumTemporaryAttempts)
                continue;
            // The temporary's name is new, so a missing entry is the directory.
            if (errno == ENOENT || errno == ENOTDIR)
                throw FatalError(ErrorCode::PathNotFound, directoryMissingSite);
            raiseErrno(errno, SystemOperation::OpenForReading, temporarySite);
        }
        removalSlot_ = notePendingRemoval(directory, temporaryPath_);
    }
    try {
        if (replaced) {
            // The replaced file's owner and group stay where the system
            // allows it (as root, or a group of the user's); its permission
            // bits always.
            if (::fchown(descriptor_, replaced->st_uid, replaced->st_gid) != 0 && errno != EPERM)
                raiseErrno(errno, SystemOperation::Writing, permissionSite);
            if (::fchmod(descriptor_, replaced->st_mode & 0777) != 0)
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
        ::unlinkat(directory_, temporaryPath_.c_str(), 0);
        forgetPendingRemoval(removalSlot_);
        temporaryPath_.clear();
    }
}

void OutputFile::write(std::span<const unsigned char> bytes)
{
    raisePendingError();
    if (deferredOpen_)
        openDeferredTarget();
    if (showsControls_)
        bufferShown(bytes);
    else
        bufferBytes(bytes);
}

// Text for a terminal: every control character but tab and line feed, C0,
// DEL and C1 (U+0080 to U+009F, the bytes C2 80 to C2 9F in UTF-8), is
// shown as "?". A C2 at the end of one piece waits for the next.
void OutputFile::bufferShown(std::span<const unsigned char> bytes)
{
    std::vector<unsigned char> shown;
    shown.reserve(bytes.size() + 1);
    for (const unsigned char byte : bytes) {
        if (heldByte_ != 0) {
            heldByte_ = 0;
            if (byte >= 0x80 && byte <= 0x9F) {
                shown.push_back('?');
                continue;
            }
            shown.push_back(0xC2);
        }
        if (byte == 0xC2)
            heldByte_ = byte;
        else if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F)
            shown.push_back('?');
        else
            shown.push_back(byte);
    }
    bufferBytes(shown);
}

void OutputFile::bufferBytes(std::span<const unsigned char> bytes)
{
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
    if (deferredOpen_)
        openDeferredTarget();
    if (heldByte_ != 0) {
        const unsigned char held[] = {heldByte_};
        heldByte_ = 0;
        bufferBytes(held);
    }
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
    if (::renameat(directory_, temporaryPath_.c_str(), directory_, targetPath_.c_str()) != 0)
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
