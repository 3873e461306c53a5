#include <csignal>
#include <string_view>
#include <vector>

#include "driver/Language.h"
#include "driver/Program.h"

int main(int argc, char** argv)
{
    hysgraf::startTranslation();
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const hysgraf::ExitStatus status = hysgraf::runProgram(arguments);
    // The terminal and the screen are back: now the signal does what it
    // does by default (ends the program, with a core dump for SIGQUIT).
    if (const int signal = hysgraf::signalForDefaultAction(status)) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return static_cast<int>(status);
}
