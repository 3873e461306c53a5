#pragma once
// Runs the hysgraf executable as a separate process, the way a user or a
// script does: arguments, a working directory, bytes on standard input,
// and standard output and error captured.

#include <filesystem>
#include <string>
#include <vector>

namespace hysgraf::test {

struct ProcessResult {
    int exitStatus = -1; // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Where the program's standard output goes: captured into
// ProcessResult::out (the default), into a file that exists already (a
// device, say), or nowhere: the descriptor closed.
struct StandardOutput {
    enum class Kind { Captured, File, Closed };
    Kind kind = Kind::Captured;
    std::filesystem::path file;
};

ProcessResult runHysgraf(const std::vector<std::string>& arguments,
    const std::filesystem::path& workingDirectory, const std::string& input = {},
    const StandardOutput& output = {});

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory();

    const std::filesystem::path& path() const { return path_; }
    // Writes a file (bytes as given) and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);

// A device that refuses every write as a full disk does (/dev/full). As
// root, a node of its own in `directory`, so that no fault of the program
// can touch the machine's /dev/full; a plain user cannot change /dev and is
// given /dev/full itself. Empty when the directory's file system refuses
// devices.
std::filesystem::path fullDevice(const TemporaryDirectory& directory);

inline std::filesystem::path sourceDirectory() { return HYSGRAF_SOURCE_DIR; }

} // namespace hysgraf::test
