#pragma once
// readingLoop: the measurement file as records.
//
// Each record starts with a key item; its first three characters, upper
// cased, choose the kind:
//
//     Lab,run 3,11 May                    other key: rest of the line dropped
//     AMO,Basalt 12,0.0153,g              name of the next sample
//     PAR,chi,1.2E-6,1E-7,Mr,0.21,0.01,Hcr,45.2,1.1,Hc,20.3,0.4,Mrs,0.0031,0.0001,Ms,0.0145,0.0002
//                                         six groups of label, value, error;
//                                         groups 3 to 6 go to addParRecord
//     (empty line)                        empty key: nothing more is read
//
// Records are read item by item, not line by line. The loop stops when the
// data end before a key item; inside a record every item is required.

#include "input/FieldReader.h"
#include "input/SampleTable.h"

namespace hysgraf {

void readingLoop(FieldReader& reader, SampleTable& table);

} // namespace hysgraf
