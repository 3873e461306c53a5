// Output files: every kind of target -o can name, the OutputFile behind it
// (buffering, callbacks, signals), and standard output that fails.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ProcessRunner.h"
#include "common/FatalError.h"
#include "output/OutputFile.h"

namespace hysgraf {
namespace {

using test::readFile;
using test::runHysgraf;
using test::StandardOutput;
using test::TemporaryDirectory;
namespace fs = std::filesystem;

constexpr const char* measurements
    = "AMO,Basalt 12,0.0153,g\r\n"
      "PAR,chi,1.2E-6,1E-7,Mr,0.21,0.01,Hcr,45.2,1.1,Hc,20.3,0.4,Mrs,0.0031,0.0001,Ms,0.0145,0.0002\r\n";

// Only the part of the refusal that goes to standard output. The Portuguese sentence that goes
// with it is expected on standard error, in expectRefusedAsTheInput.
std::string sameAsInputReport() { return "\r\nPermission denied in module HYSGRAF  at address 1200:0002\r\n"; }

// Follows symbolic links and keeps the permission bits with setuid, setgid and sticky, without the
// file type: 0100644 gives 0644. A file that cannot be examined gives 0, so a missing output fails
// the comparison with the expected mode instead of stopping the test.
mode_t modeOf(const fs::path& path)
{
    // The word struct is needed here, because a function named stat hides the type of the same
    // name.
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Looks at the link itself, so a link whose target is missing still counts as one.
bool isLink(const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); }

// Names in the directory that a run may have left behind.
std::vector<std::string> temporaryFiles(const fs::path& directory)
{
    // The search goes into subdirectories because a target reached through a link may lie in one,
    // as figuras/dia.png does. The prefix must match the names OutputFile really uses, or each
    // check for an empty list would pass without testing anything;
    // WithoutCommitTheTargetStaysAsItWas guards this by expecting exactly one name while a file is
    // open.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (entry.path().filename().string().starts_with(".hysgraf-"))
            names.push_back(entry.path().string());
    }
    return names;
}

// The PNG that -o writes for the measurements, from a run of its own.
const std::string& expectedPicture()
{
    // The run happens once, at the first call, and later calls share its bytes. Comparing other
    // runs with them requires the PNG to depend only on the measurements, not on the target's
    // name, the directory or the time. A failed run is recorded by EXPECT_EQ, since the ASSERT
    // forms need a function that returns void.
    static const std::string picture = [] {
        TemporaryDirectory directory;
        directory.write("DADOS.VSM", measurements);
        const auto result = runHysgraf({"-o", "dia.png", "dados"}, directory.path());
        EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
        return readFile(directory.path() / "dia.png");
    }();
    return picture;
}

// One kind of target: what is there before the run, the -o argument, and
// what must hold after it.
struct TargetCase {
    const char* what;
    // Runs after DADOS.VSM is written and before the program starts. The name it returns is
    // relative in all cases, and the program resolves it in its working directory, which is the
    // same directory.
    std::function<std::string(const fs::path& directory)> prepare; // returns the -o argument
    std::function<void(const fs::path& directory, const test::ProcessResult& result)> check;
};

// Compares inside EXPECT_TRUE so that a mismatch prints the file's name and not two binary
// pictures.
void expectPicture(const fs::path& file) { EXPECT_TRUE(readFile(file) == expectedPicture()) << file; }

// Standard output is shown on failure but not checked; a run that writes its picture to a file
// must leave standard error empty.
void expectWritten(const test::ProcessResult& result)
{
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
}

// Shared by the three cases that reach the input by its own name, a hard link and a symbolic link.
// Comparing the whole text of DADOS.VSM shows that it was neither replaced nor truncated before
// the refusal.
void expectRefusedAsTheInput(const fs::path& directory, const test::ProcessResult& result)
{
    EXPECT_EQ(result.out, sameAsInputReport());
    EXPECT_EQ(result.err, "hysgraf: o arquivo de saída é o próprio arquivo de medidas; nada foi gravado\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(readFile(directory / "DADOS.VSM"), measurements) << "the measurements are untouched";
}

TEST(OutputTargets, EachKindOfTargetIsWrittenItsOwnWay)
{
    const TargetCase cases[] = {
        {"a new name: created with 0666 less the umask",
            [](const fs::path&) { return std::string("dia.png"); },
            [](const fs::path& d, const test::ProcessResult& r) {
                expectWritten(r);
                expectPicture(d / "dia.png");
                // 0666 without the bits of the mask 022, set before the loop, is 0644.
                EXPECT_EQ(modeOf(d / "dia.png"), 0644u);
            }},
        {"a regular file of mode 0600: replaced, the mode kept",
            [](const fs::path& d) {
                // The unnamed stream is closed at the end of this statement, so the old contents
                // are on file before the mode changes and the program runs.
                std::ofstream(d / "dia.png") << "an older picture";
                fs::permissions(d / "dia.png", fs::perms::owner_read | fs::perms::owner_write);
                return std::string("dia.png");
            },
            [](const fs::path& d, const test::ProcessResult& r) {
                expectWritten(r);
                expectPicture(d / "dia.png");
                // A new file would get 0644 under this mask, so 0600 can only come from the file
                // that was replaced.
                EXPECT_EQ(modeOf(d / "dia.png"), 0600u);
            }},
        {"a symbolic link: the file it leads to is replaced, the link stays",
            [](const fs::path& d) {
                fs::create_directory(d / "figuras");
                std::ofstream(d / "figuras" / "dia.png") << "an older picture";
                fs::permissions(d / "figuras" / "dia.png", fs::perms(0640));
                // A relative link is resolved from the directory that holds the link, so the path
                // starts at figuras. With atalho2.png the program has two links to follow before
                // it reaches the file.
                fs::create_symlink("figuras/dia.png", d / "atalho.png");
                fs::create_symlink("atalho.png", d / "atalho2.png"); // a link to the link
                return std::string("atalho2.png");
            },
            [](const fs::path& d, const test::ProcessResult& r) {
                expectWritten(r);
                EXPECT_TRUE(isLink(d / "atalho.png") && isLink(d / "atalho2.png"));
                // read_symlink returns the text stored in the link without following it, which
                // shows that the link was not rewritten to point elsewhere.
                EXPECT_EQ(fs::read_symlink(d / "atalho2.png"), "atalho.png");
                expectPicture(d / "figuras" / "dia.png");
                EXPECT_EQ(modeOf(d / "figuras" / "dia.png"), 0640u);
            }},
        {"a link to a name that does not exist yet: that file is created",
            [](const fs::path& d) {
                // Creating a link does not require its target to exist; novo.png appears only if
                // the program follows the dangling link.
                fs::create_symlink("novo.png", d / "atalho.png");
                return std::string("atalho.png");
            },
            [](const fs::path& d, const test::ProcessResult& r) {
                expectWritten(r);
                EXPECT_TRUE(isLink(d / "atalho.png"));
                expectPicture(d / "novo.png");
            }},
        {"a hard link of another name: this name gets the new file, the other keeps the old",
            [](const fs::path& d) {
                std::ofstream(d / "antigo.png") << "an older picture";
                // Both names now lead to the same file. Truncating and rewriting it in place would
                // change antigo.png too; putting a new file under the name dia.png leaves the old
                // one to the other name.
                fs::create_hard_link(d / "antigo.png", d / "dia.png");
                return std::string("dia.png");
            },
            [](const fs::path& d, const test::ProcessResult& r) {
                expectWritten(r);
                expectPicture(d / "dia.png");
                EXPECT_EQ(readFile(d / "antigo.png"), "an older picture");
            }},
        {"a directory: refused",
            [](const fs::path& d) {
                fs::create_directory(d / "pasta");
                return std::string("pasta");
            },
            [](const fs::path& d, const test::ProcessResult& r) {
                EXPECT_EQ(r.out, "\r\nPath/File access error in module HYSGRAF  at address 1200:0006\r\n");
                EXPECT_EQ(r.exitStatus, 1);
                EXPECT_TRUE(fs::is_empty(d / "pasta"));
            }},
        {"the input itself, under its own name",
            [](const fs::path&) { return std::string("DADOS.VSM"); }, expectRefusedAsTheInput},
        {"the input through a hard link",
            [](const fs::path& d) {
                // The two names have nothing in common, so a comparison of names would miss this
                // case; the program has to recognise the file itself.
                fs::create_hard_link(d / "DADOS.VSM", d / "copia.vsm");
                return std::string("copia.vsm");
            },
            expectRefusedAsTheInput},
        {"the input through a symbolic link",
            [](const fs::path& d) {
                fs::create_symlink("DADOS.VSM", d / "atalho.png");
                return std::string("atalho.png");
            },
            expectRefusedAsTheInput},
        {"standard output",
            [](const fs::path&) { return std::string("-"); },
            [](const fs::path&, const test::ProcessResult& r) {
                // Not expectWritten, which would print standard output on failure, and here that
                // is the binary picture.
                EXPECT_EQ(r.exitStatus, 0) << r.err;
                EXPECT_TRUE(r.out == expectedPicture()) << "standard output holds the PNG and nothing else";
            }},
    };
    // The program inherits the mask of this process, so it is fixed here to make the expected 0644
    // independent of the user's setting, and restored after the loop for the tests that follow.
    const mode_t previousMask = ::umask(022);
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory for each case, because several cases use the same names, and
        // create_symlink throws when the name is already taken.
        TemporaryDirectory directory;
        directory.write("DADOS.VSM", measurements);
        const std::string target = c.prepare(directory.path());
        // --format, so that names ending in .vsm reach the check of the
        // target rather than being refused for their extension.
        const auto result = runHysgraf({"--format", "png", "-o", target, "dados"}, directory.path());
        c.check(directory.path(), result);
        // Holds for the refused targets as well as for the written ones.
        EXPECT_EQ(temporaryFiles(directory.path()), std::vector<std::string>{}) << "a temporary file is left";
    }
    ::umask(previousMask);
}

TEST(OutputTargets, AFifoIsWrittenStraightIntoForItsReader)
{
    TemporaryDirectory directory;
    directory.write("DADOS.VSM", measurements);
    const fs::path fifo = directory.path() / "canal";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO normally blocks until its other end is opened too, so the reader must already
    // be running in a thread of its own when the program starts. Its read ends when the writer
    // closes the FIFO.
    std::thread reader([&] { received = readFile(fifo); });
    const auto result = runHysgraf({"-o", fifo.string(), "dados"}, directory.path());
    // The thread writes to received, which may be looked at only after this join.
    reader.join();
    expectWritten(result);
    EXPECT_TRUE(received == expectedPicture()) << received.size() << " bytes";
    struct stat status {};
    // A temporary file renamed over the FIFO would leave a regular file under this name, with the
    // reader still waiting.
    ASSERT_EQ(::lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO is still a FIFO";
    EXPECT_EQ(temporaryFiles(directory.path()), std::vector<std::string>{});
}

TEST(OutputTargets, AFullDeviceIsDiskFull)
{
    TemporaryDirectory directory;
    directory.write("DADOS.VSM", measurements);
    const fs::path full = test::fullDevice(directory);
    if (full.empty())
        GTEST_SKIP() << "no device node can be made in " << directory.path();
    // The target is a path and not "-", so the report still goes to standard output.
    const auto result = runHysgraf({"-o", full.string(), "dados"}, directory.path());
    EXPECT_EQ(result.out, "\r\nDisk full in module HYSGRAF  at address 1200:0007\r\n");
    EXPECT_EQ(result.exitStatus, 1);
    struct stat status {};
    ASSERT_EQ(::lstat(full.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << "the device is still a device";
}

// Bytes meant for standard output that never reach it are a failure, for
// every kind of run: a report on standard error and exit status 1.
TEST(StandardOutputFailures, AreReportedOnStandardErrorWithExitStatusOne)
{
    TemporaryDirectory directory;
    directory.write("DADOS.VSM", measurements);
    // An empty path does not skip the whole test here: the rows with a closed standard output need
    // no device and still run.
    const fs::path full = test::fullDevice(directory);
    const StandardOutput closed{StandardOutput::Kind::Closed, {}};
    const StandardOutput fullOutput{StandardOutput::Kind::File, full};
    struct Case {
        std::vector<std::string> arguments;
        // A pointer to one of the two objects above, so that the loop can tell the kinds apart by
        // address.
        const StandardOutput* output;
        const char* report;
    };
    // The runs that write data expect the address 1200:0007, the help, version and usage texts
    // 1000:0010. The last row keeps the address of its own error, since the missing input must be
    // reported and not the full device.
    const Case cases[] = {
        {{"--csv", "dados"}, &fullOutput, "Disk full in module HYSGRAF  at address 1200:0007"},
        {{"--csv", "dados"}, &closed, "Device I/O error in module HYSGRAF  at address 1200:0007"},
        {{"-o", "-", "dados"}, &fullOutput, "Disk full in module HYSGRAF  at address 1200:0007"},
        {{"--help"}, &fullOutput, "Disk full in module HYSGRAF  at address 1000:0010"},
        {{"--help"}, &closed, "Device I/O error in module HYSGRAF  at address 1000:0010"},
        {{"--version"}, &fullOutput, "Disk full in module HYSGRAF  at address 1000:0010"},
        {{}, &fullOutput, "Disk full in module HYSGRAF  at address 1000:0010"}, // the usage line
        {{}, &closed, "Device I/O error in module HYSGRAF  at address 1000:0010"},
        // A report that standard output does not take goes to standard
        // error instead: the user learns what went wrong first.
        {{"nada"}, &fullOutput, "File not found in module HYSGRAF  at address 2400:0021"},
    };
    for (const Case& c : cases) {
        if (c.output == &fullOutput && full.empty())
            continue;
        std::string shown;
        for (const std::string& word : c.arguments)
            shown += word + " ";
        SCOPED_TRACE(shown + (c.output == &closed ? ">&-" : "> full"));
        const auto result = runHysgraf(c.arguments, directory.path(), {}, *c.output);
        // The whole of standard error is compared, so a second report after the first would fail
        // as well.
        EXPECT_EQ(result.err, std::string("\r\n") + c.report + "\r\n");
        EXPECT_EQ(result.exitStatus, 1);
    }
    // Nothing written, nothing lost: a run that writes nothing to standard
    // output does not mind that it is closed.
    const auto quiet = runHysgraf({"-o", "dia.png", "dados"}, directory.path(), {}, closed);
    EXPECT_EQ(quiet.exitStatus, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// Reports go to standard error whenever standard output carries the run's
// data, so that a redirected table or picture never holds one.
TEST(StandardOutputFailures, ReportsOfDataRunsGoToStandardError)
{
    TemporaryDirectory directory;
    // The loop takes its element type from the first list, which is why only that one spells it
    // out. The third run names a picture file too, but --csv alone is enough to move the report.
    for (const std::vector<std::string>& arguments :
        {std::vector<std::string>{"--csv", "nada"}, {"-o", "-", "nada"}, {"--csv", "-o", "x.png", "nada"}}) {
        const auto result = runHysgraf(arguments, directory.path());
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "\r\nFile not found in module HYSGRAF  at address 2400:0021\r\n");
        EXPECT_EQ(result.exitStatus, 1);
    }
    // Without --csv or "-" standard output carries no data, so the report stays there.
    const auto picture = runHysgraf({"-o", "x.png", "nada"}, directory.path());
    EXPECT_EQ(picture.out, "\r\nFile not found in module HYSGRAF  at address 2400:0021\r\n") << "as before";
}

// ---------------------------------------------------------------- OutputFile

TEST(OutputFile, BytesInPiecesOfAnySizeArriveWholeAndInOrder)
{
    TemporaryDirectory directory;
    const fs::path target = directory.path() / "grande.txt";
    std::string expected;
    {
        OutputFile file(target.string(), std::nullopt);
        // Pieces smaller and larger than the buffer, through both entries.
        for (std::size_t piece : {1u, 7u, 4096u, 65535u, 65536u, 65537u, 300000u, 3u}) {
            std::string bytes(piece, '\0');
            // The alphabet runs on across the pieces: the first holds "a", the second "bcdefgh",
            // and the third starts at position 8 with "i". Lost, repeated or swapped pieces
            // therefore show in the comparison at the end.
            for (std::size_t i = 0; i < piece; ++i)
                bytes[i] = static_cast<char>('a' + (expected.size() + i) % 26);
            // The even sizes 4096, 65536 and 300000 go through write, the odd ones through the
            // callback, so both entries feed the same file in turn and must keep one common order.
            if (piece % 2 == 0)
                file.write(bytes);
            else
                EXPECT_TRUE(OutputFile::writeCallback(
                    &file, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
            expected += bytes;
            EXPECT_FALSE(fs::exists(target)) << "nothing is in place before the commit";
        }
        file.commit();
    }
    EXPECT_TRUE(readFile(target) == expected);
    EXPECT_EQ(temporaryFiles(directory.path()), std::vector<std::string>{});
}

TEST(OutputFile, WithoutCommitTheTargetStaysAsItWas)
{
    TemporaryDirectory directory;
    const fs::path target = directory.write("dia.png", "the older picture");
    {
        OutputFile file(target.string(), std::nullopt);
        file.write(std::string_view("half a picture"));
        // One temporary file beside the target, while the target itself has not been touched.
        EXPECT_EQ(temporaryFiles(directory.path()).size(), 1u);
    }
    // The block ended without a commit, so the destructor has to remove the temporary file and
    // leave the target alone.
    EXPECT_EQ(readFile(target), "the older picture");
    EXPECT_EQ(temporaryFiles(directory.path()), std::vector<std::string>{});
}

TEST(OutputFile, ACallbackFailureIsKeptForTheCallerSide)
{
    TemporaryDirectory directory;
    const fs::path full = test::fullDevice(directory);
    if (full.empty())
        GTEST_SKIP() << "no device node can be made in " << directory.path();
    OutputFile file(full.string(), std::nullopt);
    const std::string big(200000, 'x'); // more than the buffer: written at once
    // The callback reports the failure by returning false, not by throwing; the error itself stays
    // in the object until commit raises it.
    EXPECT_FALSE(OutputFile::writeCallback(&file, reinterpret_cast<const unsigned char*>(big.data()), big.size()));
    try {
        file.commit();
        ADD_FAILURE() << "the commit succeeded";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.code(), ErrorCode::DiskFull);
        // The same place that the reports print as 1200:0007. The outer parentheses keep the macro
        // from splitting its arguments at the comma inside the braces.
        EXPECT_EQ(error.location(), (Location{0x1200, 0x0007}));
    }
}

// Every signal that ends a process by default and can be caught, for a
// temporary file made by name and one made in an OutputDirectory: the file
// goes, and the process ends by that same signal.
TEST(OutputFile, TheTemporaryFileGoesWithTheSignalsThatEndARun)
{
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
        SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS, SIGTRAP, SIGABRT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
    enum class Made { ByName, InDirectory };
    for (const Made made : {Made::ByName, Made::InDirectory}) {
        for (const int signalNumber : signals) {
            SCOPED_TRACE(std::string(made == Made::ByName ? "by name, " : "in a directory, ") + ::strsignal(signalNumber));
            TemporaryDirectory directory;
            const fs::path target = directory.path() / "dia.png";
            // The signal has to end a process, so a child takes it and the test program lives on
            // to look at the directory.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // No core file from the signals that make one.
                const rlimit noCore{0, 0};
                ::setrlimit(RLIMIT_CORE, &noCore);
                ::signal(signalNumber, SIG_DFL);
                // Declared outside the branches so that whichever objects are made still exist
                // when the signal is raised.
                std::optional<OutputDirectory> folder;
                std::optional<OutputFile> file;
                if (made == Made::ByName) {
                    file.emplace(target.string(), std::nullopt);
                } else {
                    folder.emplace(directory.path().string(), Location{0x1000, 0x0003});
                    file.emplace(*folder, "dia.png", std::nullopt);
                }
                file->write(std::string_view("half a picture"));
                ::raise(signalNumber);
                ::_exit(0); // not reached
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // A handler that cleaned up and then exited normally would fail here, as would a child
            // that survived the signal: the parent must see a death by that very signal.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
            // A process ended by a signal runs no destructors, so the file can only have gone
            // through the handling of the signal itself.
            EXPECT_EQ(temporaryFiles(directory.path()), std::vector<std::string>{});
            EXPECT_FALSE(fs::exists(target));
        }
    }
}

// A signal whose action is not the default one keeps it: an ignored
// signal stays ignored while a temporary file exists.
TEST(OutputFile, AnIgnoredSignalStaysIgnored)
{
    TemporaryDirectory directory;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGUSR1, SIG_IGN);
        // Made after SIGUSR1 is set to be ignored, because the point is that it finds that setting
        // and respects it. If it replaced the action, the raise below could end the child before
        // the commit.
        OutputFile file((directory.path() / "dia.png").string(), std::nullopt);
        file.write(std::string_view("a picture"));
        ::raise(SIGUSR1);
        file.commit();
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Status 3 is given only after the commit, so it proves that the child survived the signal and
    // finished its file.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "status " << status;
    EXPECT_EQ(readFile(directory.path() / "dia.png"), "a picture");
}

} // namespace
} // namespace hysgraf
