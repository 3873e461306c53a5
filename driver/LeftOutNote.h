#pragma once
// The line on standard error about the samples of a table that were left
// out for want of a value:
//
//     hysgraf: 2 amostras deixadas de fora (valores incompletos): A1, B7
//
// At most the first few are named, "e mais N" counts the rest; a sample
// without a name is shown by its line. Names are shown without control
// characters. Empty when no sample was left out.

#include <string>

#include "input/InputNotes.h"

namespace hysgraf {

std::string leftOutNote(const InputNotes& notes);

} // namespace hysgraf
