#pragma once
// The program's standard descriptors at the two ends of a run.
//
//     reserveStandardDescriptors();           // first thing: 0, 1, 2 are taken
//     ...the run...
//     if (auto error = standardOutputFailure())  // last thing: did it all arrive?
//         ...report *error...

#include <optional>

namespace hysgraf {

// Descriptors 0, 1 and 2 that the caller closed are taken by /dev/null,
// read-only, before the run opens anything: otherwise the measurement file
// or an output file would be given one of their numbers, and a report meant
// for standard output would go into it. Writing to such a stand-in fails,
// so a closed standard output still ends in a reported write error.
void reserveStandardDescriptors();

// Whether everything written to standard output reached it: every write,
// the last flush and the close. The errno of the failure otherwise.
// Standard output is closed afterwards.
std::optional<int> standardOutputFailure();

// Whether two descriptors are the same terminal (so that a report is not
// written twice onto one screen).
bool sameTerminal(int first, int second);

} // namespace hysgraf
