#pragma once
// OutputFile: the one way HYSGRAF writes a file (PNG, and every later kind).
//
//     OutputFile out("dia.png", inputIdentity);  // before anything is written
//     out.write(bytes);                         // buffered; any number of times
//     out.commit();                             // the last step: now it is there
//
// What the target name designates decides how it is written:
//
//   - nothing yet, or a regular file: a temporary file ".hysgraf-XXXXXX" in
//     the same directory takes the bytes and commit() renames it over the
//     name, so the name holds either the old file or the whole new one. An
//     existing file keeps its permission bits (and, where the system lets
//     the program, its owner and group); a new one gets 0666 less the umask.
//     An existing file the user may not write (no write bit for anyone but
//     root, as the shell's ">" refuses it) is "Permission denied" in the
//     constructor. The temporary file is removed on every failure, when the
//     OutputFile goes without commit(), and on every signal that ends a
//     process by default and can be caught; the signal then ends the
//     process as it would have.
//   - a symbolic link (to any depth): the file it leads to is replaced as
//     above, in that file's directory; the link stays.
//   - a descriptor of the process: "-" (standard output), /dev/stdout,
//     /dev/stderr, /dev/stdin, /dev/fd/N and /proc/self/fd/N, also through
//     links: written into as it is, never reopened by name nor renamed
//     over, so a pipe, a socket, a terminal or a regular file at its
//     offset (appended to when it was opened for appending) gets the bytes.
//   - anything else that exists (a character or block device, a FIFO, a
//     socket): written straight into, no temporary file, no rename. It is
//     opened at the first write or the commit, not in the constructor, since
//     opening a FIFO without a reader waits for one: the caller's checks
//     come first.
//   - the input file itself, through any name, link or descriptor (the same
//     device and inode): refused with "Permission denied" (the file is in
//     use), before anything is written.
//   - a terminal: binary content (PNG, PDF) is refused before anything is
//     written (terminalSite); text reaches it with every control character
//     but tab and line feed shown as "?", C1 controls (U+0080 to U+009F)
//     included, so that no byte of the data drives the terminal.
//
// An OutputDirectory is a directory opened once; an OutputFile made in it
// is created by that descriptor under a plain name (no "/"): its temporary
// file with O_EXCL and O_NOFOLLOW, the rename within the directory. An
// entry already at the name that is a symbolic link is replaced as an entry
// (the link goes, what it leads to is untouched); nothing is written
// outside the directory, whatever is planted in it.
//
// Failures are FatalError, raised where they happen (segment 0x1200), with
// the system's refusals mapped as common/SystemError.h lists: a missing
// directory is "Path not found", a full disk "Disk full", a refused write
// "Device I/O error" where the table names nothing closer. An empty name is
// "Bad file name".
//
// C libraries that write through a callback (cairo's write function, for
// one) are handed writeCallback with the OutputFile as closure: it never
// throws, it returns false on failure and keeps the error, which the next
// write() or commit() on the caller's side raises. Nothing is thrown
// through the library's frames.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/FatalError.h"
#include "common/FileIdentity.h"

namespace hysgraf {

// What the bytes are: binary content is refused onto a terminal, text
// content reaches one without its control characters.
enum class OutputContent { Binary, Text };

// A directory that files are made in through one descriptor (see above).
class OutputDirectory {
public:
    // `missingSite`: where a name that is no directory is "Path not found".
    OutputDirectory(const std::string& path, Location missingSite);
    OutputDirectory(const OutputDirectory&) = delete;
    OutputDirectory& operator=(const OutputDirectory&) = delete;
    ~OutputDirectory();

    int descriptor() const { return descriptor_; }
    FileIdentity identity() const { return identity_; }

private:
    int descriptor_ = -1;
    FileIdentity identity_;
};

// Where the bytes for a target name end up: the directory (by identity)
// and the name in it, links followed. None for "-" and descriptor names,
// and for a directory that cannot be looked at.
struct TargetPlace {
    FileIdentity directory;
    std::string name;
    friend bool operator==(const TargetPlace&, const TargetPlace&) = default;
};
std::optional<TargetPlace> targetPlace(std::string_view path);

// The descriptor that a name designates ("-", /dev/stdout, /dev/fd/N,
// /proc/self/fd/N, ..., through links), or none for any other name.
std::optional<int> namedDescriptor(std::string_view path);

class OutputFile {
public:
    static constexpr std::string_view standardOutput = "-";
    // Where the refusal of an output that is the input is raised.
    static constexpr Location sameAsInputSite{0x1200, 0x0002};
    // Where binary content onto a terminal is refused.
    static constexpr Location terminalSite{0x1200, 0x000F};

    // Opens the target as described above. `input` is the identity of the
    // file the run reads, when there is one.
    OutputFile(std::string_view path, std::optional<FileIdentity> input,
        OutputContent content = OutputContent::Binary);
    // The file `name` (one component) in `directory`.
    OutputFile(const OutputDirectory& directory, std::string_view name, std::optional<FileIdentity> input,
        OutputContent content = OutputContent::Text);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Without commit(): the temporary file is removed, the target untouched.
    ~OutputFile();

    void write(std::span<const unsigned char> bytes);
    void write(std::string_view text);

    // Everything written reaches the target: the buffer is written out and a
    // temporary file is renamed over the target. The bytes are not forced
    // onto the disk: after a power cut the system may show the new name
    // with an empty or old file.
    void commit();

    // For C write callbacks, as (void* closure, const unsigned char*, size_t):
    // true when the bytes were taken; on failure false, the error kept for
    // the caller side.
    static bool writeCallback(void* closure, const unsigned char* data, std::size_t size) noexcept;

private:
    void useDescriptor(int descriptor, std::optional<FileIdentity> input);
    void openDeferredTarget();
    void checkTerminal();
    void createTemporary(int directory, const std::string& directoryPrefix, const struct stat* replaced);
    void bufferBytes(std::span<const unsigned char> bytes);
    void bufferShown(std::span<const unsigned char> bytes);
    void writeOut(const unsigned char* data, std::size_t size);
    void flushBuffer();
    void raisePendingError();
    void closeDescriptor();
    // Closes what is open and removes the temporary file unless committed.
    void discard() noexcept;

    std::string targetPath_;    // where the file ends up (links followed)
    std::string temporaryPath_; // empty when written straight into the target
    int directory_ = -1;        // the directory both names are in, or AT_FDCWD
    int descriptor_ = -1;
    bool ownsDescriptor_ = true; // false for a descriptor of the process
    bool deferredOpen_ = false;  // a device, FIFO or socket not opened yet
    std::optional<FileIdentity> deferredIdentity_; // what stat() saw at the name
    std::optional<FileIdentity> input_;
    OutputContent content_;
    bool showsControls_ = false; // text onto a terminal
    unsigned char heldByte_ = 0; // a lead byte 0xC2 waiting for the next
    int removalSlot_ = -1;       // where the signal handlers find the temporary file
    bool committed_ = false;
    std::vector<unsigned char> buffer_;
    std::optional<FatalError> pendingError_;
};

// The whole of `bytes` as the file `path`, in one go (for small outputs and
// tools): OutputFile, write, commit.
void writeWholeFile(std::string_view path, std::span<const unsigned char> bytes,
    std::optional<FileIdentity> input = std::nullopt);

} // namespace hysgraf
