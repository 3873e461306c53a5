#pragma once
// Hints: one line on standard error where the program's rules surprise a
// user. A hint changes nothing of the run: the rule stays, and so do the
// report and the exit status.
//
//     hysgraf: nenhuma amostra: o arquivo tem fins de linha LF sem CR; ...
//
// They are worked out only after the run went the surprising way, so a
// normal run never pays for them.
//
// They come back in the locale's language (common/Translation.h); the words
// they quote from the command line or a file name stay as they were typed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/ByteSource.h"

namespace hysgraf {

// Whether the bytes hold a line feed without a carriage return before it.
bool holdsBareLineFeeds(ByteSource& bytes);

// For a run that read no sample from a file with bare line feeds.
std::string lineEndHint();

// For a data file name that was refused or not found because a word after
// the first one looks like an option: options come before the name
// ("hysgraf in.vsm -o x.png" names the file "IN.VSM -O X.PNG").
std::optional<std::string> optionAfterNameHint(std::string_view argumentText);

// For a measurement file that was not found: why the name may not be the
// one the user meant (an option after the name; a point in a directory
// part that kept ".VSM" from being added to a name that then exists).
std::vector<std::string> missingFileHints(std::string_view argumentText, std::string_view dataFileName);

// For an output that is the measurement file itself; it says what the run
// had written by then (the loop figures of --loops, or nothing).
std::string sameAsInputHint(std::size_t loopFiguresWritten);

// For a PNG or PDF ("PNG", "PDF") refused onto a terminal.
std::string terminalHint(std::string_view kind);

// For two outputs of the run that would be one file (a loop figure named
// as another output, -o as the file standard output writes).
std::string outputsCollideHint(std::size_t loopFiguresWritten);

// "hysgraf: " and the hint, as one line on standard error.
// For an instrument curve whose units are neither in the file nor given.
std::string unitsHint();

void writeHint(std::string_view hint);

// For a print figure that left names out: --names auto gave up on all of
// them (NoRoomForAll), or --names all left out `leftOut` of `names`. None
// for --names none (Asked) or when every name is on the page.
enum class NamesWithheld { NoRoomForAll, SomeLeftOut, Asked };
std::optional<std::string> namesLeftOutHint(std::size_t names, std::size_t leftOut, NamesWithheld withheld);

} // namespace hysgraf
