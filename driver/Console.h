#pragma once
// Console: the program's standard streams and the keyboard behind them.
//
// The key prompt and the key waits need to know whether standard input and
// output are terminals, and to read one key from the terminal in raw mode
// without echo. When standard input is redirected, a "key" is one byte of
// it, and the end of that input ends the wait at once.
//
// The terminal comes back in the mode it had whatever ends a wait:
//
//   - a key, a close request of the window: the wait ends normally;
//   - SIGINT, SIGTERM, SIGHUP, SIGQUIT sent from outside: the wait ends with
//     the signal (the caller gives back the display, then ends as the signal
//     asks); Ctrl-C typed in the raw terminal is a key like any other;
//   - SIGTSTP: the terminal's own mode is set back, the program stops, and
//     after SIGCONT the wait goes on in raw mode again;
//   - a program that is not in the terminal's foreground process group
//     (started with "&", or moved there) leaves the terminal alone: no raw
//     mode, no read from it (which would stop the program), only the
//     window's keys end the wait. It takes the terminal when it is brought
//     to the foreground.
//
// Only signals whose action is the default one are watched: one that the
// caller ignores (as a shell does for a background job) stays ignored.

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

    // One key from the terminal (raw, no echo), or one byte of redirected
    // input, or the end of that input; with a window, also a key or a close
    // request there. With PendingKeys::Discard, keys typed before the call
    // do not count (after a short pause, so that a key still bouncing is
    // not taken).
    WaitResult waitForKey(PendingKeys pending, KeyWindow* window = nullptr) const;

private:
    int input_;
    int output_;
    bool inputIsTerminal_;
    bool outputIsTerminal_;
};

// Raw mode without echo on a terminal for as long as it lives, when the
// program is in its foreground process group (or it is not the program's
// controlling terminal, where no job control applies); the settings found
// are restored on every path out, exceptions included.
class RawTerminal {
public:
    explicit RawTerminal(int descriptor);
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
    ~RawTerminal();

    // Whether the terminal is the program's now: raw, and read for keys.
    bool active() const { return saved_.has_value(); }
    // The settings found are set back (before the program stops).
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
