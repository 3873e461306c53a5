#pragma once
// The run of hysgraf, from the command line to the exit status.
//
//   1. the argument text becomes dataFileName (usage line when empty);
//   2. the measurement file is read into the SampleTable;
//   3. --csv writes the table; otherwise, or with -o, the Day diagram is
//      drawn: on the window, which waits for a key, or into a PNG file;
//   4. the display is given back and the program exits.
//
// Every failure on the way is one FatalError, reported here and only here:
// the report line on standard output (on standard error when standard
// output carries the run's data, --csv or -o -; on the diagram, and then on
// standard error, once the window shows it), the key prompt on an
// interactive console, then the normal end.
//
// Standard output is checked when the run ends, for every kind of run:
// bytes that did not reach it (a full disk, a closed descriptor) are a
// failure reported on standard error, exit status 1.

#include <span>
#include <string_view>

namespace hysgraf {

class Canvas;
class Display;
class MicroFont;

enum class ExitStatus : int {
    Success = 0,
    FatalErrorReported = 1,
    Usage = 2, // no file named, or a bad option
    // 128 + n: a key wait ended by signal n, sent from outside
};

constexpr ExitStatus exitStatusForSignal(int signal) { return static_cast<ExitStatus>(128 + signal); }

ExitStatus runProgram(std::span<const std::string_view> arguments);

// The signal that main lets take its default action once the run has given
// everything back: every one that ended a key wait but SIGINT and SIGTERM,
// which end the run with exit status 128 + n; 0 for none.
int signalForDefaultAction(ExitStatus status);

// The switch to the graphics screen: the mode, the font-building window
// (0, 0) to (639, 479) with y upward, and the micro font.
void startGraphics(Display& display, Canvas& canvas, MicroFont& font);

} // namespace hysgraf
