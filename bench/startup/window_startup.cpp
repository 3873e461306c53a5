// window_startup [RUNS]: the time from hysgraf's start to its diagram on the
// screen, beside a minimal SDL program that shows one black frame, measured
// the same way in the same run, and their ratio.
//
// How it measures, from the outside, with nothing added to the program:
//
//   * It starts its own Xvfb (1920x1080x24, white root window, so the
//     diagram opens at twice its size) and watches the root window for
//     top-level windows being mapped.
//   * The clock starts just before posix_spawn of the program and stops at
//     the first XGetImage of the window's middle row in which a pixel is no
//     longer the root's white. SDL windows have no background, so they show
//     the root until the program draws; and the server carries out a
//     client's image request whole before it answers another client, so the
//     first change seen is the complete first frame. The row is read back
//     in a tight loop (one round trip, about 0.1 ms).
//   * Then SIGTERM ends the program (hysgraf with exit status 128 + 15, or by
//     the signal itself when it comes before the wait has begun; the minimal
//     program through SDL's quit event with 0) and the next run starts. The programs take turns, so drift in the machine's
//     load falls on all of them alike; two warm-up runs each come first.
//
// hysgraf runs on examples/amostras.vsm with standard output on a
// pseudo-terminal (so the title is drawn on the diagram, as for a user) and
// standard input on a pipe that stays open (so it waits). minimal_window
// gets the size of hysgraf's window, once with SDL's default renderer (what
// most programs use: OpenGL where there is one) and once with the software
// renderer that hysgraf prefers.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto patience = std::chrono::seconds(20);

// Every failure ends the measurement; main reports it after the processes
// started have been ended (see Child).
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// A process started here: ended with SIGKILL and reaped when it goes out of
// scope, unless end() was called, so that no window or server outlives a
// failed run.
class Child {
public:
    explicit Child(pid_t pid)
        : pid_(pid)
    {
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        if (pid_ > 0)
            end(SIGKILL);
    }

    // Sends the signal and returns the wait status.
    int end(int signal)
    {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        return status;
    }

private:
    pid_t pid_;
};

// Windows come and go while they are read back; an error on one is no news.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

struct Server {
    std::unique_ptr<Child> process;
    std::string display;
};

Server startXvfb()
{
    int fds[2];
    if (::pipe(fds) != 0)
        fail("pipe");
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> words{"Xvfb", "-displayfd", fd, "-screen", "0", "1920x1080x24", "-wr",
        "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
        fail("cannot start Xvfb (package xvfb)");
    posix_spawn_file_actions_destroy(&actions);
    Server server{std::make_unique<Child>(pid), {}};
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.empty())
        fail("Xvfb did not start");
    server.display = ":" + number;
    return server;
}

struct Program {
    std::string label;
    std::vector<std::string> argv;
    bool terminalOutput = false;
    std::vector<double> milliseconds;
};

class Watcher {
public:
    explicit Watcher(const std::string& name)
    {
        display_ = XOpenDisplay(name.c_str());
        if (display_ == nullptr)
            fail("cannot open " + name);
        XSetErrorHandler(ignoreXError);
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, True);
    }
    ~Watcher() { XCloseDisplay(display_); }

    // Starts the program and returns the milliseconds until its first frame,
    // and the size of its window.
    double run(const Program& program, int& width, int& height)
    {
        int input[2];
        if (::pipe(input) != 0)
            fail("pipe");
        int master = -1;
        int slave = -1;
        if (program.terminalOutput && ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            fail("openpty");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        if (slave >= 0)
            posix_spawn_file_actions_adddup2(&actions, slave, 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        std::vector<std::string> words = program.argv;
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        const auto start = Clock::now();
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            fail("cannot start " + program.argv[0]);
        posix_spawn_file_actions_destroy(&actions);
        Child child(pid);
        ::close(input[0]);
        if (slave >= 0)
            ::close(slave);

        // The window mapped last is the one to read: a program may replace
        // its first window (SDL does, to give it an OpenGL visual).
        Window window = None;
        std::optional<Clock::time_point> painted;
        while (!painted) {
            if (Clock::now() - start > patience)
                fail(program.label + ": no frame");
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == MapNotify && !event.xmap.override_redirect)
                    window = event.xmap.window;
                else if (event.type == UnmapNotify && window == event.xunmap.window)
                    window = None;
            }
            XWindowAttributes attributes;
            if (window == None || XGetWindowAttributes(display_, window, &attributes) == 0) {
                pollfd connection{ConnectionNumber(display_), POLLIN, 0};
                ::poll(&connection, 1, 1);
                continue;
            }
            width = attributes.width;
            height = attributes.height;
            if (rowIsPainted(window, width, height))
                painted = Clock::now();
        }

        const int status = child.end(SIGTERM);
        ::close(input[1]);
        if (master >= 0)
            ::close(master);
        const bool endedBySignal = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
        const bool exited = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 128 + SIGTERM);
        if (!endedBySignal && !exited)
            fail(program.label + ": did not end cleanly on SIGTERM");
        XSync(display_, True); // the unmap and destroy of this window
        return std::chrono::duration<double, std::milli>(*painted - start).count();
    }

private:
    // Whether a pixel of the window's middle row is other than white.
    bool rowIsPainted(Window window, int width, int height)
    {
        XImage* row = XGetImage(display_, window, 0, height / 2, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
        if (row == nullptr)
            return false;
        bool painted = false;
        for (int x = 0; x < width && !painted; ++x)
            painted = (XGetPixel(row, x, 0) & 0xFFFFFF) != 0xFFFFFF;
        XDestroyImage(row);
        return painted;
    }

    Display* display_ = nullptr;
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const double position = p * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(position);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (position - static_cast<double>(low));
}

int measure(int runs)
{
    const Server server = startXvfb();
    ::setenv("DISPLAY", server.display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    ::unsetenv("SDL_RENDER_DRIVER");

    Program hysgraf{"hysgraf examples/amostras.vsm", {HYSGRAF_EXECUTABLE, EXAMPLE_FILE}, true, {}};
    Program minimalDefault{"minimal_window, SDL default renderer", {MINIMAL_WINDOW}, false, {}};
    Program minimalSoftware{"minimal_window, software renderer", {MINIMAL_WINDOW}, false, {}};
    {
        Watcher watcher(server.display);
        int width = 0;
        int height = 0;
        watcher.run(hysgraf, width, height);
        for (Program* minimal : {&minimalDefault, &minimalSoftware}) {
            minimal->argv.push_back(std::to_string(width));
            minimal->argv.push_back(std::to_string(height));
        }
        minimalSoftware.argv.push_back("software");
        std::printf("window_startup: start to first frame on Xvfb 1920x1080x24, windows %dx%d, %d runs each\n",
            width, height, runs);

        std::vector<Program*> programs{&hysgraf, &minimalDefault, &minimalSoftware};
        for (int round = -2; round < runs; ++round) {
            for (Program* program : programs) {
                const double milliseconds = watcher.run(*program, width, height);
                if (round >= 0)
                    program->milliseconds.push_back(milliseconds);
            }
        }
    }
    server.process->end(SIGTERM);

    std::printf("%-40s %8s %8s %8s %8s %8s\n", "ms", "median", "q1", "q3", "min", "max");
    for (const Program* program : {&hysgraf, &minimalDefault, &minimalSoftware}) {
        const std::vector<double>& m = program->milliseconds;
        std::printf("%-40s %8.1f %8.1f %8.1f %8.1f %8.1f\n", program->label.c_str(), percentile(m, 0.5),
            percentile(m, 0.25), percentile(m, 0.75), *std::min_element(m.begin(), m.end()),
            *std::max_element(m.begin(), m.end()));
    }
    const double median = percentile(hysgraf.milliseconds, 0.5);
    std::printf("ratio hysgraf / minimal_window, default renderer:  %.2f (goal: at most 1.2)\n",
        median / percentile(minimalDefault.milliseconds, 0.5));
    std::printf("ratio hysgraf / minimal_window, software renderer: %.2f\n",
        median / percentile(minimalSoftware.milliseconds, 0.5));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return measure(argc > 1 ? std::max(1, std::atoi(argv[1])) : 20);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "window_startup: %s\n", failure.what());
        return 1;
    }
}
