#include "driver/Console.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace hysgraf {
namespace {

// The pause before the error prompt starts listening.
constexpr auto promptPause = std::chrono::milliseconds(150);
// How long the rest of an escape sequence may take to arrive.
constexpr int escapeSequenceMilliseconds = 30;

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

} // namespace

Console::Console(int inputDescriptor, int outputDescriptor)
    : input_(inputDescriptor)
    , output_(outputDescriptor)
    , inputIsTerminal_(::isatty(inputDescriptor) == 1)
    , outputIsTerminal_(::isatty(outputDescriptor) == 1)
{
}

void Console::waitForKey(PendingKeys pending) const
{
    if (!inputIsTerminal_) {
        unsigned char byte = 0;
        readByte(input_, byte);
        return;
    }
    RawTerminal terminal(input_);
    if (pending == PendingKeys::Discard) {
        std::this_thread::sleep_for(promptPause);
        terminal.discardPending();
    }
    terminal.readKey();
}

RawTerminal::RawTerminal(int descriptor)
    : descriptor_(descriptor)
{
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

RawTerminal::~RawTerminal()
{
    if (saved_)
        ::tcsetattr(descriptor_, TCSANOW, &*saved_);
}

bool RawTerminal::readKey() const
{
    unsigned char byte = 0;
    if (!readByte(descriptor_, byte))
        return false;
    // An extended key (cursor, function keys) arrives as an escape sequence:
    // take it whole so that none of it is left for the shell.
    if (byte == 0x1B) {
        while (byteArrives(descriptor_, escapeSequenceMilliseconds) && readByte(descriptor_, byte)) {
        }
    }
    return true;
}

void RawTerminal::discardPending() const { ::tcflush(descriptor_, TCIFLUSH); }

} // namespace hysgraf
