#pragma once
// Console: the program's standard streams and the keyboard behind them.
//
// The key prompt and the key waits need to know whether standard input and
// output are terminals, and to read one key from the terminal in raw mode
// without echo. When standard input is not a terminal, a wait without a
// window takes one byte of it as the key, and the end of that input ends
// the wait at once; a wait with a window does not look at it at all (it is
// /dev/null or a closed descriptor when a desktop, nohup or a batch system
// starts the program), and only the window's keys and close end the wait.
//
// The terminal comes back in the mode it had whatever ends a wait, and the
// keys typed but not taken are dropped with the raw mode, so that none of
// them reaches the shell:
//
//   - a key, a close request of the window: the wait ends normally;
//   - a signal that ends a process by default and can be caught (SIGINT,
//     SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGXFSZ, the
//     real-time signals and the rest), sent from outside: the wait ends
//     with the signal (the caller gives back the display, then ends as the
//     signal asks); Ctrl-C typed in the raw terminal is a key like any
//     other;
//   - SIGTSTP: the terminal's own mode is set back, the program stops, and
//     after SIGCONT the wait goes on, in raw mode again if the program is
//     in the foreground;
//   - a program that is not in the terminal's foreground process group
//     (started with "&", or continued there with "bg"), or whose
//     controlling terminal it is not (started by setsid from a shell, which
//     goes on reading it), leaves the terminal alone: no raw mode, no read
//     from it (which would stop the program), only the window's keys end
//     the wait; without a window the wait ends.
//     It takes the terminal as soon as it is in the foreground again, with
//     or without a SIGCONT (a shell's "fg" sends none to a job that runs);
//   - a terminal that hangs up during a wait with a window is let go, and
//     the window goes on waiting.
//
// Only signals whose action is the default one and that the caller has not
// blocked are watched: one that the caller ignores (as a shell does for a
// background job) stays ignored.

#include <optional>

#include <termios.h>

namespace hysgraf {

enum class PendingKeys { Keep, Discard };

enum class WaitEnd { Key, WindowLost, Signal };

struct WaitResult {
    WaitEnd end = WaitEnd::Key;
    int signal = 0; // for WaitEnd::Signal
};

// What a window adds to a key wait: its own events, polled without waiting.
class KeyWindow {
public:
    enum class Event { Nothing, EndsWait, Lost };
    virtual Event poll() = 0;
    virtual void discardKeys() = 0;

protected:
    ~KeyWindow() = default;
};

class Console {
public:
    Console(int inputDescriptor = 0, int outputDescriptor = 1);

    bool inputIsTerminal() const { return inputIsTerminal_; }
    bool outputIsTerminal() const { return outputIsTerminal_; }
    bool interactive() const { return inputIsTerminal_ && outputIsTerminal_; }
    int inputDescriptor() const { return input_; }

    // One key from the terminal (raw, no echo); without a window, one byte
    // of redirected input or the end of that input; with a window, a key or
    // a close request there. With PendingKeys::Discard, keys typed before the call
    // do not count (after a short pause, so that a key still bouncing is
    // not taken).
    WaitResult waitForKey(PendingKeys pending, KeyWindow* window = nullptr) const;

private:
    int input_;
    int output_;
    bool inputIsTerminal_;
    bool outputIsTerminal_;
};

// Raw mode without echo on a terminal for as long as it lives, when it is
// the program's controlling terminal and the program is in its foreground
// process group; the settings found are restored on every path out,
// exceptions included.
class RawTerminal {
public:
    explicit RawTerminal(int descriptor);
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
    ~RawTerminal();

    // Whether the terminal is the program's now: raw, and read for keys.
    bool active() const { return saved_.has_value(); }
    // The settings found are set back (before the program stops), and the
    // keys typed but not read are dropped, while the program is in the
    // foreground.
    void suspend();
    // Raw again, if the program is (now) in the foreground.
    void resume();

    enum class KeyRead { Key, Suspend, End };
    // Reads one key: the bytes of one key press (an escape sequence for an
    // extended key is taken whole). The terminal's suspend character
    // (Ctrl-Z), which raw mode delivers as a byte, is Suspend: it stops the
    // program as it would in the shell, rather than ending the wait.
    KeyRead readKey() const;
    void discardPending() const;

private:
    int descriptor_;
    std::optional<termios> saved_;
};

} // namespace hysgraf
