#pragma once
// InputNotes: what a reader has to tell beside the samples, for the driver
// to show: the samples of a table that were left out because one of their
// values was missing (an empty or NaN cell, a MagIC specimen with some of
// the four values but not all).
//
//     InputNotes notes = readSamples(source, table);
//     notes.leftOutCount;                    // 2
//     notes.firstLeftOut;                    // {"A1", 4}, {"B7", 9}: name, line
//
// Only the first few are named; the count is of all of them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hysgraf {

struct LeftOutSample {
    std::string name;
    std::uint64_t line = 0; // the line of the table it was read from
    friend bool operator==(const LeftOutSample&, const LeftOutSample&) = default;
};

struct InputNotes {
    static constexpr std::size_t namesKept = 5;

    std::uint64_t leftOutCount = 0;
    std::vector<LeftOutSample> firstLeftOut;
    // Read as the measurement file (AMO and PAR records), whose rules on
    // line ends the driver's hints explain; false for the tables.
    bool measurementFile = false;

    void leaveOut(std::string_view name, std::uint64_t line)
    {
        ++leftOutCount;
        if (firstLeftOut.size() < namesKept)
            firstLeftOut.push_back({std::string(name.substr(0, 64)), line});
    }
};

} // namespace hysgraf
