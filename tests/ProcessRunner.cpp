/*
 * Starts the program with posix_spawn, collects what it writes through two pipes until both reach
 * their end, and then reaps it for the exit status. Scratch directories supply the file behind
 * standard input and give tests a place for their own files. Failures to set up a pipe, a process
 * or a directory are thrown as exceptions, whereas the program's own failure is only reported in
 * the result.
 */
#include "ProcessRunner.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hysgraf::test {
namespace {

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

} // namespace

ProcessResult runHysgraf(const std::vector<std::string>& arguments,
    const std::filesystem::path& workingDirectory, const std::string& input, const StandardOutput& output)
{
    // Standard input comes from a file, so that the program sees it as
    // redirected and its end as the end of input.
    TemporaryDirectory scratch;
    const std::filesystem::path inputPath = scratch.write("stdin", input);

    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps these descriptors out of the program; the copies that dup2 makes on 1
    // and 2 lack the flag and stay open.
    check(::pipe2(outPipe, O_CLOEXEC) == 0 && ::pipe2(errPipe, O_CLOEXEC) == 0, "pipe");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added, so a relative output.file is looked up in
    // workingDirectory.
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    switch (output.kind) {
    case StandardOutput::Kind::Captured: posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1); break;
    // Without O_CREAT a missing file makes the spawn fail.
    case StandardOutput::Kind::File: posix_spawn_file_actions_addopen(&actions, 1, output.file.c_str(), O_WRONLY, 0); break;
    case StandardOutput::Kind::Closed: posix_spawn_file_actions_addclose(&actions, 1); break;
    }
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

    std::vector<std::string> words{HYSGRAF_EXECUTABLE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not change until the spawn is done.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, HYSGRAF_EXECUTABLE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    check(spawned == 0, "posix_spawn");

    ProcessResult result;
    pollfd streams[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // Both pipes are drained together, since a program blocked on one full pipe would never finish
    // the other. The end is seen only because the parent has closed its own write ends; for File
    // and Closed, out therefore ends at once and stays empty.
    while (open > 0) {
        ::poll(streams, 2, -1);
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t count = ::read(streams[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(count));
            } else {
                ::close(streams[i].fd);
                // poll skips negative descriptors and sets their revents to 0.
                streams[i].fd = -1;
                --open;
            }
        }
    }
    // Waiting comes after draining, as a program stuck on a full pipe would never exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TemporaryDirectory::TemporaryDirectory()
{
    // mkdtemp replaces the X's in place, so path_ is taken from pattern afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "hysgraf-test-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    // The error_code overloads keep the destructor from throwing. Owner rights are restored first,
    // so that a directory a test made read-only can still be emptied.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryDirectory::write(const std::string& name, const std::string& bytes) const
{
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

std::filesystem::path fullDevice(const TemporaryDirectory& directory)
{
    if (::geteuid() != 0)
        return "/dev/full";
    const std::filesystem::path node = directory.path() / "full";
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0)
        return {};
    const int probe = ::open(node.c_str(), O_WRONLY);
    if (probe < 0)
        return {}; // a file system mounted without devices
    ::close(probe);
    return node;
}

std::string readFile(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

} // namespace hysgraf::test
