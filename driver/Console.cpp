#include "driver/Console.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace hysgraf {
namespace {

// The pause before the error prompt starts listening.
constexpr auto promptPause = std::chrono::milliseconds(150);
// How long the rest of an escape sequence may take to arrive.
constexpr int escapeSequenceMilliseconds = 30;
// How long the wait watches standard input and the signals before it looks
// at the window's events again: the longest a redraw waits.
constexpr int windowPollMilliseconds = 10;

bool readByte(int descriptor, unsigned char& byte)
{
    for (;;) {
        const ssize_t count = ::read(descriptor, &byte, 1);
        if (count == 1)
            return true;
        if (count == 0 || errno != EINTR)
            return false;
    }
}

bool byteArrives(int descriptor, int milliseconds)
{
    pollfd request{descriptor, POLLIN, 0};
    return ::poll(&request, 1, milliseconds) > 0 && (request.revents & POLLIN) != 0;
}

// A terminal belongs to the program only while it is the program's
// controlling terminal and the program is in its foreground process group.
// Any other terminal is someone else's: one left on standard input by
// setsid, whose shell goes on reading it at the same time, or one that has
// hung up.
bool inForeground(int descriptor)
{
    const pid_t group = ::tcgetpgrp(descriptor);
    return group >= 0 && group == ::getpgrp();
}

// The signals that end a process by default and can be caught: the job
// control ones (SIGTSTP stops the program, SIGCONT continues it), and the
// rest, which end the wait so that the terminal and the screen are given
// back before the signal takes its course. The faults (SIGSEGV and the
// like) are here for when they are sent from outside: one the program
// raises itself while it is blocked still ends it at once.
constexpr int fixedWatchedSignals[] = {SIGTSTP, SIGCONT, SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
    SIGIO, SIGPWR, SIGSYS};

// A signal is watched only when it would take its default action now: one
// the caller ignores (as a shell does for a background job, or nohup for
// SIGHUP), handles or blocks stays as the caller set it.
bool takesDefaultAction(int signalNumber, const sigset_t& blocked)
{
    struct sigaction action {};
    if (::sigaction(signalNumber, nullptr, &action) != 0)
        return false;
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL
        && ::sigismember(&blocked, signalNumber) == 0;
}

// The signals that end or pause a wait, taken as readable events on a
// descriptor (signalfd) rather than by handlers: they are blocked for as
// long as it lives, and what arrived but was not taken is dropped at the
// end, after the terminal is back (so no signal strikes between the two).
class WatchedSignals {
public:
    WatchedSignals()
    {
        sigset_t blocked;
        ::sigprocmask(SIG_SETMASK, nullptr, &blocked);
        sigset_t set;
        ::sigemptyset(&set);
        for (int signalNumber : fixedWatchedSignals) {
            if (takesDefaultAction(signalNumber, blocked))
                ::sigaddset(&set, signalNumber);
        }
        // The real-time signals the C library leaves to programs.
        for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
            if (takesDefaultAction(signalNumber, blocked))
                ::sigaddset(&set, signalNumber);
        }
        ::sigprocmask(SIG_BLOCK, &set, &previousMask_);
        descriptor_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
        stops_ = ::sigismember(&set, SIGTSTP) == 1;
    }
    WatchedSignals(const WatchedSignals&) = delete;
    WatchedSignals& operator=(const WatchedSignals&) = delete;
    ~WatchedSignals()
    {
        while (take() != 0) {
        }
        if (descriptor_ >= 0)
            ::close(descriptor_);
        ::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    }

    int descriptor() const { return descriptor_; }

    // The next signal that arrived, or 0.
    int take() const
    {
        signalfd_siginfo information{};
        if (descriptor_ < 0 || ::read(descriptor_, &information, sizeof information) != sizeof information)
            return 0;
        return static_cast<int>(information.ssi_signo);
    }

    // Whether SIGTSTP stops the program: not when the caller ignores or
    // handles it (a launcher without job control, where no one could
    // continue the program).
    bool stops() const { return stops_; }

    // Stops the program as SIGTSTP does by default; returns after SIGCONT.
    void stopProgram() const
    {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        struct sigaction previous {};
        ::sigaction(SIGTSTP, &standard, &previous);
        sigset_t stop;
        ::sigemptyset(&stop);
        ::sigaddset(&stop, SIGTSTP);
        ::raise(SIGTSTP);
        ::sigprocmask(SIG_UNBLOCK, &stop, nullptr); // the stop happens here
        ::sigprocmask(SIG_BLOCK, &stop, nullptr);
        ::sigaction(SIGTSTP, &previous, nullptr);
    }

private:
    int descriptor_ = -1;
    bool stops_ = false;
    sigset_t previousMask_{};
};

} // namespace

Console::Console(int inputDescriptor, int outputDescriptor)
    : input_(inputDescriptor)
    , output_(outputDescriptor)
    , inputIsTerminal_(::isatty(inputDescriptor) == 1)
    , outputIsTerminal_(::isatty(outputDescriptor) == 1)
{
}

WaitResult Console::waitForKey(PendingKeys pending, KeyWindow* window) const
{
    // Declared first so that it goes last: the terminal is back before any
    // signal that arrived can strike.
    const WatchedSignals signals;
    std::optional<RawTerminal> terminal;
    if (inputIsTerminal_)
        terminal.emplace(input_);
    // With a window, standard input counts only when it is a terminal: what
    // else stands there (/dev/null from a desktop launcher or nohup, a
    // closed descriptor, a pipe a batch system left open) says nothing of
    // the user, and the window alone ends the wait. A terminal that hangs
    // up is let go in the same way.
    bool watchInput = inputIsTerminal_ || window == nullptr;
    // SIGTSTP, or Ctrl-Z typed in the raw terminal: the terminal's own mode
    // is set back while the program is stopped, and raw again after SIGCONT.
    // Where SIGTSTP does not stop the program, Ctrl-Z does nothing, as in
    // the terminal's own mode.
    const auto stop = [&] {
        if (!signals.stops())
            return;
        if (terminal)
            terminal->suspend();
        signals.stopProgram();
        if (terminal)
            terminal->resume();
    };
    if (pending == PendingKeys::Discard) {
        std::this_thread::sleep_for(promptPause);
        if (window != nullptr)
            window->discardKeys();
        if (terminal && terminal->active())
            terminal->discardPending();
    }
    for (;;) {
        if (window != nullptr) {
            switch (window->poll()) {
            case KeyWindow::Event::EndsWait: return {WaitEnd::Key};
            case KeyWindow::Event::Lost: return {WaitEnd::WindowLost};
            case KeyWindow::Event::Nothing: break;
            }
        }
        // Brought back to the foreground without a SIGCONT (a shell's "fg"
        // for a job that "bg" left running sends none): the terminal is
        // taken as soon as it is the program's again.
        if (terminal && watchInput)
            terminal->resume();
        // A terminal that is not the program's is not read: that would
        // stop the program (SIGTTIN). Without a window there is then
        // nothing to wait for.
        const bool readInput = watchInput && (!terminal || terminal->active());
        if (!readInput && window == nullptr)
            return {WaitEnd::Key};
        pollfd requests[2] = {{signals.descriptor(), POLLIN, 0}, {readInput ? input_ : -1, POLLIN, 0}};
        const int ready = ::poll(requests, 2, window != nullptr ? windowPollMilliseconds : -1);
        if (ready < 0 && errno != EINTR)
            return {WaitEnd::Key}; // nothing left to wait on
        if (requests[0].revents != 0) {
            while (const int signalNumber = signals.take()) {
                if (signalNumber == SIGTSTP) {
                    stop();
                } else if (signalNumber == SIGCONT) {
                    // Brought to the foreground, perhaps: take the terminal.
                    if (terminal && watchInput)
                        terminal->resume();
                } else {
                    return {WaitEnd::Signal, signalNumber};
                }
            }
        }
        // Its end and its errors (POLLHUP, POLLERR, POLLNVAL) count: the
        // read finds the end of the input, which ends a wait without a
        // window.
        if (requests[1].fd >= 0 && requests[1].revents != 0) {
            if (terminal) {
                switch (terminal->readKey()) {
                case RawTerminal::KeyRead::Suspend: stop(); continue;
                case RawTerminal::KeyRead::Key: return {WaitEnd::Key};
                case RawTerminal::KeyRead::End: break;
                }
            } else {
                unsigned char byte = 0;
                readByte(input_, byte);
            }
            if (window == nullptr)
                return {WaitEnd::Key};
            if (terminal)
                terminal->suspend();
            watchInput = false;
        }
    }
}

RawTerminal::RawTerminal(int descriptor)
    : descriptor_(descriptor)
{
    resume();
}

RawTerminal::~RawTerminal() { suspend(); }

// Keys typed but not read are dropped with the raw mode: whatever the user
// typed at the diagram was meant for it, and left in the terminal it would
// reach the shell as a command once the program stops or ends. (The
// terminal drops them in the same way on Ctrl-Z in its own mode.) A program
// that is no longer in the foreground leaves the terminal to the job that
// is; the shell sets its own mode when it takes the terminal back.
// (TCSAFLUSH would first wait for the output to drain, for ever on a
// terminal that is not being read.)
void RawTerminal::suspend()
{
    if (saved_ && inForeground(descriptor_)) {
        ::tcsetattr(descriptor_, TCSANOW, &*saved_);
        ::tcflush(descriptor_, TCIFLUSH);
    }
    saved_.reset();
}

void RawTerminal::resume()
{
    if (saved_ || !inForeground(descriptor_))
        return;
    termios settings{};
    if (::tcgetattr(descriptor_, &settings) != 0)
        return;
    saved_ = settings;
    // No line editing, no echo, and no signals: Ctrl-C is a key like any
    // other and ends the wait through the normal path.
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    ::tcsetattr(descriptor_, TCSANOW, &settings);
}

RawTerminal::KeyRead RawTerminal::readKey() const
{
    unsigned char byte = 0;
    if (!readByte(descriptor_, byte))
        return KeyRead::End;
    if (saved_ && saved_->c_cc[VSUSP] != _POSIX_VDISABLE && byte == saved_->c_cc[VSUSP])
        return KeyRead::Suspend;
    // An extended key (cursor, function keys) arrives as an escape sequence:
    // take it whole so that none of it is left for the shell.
    if (byte == 0x1B) {
        while (byteArrives(descriptor_, escapeSequenceMilliseconds) && readByte(descriptor_, byte)) {
        }
    }
    return KeyRead::Key;
}

void RawTerminal::discardPending() const { ::tcflush(descriptor_, TCIFLUSH); }

} // namespace hysgraf
