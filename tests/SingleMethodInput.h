#pragma once
// The readers' choices with the single method as the method of every loop,
// as the program hands them down when no processing is asked for: the
// readers have no method of their own.
//
//     readSamples(source, table, {}, singleMethodMagic(), {}, singleMethodInstrument());

#include "curves/SingleMethod.h"
#include "input/InstrumentInput.h"
#include "input/MagicTable.h"

namespace hysgraf {

inline MagicChoices singleMethodMagic(MagicChoices choices = {})
{
    choices.reducer = singleMethodReducer();
    return choices;
}

inline InstrumentOptions singleMethodInstrument(InstrumentOptions options = {})
{
    options.reducer = singleMethodReducer();
    return options;
}

} // namespace hysgraf
