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
//     The temporary file is removed on every failure, when the OutputFile
//     goes without commit(), and on SIGINT, SIGTERM and SIGHUP.
//   - a symbolic link (to any depth): the file it leads to is replaced as
//     above, in that file's directory; the link stays.
//   - anything else that exists (a character or block device, a FIFO, a
//     socket): written straight into, no temporary file, no rename. "-" is
//     standard output, written the same way.
//   - the input file itself, through any name or link (the same device and
//     inode): refused in the constructor with "Permission denied" (the file
//     is in use), before anything is written.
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

class OutputFile {
public:
    static constexpr std::string_view standardOutput = "-";
    // Where the refusal of an output that is the input is raised.
    static constexpr Location sameAsInputSite{0x1200, 0x0002};

    // Opens the target as described above. `input` is the identity of the
    // file the run reads, when there is one.
    OutputFile(std::string_view path, std::optional<FileIdentity> input);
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
    void writeOut(const unsigned char* data, std::size_t size);
    void flushBuffer();
    void raisePendingError();
    void closeDescriptor();
    // Closes what is open and removes the temporary file unless committed.
    void discard() noexcept;

    std::string targetPath_;    // where the file ends up (links followed)
    std::string temporaryPath_; // empty when written straight into the target
    int descriptor_ = -1;
    bool ownsDescriptor_ = true; // false for standard output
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
