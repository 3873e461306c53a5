#pragma once
// Console: the program's standard streams and the keyboard behind them.
//
// The key prompt and the key waits need to know whether standard input and
// output are terminals, and to read one key from the terminal in raw mode
// without echo. When standard input is redirected, a "key" is one byte of
// it, and the end of that input ends the wait at once.

#include <optional>

#include <termios.h>

namespace hysgraf {

enum class PendingKeys { Keep, Discard };

class Console {
public:
    Console(int inputDescriptor = 0, int outputDescriptor = 1);

    bool inputIsTerminal() const { return inputIsTerminal_; }
    bool outputIsTerminal() const { return outputIsTerminal_; }
    bool interactive() const { return inputIsTerminal_ && outputIsTerminal_; }
    int inputDescriptor() const { return input_; }

    // One key from the terminal (raw, no echo), or one byte of redirected
    // input; returns at once when that input is at its end. With
    // PendingKeys::Discard, keys typed before the call do not count (after
    // a short pause, so that a key still bouncing is not taken).
    void waitForKey(PendingKeys pending) const;

private:
    int input_;
    int output_;
    bool inputIsTerminal_;
    bool outputIsTerminal_;
};

// Raw mode without echo on a terminal for as long as it lives; the settings
// found are restored on every path out, exceptions included.
class RawTerminal {
public:
    explicit RawTerminal(int descriptor);
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
    ~RawTerminal();

    // Reads one key: the bytes of one key press (an escape sequence for an
    // extended key is taken whole). Returns false at the end of input.
    bool readKey() const;
    void discardPending() const;

private:
    int descriptor_;
    std::optional<termios> saved_;
};

} // namespace hysgraf
