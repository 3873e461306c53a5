// The command line, the data file name, and whole runs of the program as a
// process: what a user or a script sees on the streams and in the status.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <utmp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ProcessRunner.h"
#include "driver/CommandLine.h"
#include "driver/Console.h"

namespace hysgraf {
namespace {

using test::runHysgraf;
using test::TemporaryDirectory;

constexpr const char* workedExample
    = "Lab,run 3,11 May\r\n"
      "AMO,Basalt 12,0.0153,g\r\n"
      "PAR,chi,1.2E-6,1E-7,Mr,0.21,0.01,Hcr,45.2,1.1,Hc,20.3,0.4,Mrs,0.0031,0.0001,Ms,0.0145,0.0002\r\n"
      "\r\n"
      "amo,Gabbro 3,0.0201,g\r\n";

TEST(CommandLine, OptionsComeBeforeTheNameAndDoubleDashEndsThem)
{
    struct Case {
        std::vector<std::string_view> arguments;
        Action action;
        bool csv;
        const char* outputPath; // nullptr: none
        const char* argumentText;
        bool curves = false;
        bool logAxes = false;
    };
    const Case cases[] = {
        {{"data"}, Action::Run, false, nullptr, "data"},
        {{"my", "data"}, Action::Run, false, nullptr, "my data"},
        {{"--csv", "data"}, Action::Run, true, nullptr, "data"},
        {{"-o", "d.png", "data"}, Action::Run, false, "d.png", "data"},
        {{"--output=d.png", "--csv", "data"}, Action::Run, true, "d.png", "data"},
        // Options after the first name are part of the name.
        {{"data", "--csv"}, Action::Run, false, nullptr, "data --csv"},
        {{"--", "-data"}, Action::Run, false, nullptr, "-data"},
        {{"--csv", "--", "--csv"}, Action::Run, true, nullptr, "--csv"},
        {{"-"}, Action::Run, false, nullptr, "-"},
        {{"--curves", "--log", "data"}, Action::Run, false, nullptr, "data", true, true},
        {{"--log", "-o", "d.png", "--csv", "data"}, Action::Run, true, "d.png", "data", false, true},
        {{"--curves", "data", "--log"}, Action::Run, false, nullptr, "data --log", true, false},
        {{}, Action::Run, false, nullptr, ""},
        {{"-h", "data"}, Action::Help, false, nullptr, ""},
        {{"--version"}, Action::Version, false, nullptr, ""},
        {{"--colour", "data"}, Action::BadOption, false, nullptr, ""},
        {{"-o"}, Action::BadOption, false, nullptr, ""},
        {{"--output=", "data"}, Action::BadOption, false, nullptr, ""},
        {{"--csv", "-o", "-", "data"}, Action::Run, true, "-", "data"}, // refused by the run plan: driver/RunPlan.h
    };
    for (const Case& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        SCOPED_TRACE(c.argumentText);
        EXPECT_EQ(line.action, c.action);
        if (c.action != Action::Run)
            continue;
        EXPECT_EQ(line.csv, c.csv);
        EXPECT_EQ(line.outputPath.value_or("<none>"), c.outputPath ? c.outputPath : "<none>");
        EXPECT_EQ(line.argumentText, c.argumentText);
        EXPECT_EQ(line.curves, c.curves);
        EXPECT_EQ(line.logAxes, c.logAxes);
    }
}

// Every long option with a value takes it after "=" as well; the value is
// everything after the first "=".
TEST(CommandLine, ValuesJoinedByAnEqualsSign)
{
    struct Case {
        std::vector<std::string_view> arguments;
        const char* outputPath; // nullptr: none
        const char* format;
        const char* loopsDirectory;
    };
    const Case cases[] = {
        {{"--loops=figs", "m.txt"}, nullptr, nullptr, "figs"},
        {{"--loops=a=b", "m.txt"}, nullptr, nullptr, "a=b"},
        {{"--loops", "--csv", "m.txt"}, nullptr, nullptr, "--csv"}, // the next argument is the value, whatever it is
        {{"--output=x.svg", "--format=pdf", "--loops=f", "m.txt"}, "x.svg", "pdf", "f"},
        {{"--format=", "m.txt"}, nullptr, "", nullptr}, // refused by the run plan
    };
    for (const Case& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        SCOPED_TRACE(c.arguments.front());
        ASSERT_EQ(line.action, Action::Run) << line.problem;
        EXPECT_EQ(line.outputPath.value_or("<none>"), c.outputPath ? c.outputPath : "<none>");
        EXPECT_EQ(line.format.value_or("<none>"), c.format ? c.format : "<none>");
        EXPECT_EQ(line.loopsDirectory.value_or("<none>"), c.loopsDirectory ? c.loopsDirectory : "<none>");
        EXPECT_EQ(line.argumentText, "m.txt");
    }
}

// A bad option says what is wrong; a mistyped one, within two edits of a
// real one and fewer than half its length, names it.
TEST(CommandLine, BadOptionsSayWhatIsWrongAndNameTheNearestOption)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"--curve", "opção desconhecida: --curve; você quis dizer --curves?"},
        {"--curves=x", "a opção --curves não leva valor"},
        {"-curves", "opção desconhecida: -curves; você quis dizer --curves?"}, // one dash short
        {"---csv", "opção desconhecida: ---csv; você quis dizer --csv?"},
        {"--CSV", "opção desconhecida: --CSV; você quis dizer --csv?"},
        {"--cvs", "opção desconhecida: --cvs; você quis dizer --csv?"},       // two letters swapped
        {"--lg", "opção desconhecida: --lg; você quis dizer --log?"},
        {"--loop=figs", "opção desconhecida: --loop=figs; você quis dizer --loops?"}, // not --log
        {"--ouptut=x.png", "opção desconhecida: --ouptut=x.png; você quis dizer --output?"},
        {"--parametres", "opção desconhecida: --parametres; você quis dizer --parameters?"},
        {"--verison", "opção desconhecida: --verison; você quis dizer --version?"},
        {"-o=x.png", "opção desconhecida: -o=x.png; você quis dizer -o x.png?"}, // a value run on
        {"-ox.png", "opção desconhecida: -ox.png; você quis dizer -o x.png?"},
        {"-output=x.png", "opção desconhecida: -output=x.png; você quis dizer --output?"}, // not -o utput=x.png
        {"-OUTPUT", "opção desconhecida: -OUTPUT; você quis dizer --output?"},
        {"-o=", "opção desconhecida: -o=; você quis dizer -o =?"},
        {"-x", "opção desconhecida: -x"}, // one letter from -o and -h, but a letter is all there is
        {"--param", "opção desconhecida: --param; você quis dizer --parameters?"}, // no abbreviation is taken
        {"--vers=1", "opção desconhecida: --vers=1; você quis dizer --version?"},
        {"--c", "opção desconhecida: --c"}, // --csv or --curves
        {"--colour", "opção desconhecida: --colour"},
        {"--curvesss", "opção desconhecida: --curvesss; você quis dizer --curves?"},
        {"--curvessss", "opção desconhecida: --curvessss"}, // three edits
        {"--=x", "opção desconhecida: --=x"},
        {"--c\x1b[2J\r", "opção desconhecida: --c?[2J?"}, // no control character for the terminal
        {"--help=1", "a opção --help não leva valor"},
        {"--loops", "a opção --loops precisa de um diretório"},
        {"--loops=", "o nome do diretório de --loops está vazio"},
        {"--output", "a opção --output precisa de um nome de arquivo"},
        {"-o", "a opção -o precisa de um nome de arquivo"},
        {"--format", "a opção --format precisa de um tipo (png, svg ou pdf)"},
    };
    for (const auto& [argument, problem] : cases) {
        const std::vector<std::string_view> arguments = {argument};
        const CommandLine line = parseCommandLine(arguments);
        EXPECT_EQ(line.action, Action::BadOption) << argument;
        EXPECT_EQ(line.problem, problem) << argument;
    }

    TemporaryDirectory directory;
    const auto result = runHysgraf({"--curve", "data"}, directory.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "hysgraf: opção desconhecida: --curve; você quis dizer --curves? (veja hysgraf --help)\n");
}

TEST(CommandLine, DataFileNameIsUpperCasedAndCompletedWhenItHasNoPoint)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"data", "DATA.VSM"},
        {"Data.txt", "DATA.TXT"},
        {"..\\probe\\data", "..\\PROBE\\DATA"}, // the point is in a directory part
        {"my data", "MY DATA.VSM"},
        {"data ", "DATA .VSM"},                  // a trailing blank stays
        {"   data", "DATA.VSM"},                 // leading blanks go
        {"\tdata", "\tDATA.VSM"},                // a tab is not a blank
        {"dados\rlixo", "DADOS.VSM"},            // the text ends at a CR
        {"d\xe9p\xf4t", "D\xe9P\xf4T.VSM"},      // only a..z change
        {"x.", "X."},
        {"", ""},
        {"    ", ""},
        {"\r", ""},
    };
    for (const auto& [argumentText, expected] : cases)
        EXPECT_EQ(completeDataFileName(argumentText), expected) << '"' << argumentText << '"';
}

TEST(ProgramRun, UsageLineWhenNoFileIsNamed)
{
    TemporaryDirectory directory;
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"   "}, {"", ""}}) {
        const auto result = runHysgraf(arguments, directory.path());
        EXPECT_EQ(result.out, "Uso:  HYSGRAF  arquivo-dos-dados\r\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exitStatus, 2);
    }
}

TEST(ProgramRun, HelpVersionAndBadOptions)
{
    TemporaryDirectory directory;
    const auto help = runHysgraf({"--help"}, directory.path());
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("arquivo-dos-dados"), std::string::npos);
    for (const char* option : {"--csv", "--curves", "--log", "Dunlop (2002)"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    const auto version = runHysgraf({"--version"}, directory.path());
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.rfind("hysgraf ", 0), 0u);

    const auto bad = runHysgraf({"--colour", "data"}, directory.path());
    EXPECT_EQ(bad.exitStatus, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("--colour"), std::string::npos);
}

TEST(ProgramRun, MissingFileGivesTheNumberedReportAndNothingElse)
{
    TemporaryDirectory directory;
    const auto result = runHysgraf({"data"}, directory.path());
    EXPECT_EQ(result.out, "\r\nFile not found in module HYSGRAF  at address 2400:0021\r\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 1);
}

TEST(ProgramRun, CsvOfTheWorkedExample)
{
    TemporaryDirectory directory;
    directory.write("DATA.VSM", workedExample);
    const auto result = runHysgraf({"--csv", "data"}, directory.path());
    EXPECT_EQ(result.out,
        "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\n"
        "Basalt 12,2.2266011,0.09809911,0.21379311,0.009847298\n");
    EXPECT_EQ(result.exitStatus, 0);
}

// --curves and --log change the picture only: the table stays byte for byte.
TEST(ProgramRun, CurvesAndLogAxesLeaveTheCsvAsItIs)
{
    TemporaryDirectory directory;
    directory.write("DATA.VSM", workedExample);
    const auto plain = runHysgraf({"--csv", "data"}, directory.path());
    const auto overlaid = runHysgraf({"--curves", "--log", "--csv", "data"}, directory.path());
    EXPECT_EQ(overlaid.out, plain.out);
    EXPECT_EQ(overlaid.exitStatus, 0);

    const auto picture = runHysgraf({"--log", "--curves", "-o", "d.png", "data"}, directory.path());
    EXPECT_EQ(picture.exitStatus, 0);
    EXPECT_EQ(picture.out, "");
    EXPECT_EQ(picture.err, "");
    EXPECT_EQ(test::readFile(directory.path() / "d.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(ProgramRun, CsvQuotesNamesThatNeedIt)
{
    TemporaryDirectory directory;
    directory.write("Q.VSM",
        "AMO,\"Perfil B, 12 cm\",1,g\r\n"
        "PAR,a,0,0,b,0,0,c,2,0,d,1,0,e,1,0,f,2,0\r\n"
        "AMO,Diz \"oi\",1,g\r\n"
        "PAR,a,0,0,b,0,0,c,3,0,d,1,0,e,1,0,f,4,0\r\n");
    const auto result = runHysgraf({"--csv", "q"}, directory.path());
    EXPECT_EQ(result.out,
        "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\n"
        "\"Perfil B, 12 cm\",2,0,0.5,0\n"
        "\"Diz \"\"oi\"\"\",3,0,0.25,0\n");
    EXPECT_EQ(result.exitStatus, 0);
}

TEST(ProgramRun, FileCutShortInsideARecordReportsOnlyTheError)
{
    TemporaryDirectory directory;
    directory.write("CUT.VSM", "AMO,Basalt 12,0.0153,g\r\nPAR,chi,1.2E-6,1E-7,Mr,0.21\r\n");
    // Every run whose standard output carries a table reports on standard error.
    for (const char* table : {"--csv", "--parameters", "--statistics"}) {
        SCOPED_TRACE(table);
        const auto result = runHysgraf({table, "cut"}, directory.path());
        EXPECT_EQ(result.out, "") << "the report goes to standard error";
        EXPECT_EQ(result.err.rfind("\r\nInput past end of file in module HYSGRAF  at address ", 0), 0u) << result.err;
        EXPECT_EQ(result.err.size(), std::string_view("\r\nInput past end of file in module HYSGRAF  at address 0000:0000\r\n").size());
        EXPECT_EQ(result.exitStatus, 1);
    }
}

TEST(ProgramRun, WaitsForOneByteOfRedirectedInputAndEndsAtItsEnd)
{
    TemporaryDirectory directory;
    directory.write("DATA.VSM", workedExample);
    for (const std::string& input : {std::string(), std::string("x")}) {
        const auto result = runHysgraf({"-o", (directory.path() / "dia.png").string(), "data"}, directory.path(), input);
        EXPECT_EQ(result.exitStatus, 0);
    }
}

// The upper-cased name finds the file whatever the case on disk; the report
// names what went wrong when it does not.
TEST(ProgramRun, OpeningTheMeasurementFile)
{
    TemporaryDirectory directory;
    directory.write("data.vsm", workedExample);
    directory.write("Probe/Data", workedExample);
    directory.write("twice/DATA.VSM", workedExample);
    directory.write("twice/data.vsm", "broken");
    std::filesystem::create_directories(directory.path() / "sub");
    std::filesystem::create_directories(directory.path() / "dir.vsm");

    struct Case {
        std::string argument;
        const char* directory;
        const char* report; // nullptr: the file is read
    };
    const Case cases[] = {
        {"data", "", nullptr},
        {"DATA.vsm", "", nullptr},
        {"./data.vsm", "", nullptr},
        {"./data", "", "File not found in module HYSGRAF  at address 2400:0021"}, // the point is in "./"
        {"..\\probe\\data", "sub", nullptr},
        {"../PROBE/DATA", "sub", nullptr},
        {(directory.path() / "data").string(), "sub", nullptr},
        {"twice/data", "", nullptr}, // the exact match DATA.VSM wins
        {"nothing", "", "File not found in module HYSGRAF  at address 2400:0021"},
        {"nowhere/data", "", "Path not found in module HYSGRAF  at address 2400:0011"},
        {"data.vsm/x", "", "Path not found in module HYSGRAF  at address 2400:0011"},
        {"dir.vsm", "", "Path/File access error in module HYSGRAF  at address 2400:0022"},
        {"..", "sub", "Path/File access error in module HYSGRAF  at address 2400:0022"},
        {"a;b", "", "Bad file name in module HYSGRAF  at address 2400:0001"},
        {"a+b", "", "Bad file name in module HYSGRAF  at address 2400:0001"},
        {"\tdata", "", "Bad file name in module HYSGRAF  at address 2400:0001"},
        {"a.b.c", "", "Bad file name in module HYSGRAF  at address 2400:0002"},
        {"c:data", "", "Device unavailable in module HYSGRAF  at address 2400:0003"},
        {"c:x:data", "", "Bad file name in module HYSGRAF  at address 2400:0001"},
        {std::string(300, 'a'), "", "Bad file name in module HYSGRAF  at address 2400:0012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const auto result = runHysgraf({"--csv", c.argument}, directory.path() / c.directory);
        if (c.report == nullptr) {
            EXPECT_EQ(result.out.rfind("sample,", 0), 0u) << result.out;
            EXPECT_NE(result.out.find("Basalt 12"), std::string::npos) << result.out;
            EXPECT_EQ(result.exitStatus, 0);
        } else {
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err.substr(0, std::string_view(c.report).size() + 4), std::string("\r\n") + c.report + "\r\n");
            EXPECT_EQ(result.exitStatus, 1);
        }
    }
}

// Where a rule surprises, one line on standard error says why; the run, its
// report and its exit status stay as they are.
TEST(ProgramRun, HintsWhereTheRulesSurprise)
{
    TemporaryDirectory directory;
    directory.write("LF.VSM", "AMO,Basalt 12,0.0153,g\nPAR,chi,1.2E-6,1E-7,Mr,0.21,0.01,Hcr,45.2,1.1,Hc,20.3,0.4,Mrs,0.0031,0.0001,Ms,0.0145,0.0002\n");
    directory.write("VAZIO.VSM", "Lab,run 3\r\n");
    directory.write("DATA.VSM", workedExample);
    directory.write("proj.2024/DATA.VSM", workedExample);
    struct Case {
        std::vector<std::string> arguments;
        const char* out;
        const char* err;
        int exitStatus;
    };
    const char* csvHeader = "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\n";
    const char* notFound = "\r\nFile not found in module HYSGRAF  at address 2400:0021\r\n";
    const Case cases[] = {
        {{"--csv", "lf"}, csvHeader,
            "hysgraf: nenhuma amostra foi lida: as linhas do arquivo terminam só em LF, e o arquivo de medidas "
            "precisa de fins de linha CR LF\n",
            0},
        {{"--csv", "vazio"}, csvHeader, "", 0}, // no sample, but the line ends are right
        {{"data", "--csv"}, notFound,
            "hysgraf: as opções vêm antes do nome do arquivo: \"--csv\" foi tomado como parte do nome\n", 1},
        {{"-o", "x.png", "./data"}, notFound,
            "hysgraf: \".VSM\" não foi acrescentado porque há um ponto no caminho; o arquivo é \"./DATA.VSM\"\n", 1},
        {{"-o", "x.png", "proj.2024/data"}, notFound,
            "hysgraf: \".VSM\" não foi acrescentado porque há um ponto no caminho; o arquivo é \"PROJ.2024/DATA.VSM\"\n", 1},
        {{"-o", "x.png", "./nada"}, notFound, "", 1},     // not there with ".VSM" either
        {{"-o", "x.png", "nada", "mais"}, notFound, "", 1}, // no word like an option
        // A name refused for the point or the character an option brought.
        {{"in.vsm", "-o", "x.png"}, "\r\nBad file name in module HYSGRAF  at address 2400:0002\r\n",
            "hysgraf: as opções vêm antes do nome do arquivo: \"-o\" foi tomado como parte do nome\n", 1},
        {{"in", "--output=a;b"}, "\r\nBad file name in module HYSGRAF  at address 2400:0001\r\n",
            "hysgraf: as opções vêm antes do nome do arquivo: \"--output=a;b\" foi tomado como parte do nome\n", 1},
        {{"a;b", "c"}, "\r\nBad file name in module HYSGRAF  at address 2400:0001\r\n", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const auto result = runHysgraf(c.arguments, directory.path());
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
    }
}

// The program on a pseudo-terminal of its own, its controlling terminal
// (in a session of its own, as in a terminal window), with standard output
// and error on it too. Every wait is bounded; what is still running at the
// end is killed.
class TerminalRun {
public:
    TerminalRun(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
        int ignoredSignal = 0)
    {
        if (::openpty(&terminal_, &slave_, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty");
        // Show the program's bytes as they are, without the terminal's own
        // LF to CR LF translation.
        termios settings{};
        ::tcgetattr(slave_, &settings);
        settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ::tcsetattr(slave_, TCSANOW, &settings);
        ::tcgetattr(slave_, &before_);
        std::vector<std::string> words{HYSGRAF_EXECUTABLE};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork");
        if (pid_ == 0) {
            // Every signal as a fresh login shell would leave it, whatever
            // the test runner ignores or blocks; no core files.
            for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
                ::signal(signalNumber, signalNumber == ignoredSignal ? SIG_IGN : SIG_DFL);
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::close(terminal_);
            if (::login_tty(slave_) == 0 && ::chdir(directory.c_str()) == 0)
                ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;
    ~TerminalRun()
    {
        if (!ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(terminal_);
        ::close(slave_);
    }

    pid_t pid() const { return pid_; }
    const termios& modesBefore() const { return before_; }
    termios modesNow() const
    {
        termios now{};
        ::tcgetattr(slave_, &now);
        return now;
    }

    void type(std::string_view keys) const
    {
        if (::write(terminal_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            throw std::runtime_error("write to the terminal");
    }

    // What the terminal shows, until `expected` has appeared or a few
    // seconds have gone by.
    std::string readUntil(std::string_view expected) const
    {
        std::string shown;
        const auto deadline = std::chrono::steady_clock::now() + waitLimit;
        while (shown.find(expected) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            shown += readFor(100);
        return shown;
    }

    // What arrives on the terminal within the time given.
    std::string readFor(int milliseconds) const
    {
        pollfd request{terminal_, POLLIN, 0};
        if (::poll(&request, 1, milliseconds) <= 0)
            return {};
        char buffer[256];
        const ssize_t count = ::read(terminal_, buffer, sizeof buffer);
        return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
    }

    // Waits until the program has the terminal in its raw mode, no line
    // editing and no echo: from then on a key typed goes to it.
    bool waitForRawMode() const
    {
        const auto deadline = std::chrono::steady_clock::now() + waitLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if ((modesNow().c_lflag & (ICANON | ECHO)) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // "exit N" or "signal N" once the program has ended, or "still running"
    // after a few seconds.
    std::string waitForEnd()
    {
        const auto deadline = std::chrono::steady_clock::now() + waitLimit;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return "still running";
            readFor(10); // so that the program never blocks on a full terminal
        }
        ended_ = true;
        if (WIFEXITED(status))
            return "exit " + std::to_string(WEXITSTATUS(status));
        return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "stopped";
    }

    // The process state letter: R, S (waiting), T (stopped), Z...
    char state() const
    {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t end = text.rfind(')');
        return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : '?';
    }

    // The keys typed that nothing has read: what the shell would get next.
    std::string unreadInput() const
    {
        termios settings = modesNow();
        settings.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        ::tcsetattr(slave_, TCSANOW, &settings);
        char buffer[256];
        const ssize_t count = ::read(slave_, buffer, sizeof buffer);
        return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
    }

private:
    static constexpr auto waitLimit = std::chrono::seconds(10);
    int terminal_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    termios before_{};
};

bool sameModes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
        && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

constexpr std::string_view missingFilePrompt
    = "\r\nFile not found in module HYSGRAF  at address 2400:0021\r\n\r\nHit any key to return to system";

// Types `keys` until the program answers with the end of the prompt's line.
// Keys typed during the prompt's first moments are dropped (a key still
// bouncing is not the answer), and in raw mode they are not echoed, so
// typing again is harmless.
std::string answerThePrompt(const TerminalRun& run, std::string_view keys)
{
    std::string after;
    for (int attempt = 0; attempt < 30 && after.empty(); ++attempt) {
        run.type(keys);
        after = run.readFor(300);
    }
    return after;
}

// On an interactive console the report is followed by the prompt, which
// waits for one key and then ends its line.
TEST(ProgramRun, TheReportPromptsForAKeyOnAnInteractiveConsole)
{
    TemporaryDirectory directory;
    TerminalRun run(directory.path(), {"dados"});
    EXPECT_EQ(run.readUntil(missingFilePrompt), missingFilePrompt);
    ASSERT_TRUE(run.waitForRawMode());
    EXPECT_EQ(answerThePrompt(run, "k"), "\r\n") << "no echo of the key, only the end of the line";
    EXPECT_EQ(run.waitForEnd(), "exit 1");
    EXPECT_TRUE(sameModes(run.modesNow(), run.modesBefore()));
}

// A key typed at the prompt ends it, and what was typed after it is dropped
// with the raw mode: none of it runs as a command in the shell.
TEST(ProgramRun, KeysTypedAfterTheAnswerNeverReachTheShell)
{
    TemporaryDirectory directory;
    TerminalRun run(directory.path(), {"dados"});
    run.readUntil(missingFilePrompt);
    ASSERT_TRUE(run.waitForRawMode());
    EXPECT_EQ(answerThePrompt(run, "kecho left\r"), "\r\n");
    EXPECT_EQ(run.waitForEnd(), "exit 1");
    EXPECT_TRUE(sameModes(run.modesNow(), run.modesBefore()));
    EXPECT_EQ(run.unreadInput(), "");
}

// A signal sent while the prompt waits: the terminal is given back first,
// then SIGINT and SIGTERM end the run with 128 + n, and every other signal
// that ends a process by default does so.
TEST(ProgramRun, SignalsDuringTheKeyWaitGiveTheTerminalBackFirst)
{
    struct Case {
        int signalNumber;
        std::string end;
    };
    const auto killedBy = [](int signalNumber) { return "signal " + std::to_string(signalNumber); };
    const Case cases[] = {
        {SIGINT, "exit 130"},
        {SIGTERM, "exit 143"},
        {SIGHUP, killedBy(SIGHUP)},       // the terminal window closed
        {SIGQUIT, killedBy(SIGQUIT)},     // Ctrl-\ in another terminal's mode
        {SIGPIPE, killedBy(SIGPIPE)},
        {SIGALRM, killedBy(SIGALRM)},     // timeout(1) -s ALRM, an alarm left by a wrapper
        {SIGUSR1, killedBy(SIGUSR1)},     // batch systems' warnings before the end
        {SIGUSR2, killedBy(SIGUSR2)},
        {SIGXCPU, killedBy(SIGXCPU)},     // ulimit -t
        {SIGXFSZ, killedBy(SIGXFSZ)},     // ulimit -f
        {SIGVTALRM, killedBy(SIGVTALRM)},
        {SIGPROF, killedBy(SIGPROF)},
        {SIGPWR, killedBy(SIGPWR)},
        {SIGABRT, killedBy(SIGABRT)},
        {SIGRTMIN, killedBy(SIGRTMIN)},
        {SIGRTMAX, killedBy(SIGRTMAX)},
    };
    TemporaryDirectory directory;
    for (const Case& c : cases) {
        SCOPED_TRACE(::strsignal(c.signalNumber));
        TerminalRun run(directory.path(), {"dados"});
        run.readUntil(missingFilePrompt);
        ASSERT_TRUE(run.waitForRawMode());
        ::kill(run.pid(), c.signalNumber);
        EXPECT_EQ(run.waitForEnd(), c.end);
        EXPECT_TRUE(sameModes(run.modesNow(), run.modesBefore())) << "the terminal is left raw";
    }
}

// A signal the caller ignores stays ignored during the wait (nohup's
// SIGHUP; SIGTSTP under a launcher without job control), Ctrl-Z typed there
// ends nothing either, and a key still ends it. (The program leads its own
// session here, so a SIGTSTP it raises would be dropped by the kernel in any
// case; that Ctrl-Z does not stop it where it could is for the window tests,
// which run it as a job.)
TEST(ProgramRun, SignalsTheCallerIgnoresStayIgnoredDuringTheKeyWait)
{
    struct Case {
        const char* name;
        int ignored;
        std::function<void(const TerminalRun&)> send;
    };
    const Case cases[] = {
        {"SIGHUP", SIGHUP, [](const TerminalRun& run) { ::kill(run.pid(), SIGHUP); }},
        {"SIGTSTP", SIGTSTP, [](const TerminalRun& run) { ::kill(run.pid(), SIGTSTP); }},
        {"Ctrl-Z", SIGTSTP, [](const TerminalRun& run) { run.type("\x1a"); }},
    };
    TemporaryDirectory directory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRun run(directory.path(), {"dados"}, c.ignored);
        run.readUntil(missingFilePrompt);
        ASSERT_TRUE(run.waitForRawMode());
        // Past the prompt's first moments, when typed keys are dropped.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        c.send(run);
        EXPECT_EQ(run.readFor(300), "") << "the wait ended";
        EXPECT_EQ(run.state(), 'S') << "not waiting";
        EXPECT_EQ(answerThePrompt(run, "k"), "\r\n");
        EXPECT_EQ(run.waitForEnd(), "exit 1");
        EXPECT_TRUE(sameModes(run.modesNow(), run.modesBefore()));
    }
}

// What a wait takes from standard input when it is not a terminal: without
// a window, one byte or the end of the input; with one, nothing at all, and
// only the window ends the wait.
TEST(Console, WithAWindowStandardInputThatIsNoTerminalEndsNothing)
{
    // A window whose fifth look at its events finds a key.
    class CountingWindow final : public KeyWindow {
    public:
        Event poll() override { return ++polls == 5 ? Event::EndsWait : Event::Nothing; }
        void discardKeys() override {}
        int polls = 0;
    };
    enum class Input { DevNull, EndedPipe, PipeWithBytes };
    struct Case {
        const char* name;
        Input input;
        bool window;
        int pollsExpected;
        std::size_t bytesLeft; // in the pipe afterwards
    };
    const Case cases[] = {
        {"/dev/null, window", Input::DevNull, true, 5, 0},
        {"ended pipe, window", Input::EndedPipe, true, 5, 0},
        {"pipe with bytes, window", Input::PipeWithBytes, true, 5, 2},
        {"/dev/null, no window", Input::DevNull, false, 0, 0},
        {"ended pipe, no window", Input::EndedPipe, false, 0, 0},
        {"pipe with bytes, no window", Input::PipeWithBytes, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int descriptors[2] = {-1, -1};
        if (c.input == Input::DevNull) {
            descriptors[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        } else {
            ASSERT_EQ(::pipe2(descriptors, O_CLOEXEC), 0);
            if (c.input == Input::PipeWithBytes) {
                ASSERT_EQ(::write(descriptors[1], "xy", 2), 2);
            }
            ::close(descriptors[1]);
        }
        ASSERT_GE(descriptors[0], 0);
        const Console console(descriptors[0], descriptors[0]);
        CountingWindow window;
        const WaitResult result = console.waitForKey(PendingKeys::Keep, c.window ? &window : nullptr);
        EXPECT_EQ(result.end, WaitEnd::Key);
        EXPECT_EQ(window.polls, c.pollsExpected);
        if (c.input == Input::PipeWithBytes) {
            char rest[4];
            EXPECT_EQ(::read(descriptors[0], rest, sizeof rest), static_cast<ssize_t>(c.bytesLeft));
        }
        ::close(descriptors[0]);
    }
}

TEST(ProgramRun, RefusedAccessIsReported)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TemporaryDirectory directory;
    const auto file = directory.write("SECRET.VSM", workedExample);
    ::chmod(file.c_str(), 0);
    const auto result = runHysgraf({"--csv", "secret"}, directory.path());
    EXPECT_EQ(result.err, "\r\nPath/File access error in module HYSGRAF  at address 2400:0020\r\n");
    EXPECT_EQ(result.exitStatus, 1);
}

} // namespace
} // namespace hysgraf
