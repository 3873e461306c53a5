#pragma once
// readTwoColumnFile: a curve as two columns of text, field and moment, one
// point a line, with or without a line of heads.
//
//     Field (mT);Moment (emu)        heads naming the field and the moment
//     1000;2,5E-3                    columns, each with its unit in (..) or
//     950;2,49E-3                    [..]; cells apart by ";" (then a decimal
//                                    comma is allowed), a tab, ","  or blanks
//
// The separator is the first of ";", tab and "," that the first line
// holds, else runs of blanks. Blank lines are passed over. Units come from
// the heads or from `givenUnits` (--units); both, when they disagree, are
// "Units do not match"; neither is "Unknown units": a unit is never
// guessed. A row of more than two cells is "More cells than columns", a
// cell that is not a number "Not a number", each with its line.
//
// A file without heads may be a measurement file after all, whose first
// line happens to hold two numbers (the measurement file passes over every
// line that is not a record). At the first row of such a file that is not
// two numbers, reading stops and `fallback` (when given) receives the bytes
// from that row on, for the measurement file's reader, which would have
// passed over the rows before, with the refusal that the row is for a
// curve: the caller's to raise when the measurement file gives no sample.
// Units of a file without heads are asked for at the end of the data.
// Segment 0x2A20.

#include <memory>
#include <optional>
#include <string_view>

#include "common/FatalError.h"
#include "input/ByteSource.h"
#include "input/InstrumentCurve.h"

namespace hysgraf {

// Two numbers, or a head naming a field column and then a moment column.
bool isTwoColumnFirstLine(std::string_view line);

struct MeasurementFileFallback {
    std::unique_ptr<ByteSource> rest;
    std::optional<FatalError> refusal;
};

InstrumentCurve readTwoColumnFile(ByteSource& source, const std::optional<ColumnUnits>& givenUnits,
    MeasurementFileFallback* fallback = nullptr);

} // namespace hysgraf
