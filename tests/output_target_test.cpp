// Output targets as a shell, a desktop or a batch system hands them over:
// descriptors of every kind behind /dev/stdout and its kin, the loops
// directory with things planted in it, files the user may not write, a FIFO
// without a reader, a terminal; and the names the run plan takes for
// standard output. Every child is waited for a bounded time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "ProcessRunner.h"
#include "driver/CommandLine.h"
#include "driver/Hints.h"
#include "driver/RunPlan.h"
#include "print/LoopFigure.h"

namespace hysgraf {
namespace {

using test::readFile;
using test::TemporaryDirectory;
namespace fs = std::filesystem;

// The specimen's name, "Basalt 12", starts at offset 4, after "AMO,", and is 9 characters long.
// The terminal tests replace exactly that range, so a change to this first line must be matched
// there.
constexpr const char* measurements
    = "AMO,Basalt 12,0.0153,g\r\n"
      "PAR,chi,1.2E-6,1E-7,Mr,0.21,0.01,Hcr,45.2,1.1,Hc,20.3,0.4,Mrs,0.0031,0.0001,Ms,0.0145,0.0002\r\n";

// Longer than any run here takes on a loaded machine; a child still there
// then is a fault of the program (a wait for ever), killed and reported.
constexpr std::chrono::seconds childTimeLimit{60};

struct Outcome {
    int exitStatus = -1; // -1 when the child did not exit normally
    std::string out;  // standard output, unless the child was given one
    std::string err;
    std::string read; // what came out of readEnd
    // Set when the child had to be killed at the deadline. A child that ended by another signal
    // also has exitStatus -1, but leaves this false.
    bool timedOut = false;
};

// Starts the child with an empty file as standard input, standard output
// (unless it is given one) and standard error into pipes, reads until the
// ends close or the time limit, then waits for it until the limit.
// `descriptors` are those the child gets (its number, the parent's
// descriptor), closed in the parent once the child has them; `readEnd` is
// read until its end, when given; `user` is the child's user and group.
Outcome runChild(const std::vector<std::string>& arguments, const fs::path& directory,
    const std::vector<std::pair<int, int>>& descriptors = {}, int readEnd = -1, std::optional<uid_t> user = std::nullopt,
    std::chrono::seconds timeLimit = childTimeLimit)
{
    // The parent opens this file before the fork, so a change of user in the child cannot make it
    // unreadable. It stays in the directory afterwards, under a name that temporaryFiles does not
    // count.
    const int input = ::open((directory / ".entrada-vazia").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    int errorPipe[2];
    int outputPipe[2] = {-1, -1};
    // When the caller supplies descriptor 1 no output pipe is made: both its ends stay -1, and
    // Outcome::out stays empty.
    const bool outputGiven = std::any_of(
        descriptors.begin(), descriptors.end(), [](const auto& given) { return given.first == 1; });
    // Close-on-exec keeps the original pipe ends out of the program. The copies that dup2 makes in
    // the child do not carry the flag, so those survive the exec.
    if (input < 0 || ::pipe2(errorPipe, O_CLOEXEC) != 0 || (!outputGiven && ::pipe2(outputPipe, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe");
    // execv wants pointers to mutable characters, hence the copy. The pointers in argv stay valid
    // because words is not changed after they are taken, and both vectors are built before the
    // fork so that the child allocates nothing.
    std::vector<std::string> words = arguments;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        if (::chdir(directory.c_str()) != 0)
            ::_exit(126);
        ::dup2(input, 0);
        if (!outputGiven)
            ::dup2(outputPipe[1], 1);
        ::dup2(errorPipe[1], 2);
        // The given descriptors are put in place after the standard ones, so an entry for 0, 1 or
        // 2 wins over the default.
        for (const auto& [number, descriptor] : descriptors) {
            // dup2 onto the same number does nothing and would leave close-on-exec set, so the
            // program would find the descriptor closed. Clearing the flag keeps it open.
            if (number == descriptor)
                ::fcntl(descriptor, F_SETFD, 0);
            else
                ::dup2(descriptor, number);
        }
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups or its group ID. Status 125 tells the caller that the switch failed, apart from
        // 126 for the directory and 127 for the exec.
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0))
            ::_exit(125);
        ::execv(argv.front(), argv.data());
        ::_exit(127);
    }
    ::close(input);
    ::close(errorPipe[1]);
    // The parent must drop its copies of the write ends, or reading would not reach an end after
    // the child exits.
    if (!outputGiven)
        ::close(outputPipe[1]);
    // Ownership of these descriptors passes to this function, and callers must not close them
    // again. An open copy here would also keep a terminal's master or a socket's peer from seeing
    // the end.
    for (const auto& [number, descriptor] : descriptors)
        ::close(descriptor);
    if (pid < 0)
        throw std::runtime_error("fork");

    Outcome outcome;
    // One deadline covers both the reading and the waiting, so the time spent in the first is
    // taken from the second.
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    // Clamped at 0 because a negative timeout would make poll wait without limit.
    const auto remaining = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(0, left.count()));
    };
    // poll ignores an entry whose descriptor is negative, so an absent readEnd or output pipe
    // needs no special case. The entries and sinks go by the same index.
    pollfd ends[3] = {{errorPipe[0], POLLIN, 0}, {readEnd, POLLIN, 0}, {outputPipe[0], POLLIN, 0}};
    std::string* sinks[3] = {&outcome.err, &outcome.read, &outcome.out};
    // Counts the ends still being read. With a terminal as descriptor 1 and its master as readEnd
    // it starts at 1 + 1 + 0 = 2.
    int open = 1 + (readEnd >= 0 ? 1 : 0) + (outputGiven ? 0 : 1);
    while (open > 0 && remaining() > 0) {
        // A timeout or an interrupted poll goes back to the loop condition, which tests the
        // deadline again.
        if (::poll(ends, 3, remaining()) <= 0)
            continue;
        for (int i = 0; i < 3; ++i) {
            // Any event leads to a read, not just POLLIN: a hang-up may arrive alone, and it is
            // the read that then reports the end.
            if (ends[i].fd < 0 || ends[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t count = ::read(ends[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                // A descriptor of -1 takes this entry out of later polls. An interrupted read does
                // not come here and is tried again on the next round.
                ends[i].fd = -1; // the end, or EIO on a terminal's master once its side is closed
                --open;
            }
        }
    }
    int status = 0;
    // Closed pipes do not prove that the child has exited, so its status is polled every 2 ms. At
    // the deadline it is killed, and the blocking waitpid then collects it so that no zombie
    // remains.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (remaining() == 0) {
            outcome.timedOut = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(2000);
    }
    ::close(errorPipe[0]);
    if (!outputGiven)
        ::close(outputPipe[0]);
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// A shell script with $0 the program, in `directory`.
Outcome runScript(const std::string& script, const fs::path& directory)
{
    // The word after the script becomes the shell's $0. The exit status is that of the shell, so
    // it is the program's own only when the program is the script's last command.
    return runChild({"/bin/sh", "-c", script, HYSGRAF_EXECUTABLE}, directory);
}

// The program's figure for the measurements, from a run onto a new file.
std::string expectedFigure(const std::string& kind)
{
    TemporaryDirectory directory;
    directory.write("DADOS.VSM", measurements);
    // "figura" has no extension, so the kind comes from --format. Comparing other runs with this
    // result relies on the same measurements giving the same bytes each time.
    const Outcome outcome = runChild({HYSGRAF_EXECUTABLE, "--format", kind, "-o", "figura", "dados"}, directory.path());
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    return readFile(directory.path() / "figura");
}

// Looks into subdirectories too, so a leftover inside the loops directory is found as well.
// Returning the paths, not a count, lets a failed comparison show what remained.
std::vector<std::string> temporaryFiles(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (entry.path().filename().string().starts_with(".hysgraf-"))
            names.push_back(entry.path().string());
    }
    return names;
}

// ---------------------------------------------------------------- descriptors

TEST(DescriptorTargets, EachIsWrittenAsItIsNeverRenamedOver)
{
    const std::string png = expectedFigure("png");
    const std::string svg = expectedFigure("svg");
    struct Case {
        const char* what;
        const char* script;
        const char* file; // what the check reads
        // Called only when the case is checked; the lambdas refer to the png and svg above, which
        // outlive the table.
        std::function<std::string()> expected;
    };
    // Most cases depend on the shared file offset. In the last one saida holds ten digits, printf
    // AB moves the offset of descriptor 3 to 2, and the picture continues from there over the
    // remaining eight. Truncating, renaming or starting at offset 0 would lose the AB. In the
    // grouped redirect, END likewise lands after the picture only if the program advanced the
    // shell's own offset.
    const Case cases[] = {
        {"appended to a log (>>)", "ln -s /dev/stdout fd1; echo keep > app.log; \"$0\" -o fd1 --format svg dados >> app.log", "app.log",
            [&] { return "keep\n" + svg; }},
        {"a grouped redirect keeps what came before",
            "ln -s /dev/stdout fd1; { echo HEADER; \"$0\" -o fd1 dados; echo END; } > saida", "saida",
            [&] { return "HEADER\n" + png + "END\n"; }},
        {"into a pipe", "ln -s /dev/stdout fd1; \"$0\" -o fd1 dados | cat > saida", "saida", [&] { return png; }},
        {"/dev/fd/3 opened for appending", "ln -s /dev/fd/3 fd3; echo keep > app.log; \"$0\" -o fd3 --format svg dados 3>>app.log",
            "app.log", [&] { return "keep\n" + svg; }},
        {"a link to /proc/self/fd/1", "ln -s /proc/self/fd/1 atalho.png; \"$0\" -o atalho.png dados > saida", "saida",
            [&] { return png; }},
        {"a link to a link to /dev/stdout",
            "ln -s /dev/stdout a1; ln -s a1 a2.png; \"$0\" -o a2.png dados | cat > saida", "saida",
            [&] { return png; }},
        {"/dev/stderr", "ln -s /dev/stderr fd2; \"$0\" -o fd2 --format svg dados 2> saida", "saida", [&] { return svg; }},
        {"a file opened for reading and writing, at its offset",
            "ln -s /dev/fd/3 fd3; printf 0123456789 > saida; { printf AB >&3; \"$0\" -o fd3 --format svg dados; } 3<> saida", "saida",
            [&] { return "AB" + svg; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        directory.write("DADOS.VSM", measurements);
        const Outcome outcome = runScript(c.script, directory.path());
        EXPECT_FALSE(outcome.timedOut);
        // Where the script ends in echo or cat this is the status of that command, so there the
        // empty standard error and the file's contents are what show a failed run.
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.err, "");
        // Compared inside EXPECT_TRUE so that a failure prints the size and not a whole binary
        // picture.
        EXPECT_TRUE(readFile(directory.path() / c.file) == c.expected()) << readFile(directory.path() / c.file).size();
        EXPECT_EQ(temporaryFiles(directory.path()), std::vector<std::string>{});
    }
}

TEST(DescriptorTargets, RefusalsComeBeforeAnyByte)
{
    const std::string sameAsInput = "\r\nPermission denied in module HYSGRAF  at address 1200:0002\r\n";
    const std::string nothingWritten = "hysgraf: o arquivo de saída é o próprio arquivo de medidas; nada foi gravado\n";
    struct Case {
        const char* what;
        const char* script;
        int exitStatus;
        std::string out;
        std::string err;
    };
    // Where the report lands depends on what standard output is. Appending to DADOS.VSM through
    // descriptor 1 puts both texts on standard error, report first; through descriptor 4 standard
    // output is free, so the report goes there and only the hint to standard error. The clash
    // between --csv and -o fd1 has status 2 and no report.
    const Case cases[] = {
        // Standard output under any name carries only data: the report
        // goes to standard error, never into the file appended to.
        {"appending onto the input", "ln -s /dev/stdout fd1; \"$0\" -o fd1 --format svg dados >> DADOS.VSM", 1, "",
            sameAsInput + nothingWritten},
        {"the input's own descriptor", "ln -s /dev/fd/4 fd4; \"$0\" -o fd4 dados 4>>DADOS.VSM", 1, sameAsInput, nothingWritten},
        {"a descriptor that is not open", "ln -s /dev/fd/7 fd7; \"$0\" -o fd7 dados 7>&-", 1,
            "\r\nDevice unavailable in module HYSGRAF  at address 1200:0006\r\n", ""},
        {"-o as the file standard output writes", "\"$0\" --csv -o saida.png dados > saida.png", 1, "",
            "\r\nPermission denied in module HYSGRAF  at address 1000:0004\r\n"
            "hysgraf: duas saídas desta execução seriam o mesmo arquivo; nada foi gravado\n"},
        {"--csv beside /dev/stdout", "ln -s /dev/stdout fd1; \"$0\" --csv -o fd1 dados", 2, "",
            "hysgraf: -o fd1 e --csv não podem ambos escrever na saída padrão (veja hysgraf --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        directory.write("DADOS.VSM", measurements);
        const Outcome outcome = runScript(c.script, directory.path());
        EXPECT_EQ(outcome.exitStatus, c.exitStatus);
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, c.err);
        // The shell's >> opens the input without truncating it, so any change seen here would come
        // from the program.
        EXPECT_EQ(readFile(directory.path() / "DADOS.VSM"), measurements);
    }
}

TEST(DescriptorTargets, ASocketPairTakesThePicture)
{
    TemporaryDirectory directory;
    directory.write("DADOS.VSM", measurements);
    int pair[2];
    // On Linux a socket cannot be opened again through its /proc/self/fd entry, so the picture can
    // arrive only if the program writes to the descriptor it already holds.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    // Standard output by a name in the test's own directory.
    fs::create_symlink("/dev/stdout", directory.path() / "fd1");
    // pair[1] becomes the child's standard output and is closed by runChild; pair[0] is read into
    // Outcome::read and remains this test's to close.
    const Outcome outcome = runChild({HYSGRAF_EXECUTABLE, "-o", "fd1", "dados"}, directory.path(), {{1, pair[1]}},
        pair[0]);
    ::close(pair[0]);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_TRUE(outcome.read == expectedFigure("png")) << outcome.read.size() << " bytes";
}

// ---------------------------------------------------------------- terminals

// A terminal that passes bytes as they are (no CR added), so that what
// the program wrote is what the master reads.
struct Terminal {
    int master = -1;
    // Stays -1 when no pseudo-terminal could be had, which the tests check in order to skip.
    int side = -1;
    Terminal()
    {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        side = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode {};
        if (side >= 0 && ::tcgetattr(side, &mode) == 0) {
            ::cfmakeraw(&mode);
            ::tcsetattr(side, TCSANOW, &mode);
        }
    }
    // Closes the master only: the tests hand the other side to runChild, which closes it.
    ~Terminal()
    {
        if (master >= 0)
            ::close(master);
    }
};

TEST(TerminalTargets, BinaryIsRefusedAndTextLosesItsControlCharacters)
{
    const std::string hint = "hysgraf: a figura %s não é escrita num terminal; use -o ARQUIVO ou redirecione a saída"
                             " (> ARQUIVO, | programa)\n";
    // Fills the %s by replacing its two characters, so refusal("PNG") gives the report line
    // followed by the hint with "figura PNG".
    const auto refusal = [&](const char* kind) {
        std::string text = hint;
        text.replace(text.find("%s"), 2, kind);
        return "\r\nPermission denied in module HYSGRAF  at address 1200:000F\r\n" + text;
    };
    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string err;
        std::string shown; // on the terminal; empty: nothing at all
    };
    // The last case shows the replacement at work: ESC becomes one question mark, the two bytes C2
    // 9B, a single character in UTF-8, become one, and BEL becomes one. The printable "[31m" after
    // ESC stays, which gives "Bad?[31mRED?x?".
    const Case cases[] = {
        {{"-o", "-", "dados"}, 1, refusal("PNG"), ""},
        {{"-o", "fd1", "dados"}, 1, refusal("PNG"), ""}, // a link in the directory to /dev/stdout
        {{"--format", "pdf", "-o", "-", "dados"}, 1, refusal("PDF"), ""},
        {{"--csv", "escape"}, 0, "", "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\nBad?[31mRED?x?,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments[1]);
        TemporaryDirectory directory;
        directory.write("DADOS.VSM", measurements);
        // Puts three kinds of control in place of "Basalt 12": ESC, the C1 control U+009B as its
        // two UTF-8 bytes, and BEL.
        directory.write("ESCAPE.VSM", std::string(measurements).replace(4, 9, "Bad\x1b[31mRED\xc2\x9bx\x07"));
        fs::create_symlink("/dev/stdout", directory.path() / "fd1");
        Terminal terminal;
        if (terminal.side < 0)
            GTEST_SKIP() << "no pseudo-terminal";
        std::vector<std::string> argv{HYSGRAF_EXECUTABLE};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // The terminal is the child's standard output and the master is readEnd, so what was shown
        // is in Outcome::read and not in out.
        const Outcome outcome = runChild(argv, directory.path(), {{1, terminal.side}}, terminal.master);
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.exitStatus, c.exitStatus);
        EXPECT_EQ(outcome.err, c.err);
        // An expected text is only a prefix, as the computed numbers follow it; an empty one
        // demands that not a single byte reached the terminal.
        if (c.shown.empty())
            EXPECT_EQ(outcome.read, "");
        else
            EXPECT_TRUE(outcome.read.starts_with(c.shown)) << outcome.read;
    }
    // A whole SVG onto a terminal: no control character but line feeds.
    TemporaryDirectory directory;
    directory.write("ESCAPE.VSM", std::string(measurements).replace(4, 9, "Bad\x1b[31mRED\xc2\x9bx\x07"));
    Terminal terminal;
    if (terminal.side < 0)
        GTEST_SKIP() << "no pseudo-terminal";
    const Outcome svg
        = runChild({HYSGRAF_EXECUTABLE, "--format", "svg", "-o", "-", "escape"}, directory.path(), {{1, terminal.side}},
            terminal.master);
    EXPECT_EQ(svg.exitStatus, 0) << svg.err;
    EXPECT_TRUE(svg.read.ends_with("</svg>\n"));
    for (std::size_t i = 0; i < svg.read.size(); ++i) {
        const auto byte = static_cast<unsigned char>(svg.read[i]);
        // Tab is let through along with the line feed; the other bytes below 0x20 and DEL are not.
        EXPECT_FALSE((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) << "at " << i;
        // In UTF-8 the C1 controls U+0080 to U+009F are C2 followed by 80 to 9F. The 9B from the
        // specimen's name would be caught here, while C2 A0 and above are printable characters and
        // pass.
        if (byte == 0xC2 && i + 1 < svg.read.size()) {
            const auto next = static_cast<unsigned char>(svg.read[i + 1]);
            EXPECT_FALSE(next >= 0x80 && next <= 0x9F) << "a C1 control at " << i;
        }
    }
}

// ---------------------------------------------------------------- files

// A file without the write bit: refused as the shell's ">" refuses it, for
// anyone but root, who writes it as the shell does. As root the refusal is
// tried as the user nobody.
TEST(WriteProtectedTargets, ArePermissionDeniedBeforeAnythingIsWritten)
{
    struct Case {
        const char* what;
        std::optional<uid_t> user;
        bool refused;
    };
    const bool root = ::geteuid() == 0;
    // Root is not held back by the mode bits, so the same run must succeed for root and be refused
    // for anyone else.
    std::vector<Case> cases{{"the user running the tests", std::nullopt, !root}};
    // Only root can switch to another user, so the second case exists only then.
    if (root)
        cases.push_back({"a plain user (nobody)", uid_t{65534}, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        fs::permissions(directory.path(), fs::perms::all); // the plain user must reach it
        const fs::path data = directory.write("DADOS.VSM", measurements);
        fs::permissions(data, fs::perms(0644));
        const fs::path target = directory.write("dia.png", "the older picture");
        // The directory itself is writable by all, so replacing the file by a rename would succeed
        // in spite of this mode. The refusal has to come from the file's own permissions.
        fs::permissions(target, fs::perms(0444));
        const Outcome outcome
            = runChild({HYSGRAF_EXECUTABLE, "-o", "dia.png", "dados"}, directory.path(), {}, -1, c.user);
        // 125 is the status runChild's child gives when it could not change user; the program has
        // not run then, so there is nothing to judge.
        if (c.user && outcome.exitStatus == 125)
            GTEST_SKIP() << "cannot become the user nobody";
        if (c.refused) {
            EXPECT_EQ(outcome.exitStatus, 1);
            EXPECT_EQ(outcome.out, "\r\nPermission denied in module HYSGRAF  at address 1200:000E\r\n");
            EXPECT_EQ(readFile(target), "the older picture");
        } else {
            EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
            EXPECT_TRUE(readFile(target) == expectedFigure("png"));
            EXPECT_EQ(fs::status(target).permissions(), fs::perms(0444)) << "the mode is kept";
        }
        EXPECT_EQ(temporaryFiles(directory.path()), std::vector<std::string>{});
    }
}

TEST(FifoTargets, BadInputEndsTheRunWithoutAReader)
{
    TemporaryDirectory directory;
    // An AMO line without the PAR line that follows it in the good measurements, so the input ends
    // too early.
    directory.write("RUIM.VSM", "AMO,Basalt 12\r\n");
    // Opening a FIFO for writing normally blocks until someone opens it for reading, and nobody
    // does here. A run that opened its output before finding the input bad would hang.
    ASSERT_EQ(::mkfifo((directory.path() / "canal").c_str(), 0600), 0);
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    // The limit is 20 seconds in place of the default, so a hang is reported sooner. Standard
    // output is given, so the report is collected in read.
    const Outcome outcome = runChild({HYSGRAF_EXECUTABLE, "-o", "canal", "ruim"}, directory.path(), {{1, output[1]}},
        output[0], std::nullopt, std::chrono::seconds(20));
    ::close(output[0]);
    EXPECT_FALSE(outcome.timedOut) << "the run waited for a reader of the FIFO";
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.read, "\r\nInput past end of file in module HYSGRAF  at address 2000:0002\r\n");
    // lstat looks at the name itself: it must still be the FIFO, not a regular file put in its
    // place.
    struct stat status {};
    ASSERT_EQ(::lstat((directory.path() / "canal").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// A file-size limit ends the run with SIGXFSZ in the middle of the
// temporary file: the file goes, and the run ends by that signal.
TEST(SignalsThatEndARun, AFileSizeLimitLeavesNoTemporaryFile)
{
    TemporaryDirectory directory;
    directory.write("DADOS.VSM", measurements);
    // The limit of one block is smaller than the picture but leaves room for the few bytes of
    // status. The program's status goes into a file because the script's own is that of echo;
    // ulimit -c 0 prevents a core dump.
    const Outcome outcome = runScript("ulimit -c 0; ulimit -f 1; \"$0\" -o dia.svg dados; echo $? > status",
        directory.path());
    // The shell reports a child ended by signal n as 128 + n. With SIGXFSZ at 25, as on x86 Linux,
    // the file holds 153.
    EXPECT_EQ(readFile(directory.path() / "status"), std::to_string(128 + SIGXFSZ) + "\n");
    EXPECT_EQ(temporaryFiles(directory.path()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(directory.path() / "dia.svg"));
}

// ---------------------------------------------------------------- loops

TEST(LoopsDirectory, IsASandbox)
{
    struct Case {
        const char* what;
        const char* script; // in a directory with medidas.txt, D, and a file "victim" beside D
        int exitStatus;
        std::string out;
        std::string err;
        std::vector<std::string> figures; // regular files in D afterwards
    };
    const std::vector<std::string> all{"sp00001.svg", "sp00002.svg", "sp00003.svg"};
    // A clash visible in the names alone has status 2 and leaves D empty. One found by comparing
    // files has status 1 and may come after some figures: with standard output on D/sp00002.svg,
    // sp00001.svg is written first and the second is refused. The list still has both, because the
    // shell's redirection created sp00002.svg. In the same way sp00001.svg exists in the
    // descriptor 3 case although nothing was written.
    const Case cases[] = {
        {"a planted link is replaced, never followed",
            "ln -s ../victim D/sp00001.svg; ln -s /nonexistent/place D/sp00002.svg; \"$0\" --loops D --csv medidas.txt > "
            "tabela",
            0, "", "", all},
        {"-o naming a figure's file", "\"$0\" -o D/sp00001.svg --loops D medidas.txt", 2, "",
            "hysgraf: -o D/sp00001.svg está no diretório de --loops com o nome de uma figura de laço (NOME.svg), que a "
            "substituiria ou seria substituída por ela (veja hysgraf --help)\n",
            {}},
        {"-o naming one through a link", "ln -s D/outra.SVG atalho.svg; \"$0\" -o atalho.svg --loops D medidas.txt", 2, "",
            "hysgraf: -o atalho.svg está no diretório de --loops com o nome de uma figura de laço (NOME.svg), que a "
            "substituiria ou seria substituída por ela (veja hysgraf --help)\n",
            {}},
        {"-o of another form in the directory", "\"$0\" -o D/dia.png --loops D medidas.txt", 0, "", "",
            {"dia.png", "sp00001.svg", "sp00002.svg", "sp00003.svg"}},
        {"standard output is a figure's file", "\"$0\" --loops D --csv medidas.txt > D/sp00002.svg", 1, "",
            "\r\nPermission denied in module HYSGRAF  at address 1000:0004\r\n"
            "hysgraf: duas saídas desta execução seriam o mesmo arquivo; só 1 figura de --loops foi gravada\n",
            {"sp00001.svg", "sp00002.svg"}},
        {"a descriptor given to -o is a figure's file",
            "ln -s /dev/fd/3 fd3; \"$0\" --loops D -o fd3 --format svg medidas.txt 3> D/sp00001.svg", 1,
            "\r\nPermission denied in module HYSGRAF  at address 1000:0004\r\n",
            "hysgraf: duas saídas desta execução seriam o mesmo arquivo; nada foi gravado\n", {"sp00001.svg"}},
        {"the input is a figure's file", "cp medidas.txt D/sp00002.svg; \"$0\" --loops D D/sp00002.svg", 1,
            "\r\nPermission denied in module HYSGRAF  at address 1200:0002\r\n",
            "hysgraf: o arquivo de saída é o próprio arquivo de medidas; só 1 figura de --loops foi gravada\n",
            {"sp00001.svg", "sp00002.svg"}},
    };
    const std::string table = readFile(test::sourceDirectory() / "examples" / "medidas.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        directory.write("medidas.txt", table);
        directory.write("victim", "precious\n");
        // Made before the script runs, since several scripts put links or files into it.
        fs::create_directory(directory.path() / "D");
        const Outcome outcome = runScript(c.script, directory.path());
        EXPECT_EQ(outcome.exitStatus, c.exitStatus);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out, c.out);
        // Following the planted link would have overwritten this text.
        EXPECT_EQ(readFile(directory.path() / "victim"), "precious\n");
        std::vector<std::string> figures;
        for (const auto& entry : fs::directory_iterator(directory.path() / "D")) {
            // symlink_status does not follow links, so a planted link that is still there is left
            // out of the list and the comparison fails.
            if (fs::is_regular_file(fs::symlink_status(entry.path())))
                figures.push_back(entry.path().filename().string());
        }
        // Directory iteration has no fixed order, and the expected lists are sorted.
        std::sort(figures.begin(), figures.end());
        EXPECT_EQ(figures, c.figures);
        EXPECT_EQ(temporaryFiles(directory.path()), std::vector<std::string>{});
    }
}

TEST(LoopsDirectory, TheFiguresFormOfName)
{
    // The table fixes the form: a non-empty stem that does not start with a dot, without spaces or
    // non-ASCII letters, then .svg in either case as the last extension. Inner dots, hyphens and a
    // leading underscore are accepted.
    const std::pair<const char*, bool> names[] = {
        {"sp00001.svg", true}, {"a-2.svg", true}, {"_oculto.svg", true}, {"X.SVG", true}, {"a.b.svg", true},
        {".svg", false}, {".oculto.svg", false}, {"a b.svg", false}, {"a.png", false}, {"svg", false},
        {"a.svg.png", false}, {"ç.svg", false},
    };
    for (const auto& [name, form] : names)
        EXPECT_EQ(isLoopFileName(name), form) << name;
    // One object takes the whole series, so the repeated "sp 1" meets whatever it keeps from the
    // first. Only the form of the names is checked here, not that they differ.
    LoopFileNames given;
    for (const char* specimen : {"sp 1", "sp 1", "", ".x", "../y", "é"})
        EXPECT_TRUE(isLoopFileName(given.next(specimen))) << specimen;
}

// ---------------------------------------------------------------- the plan

TEST(RunPlanOutputs, StandardOutputUnderAnyNameIsDash)
{
    // Every name is a link in the test's own directory to the name a user
    // would type.
    TemporaryDirectory directory;
    // Returns the link's full path, so the result does not depend on the current directory. A link
    // may be made to a target that does not exist, so descriptor 5 need not be open.
    const auto link = [&](const char* name, const char* target) {
        fs::create_symlink(target, directory.path() / name);
        return (directory.path() / name).string();
    };
    const std::string stdoutLink = link("stdout", "/dev/stdout");
    const std::string fd1Link = link("fd1", "/dev/fd/1");
    const std::string procLink = link("proc-fd1", "/proc/self/fd/1");
    const std::string linkOfLink = link("atalho", stdoutLink.c_str());
    const std::string roundabout = link("volta", "/dev/../proc/self/fd/1"); // the process's own table, however reached
    const std::string stderrLink = link("stderr", "/dev/stderr");
    const std::string fd5Link = link("fd5", "/dev/fd/5");
    struct Case {
        std::vector<std::string> arguments;
        std::string path;    // of the figure, when there is a plan
        std::string problem; // otherwise
    };
    // Names that lead to descriptor 1 become "-", through any number of links, and then clash with
    // --csv or --parameters. Links to other descriptors keep the path as typed and can stand
    // beside --csv. The problem text also quotes the typed name, not the dash.
    const Case cases[] = {
        {{"-o", stdoutLink, "x"}, "-", {}},
        {{"-o", fd1Link, "x"}, "-", {}},
        {{"-o", procLink, "x"}, "-", {}},
        {{"-o", linkOfLink, "x"}, "-", {}},
        {{"-o", roundabout, "x"}, "-", {}},
        {{"-o", stderrLink, "x"}, stderrLink, {}},
        {{"-o", fd5Link, "x"}, fd5Link, {}},
        {{"--csv", "-o", stdoutLink, "x"}, {}, "-o " + stdoutLink + " e --csv não podem ambos escrever na saída padrão"},
        {{"--parameters", "-o", fd1Link, "x"}, {},
            "-o " + fd1Link + " e --parameters não podem ambos escrever na saída padrão"},
        {{"--csv", "-o", stderrLink, "x"}, stderrLink, {}},
    };
    for (const Case& c : cases) {
        // These views point into c.arguments, which outlives the parsing and planning.
        std::vector<std::string_view> words(c.arguments.begin(), c.arguments.end());
        const PlanChoice choice = planRun(parseCommandLine(words));
        // The word before the final "x" is the name given to -o, whatever options come first.
        SCOPED_TRACE(c.arguments[c.arguments.size() - 2]);
        if (!c.path.empty()) {
            ASSERT_TRUE(choice.plan.has_value()) << choice.problem;
            EXPECT_EQ(choice.plan->figure->path, c.path);
        } else {
            EXPECT_FALSE(choice.plan.has_value());
            EXPECT_EQ(choice.problem, c.problem);
        }
    }
}

TEST(Hints, SayWhatWasWrittenBeforeTheRefusal)
{
    // The count selects the wording: 0 says that nothing was written, 1 takes the singular and 12
    // the plural. The text has neither the "hysgraf: " prefix nor the line feed seen in the output
    // of whole runs.
    EXPECT_EQ(sameAsInputHint(0), "o arquivo de saída é o próprio arquivo de medidas; nada foi gravado");
    EXPECT_EQ(sameAsInputHint(1), "o arquivo de saída é o próprio arquivo de medidas; só 1 figura de --loops foi gravada");
    EXPECT_EQ(sameAsInputHint(12),
        "o arquivo de saída é o próprio arquivo de medidas; só 12 figuras de --loops foram gravadas");
}

} // namespace
} // namespace hysgraf
