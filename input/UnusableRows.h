#pragma once
// UnusableRows: what a table reader does with a row it cannot use: a cell
// that should hold a number and does not, or cells past the header's last
// column.
//
//     readSamples(source, table, {}, {}, {});    // the first such row ends the
//                                                // read: "Not a number in line 7,
//                                                // column Hcr" (FatalError)
//     readSamples(source, table, {}, {}, [&](const UnusableRow& row) {
//         ...                                    // {7, NotANumber, "Hcr"}: told,
//     });                                        // the row passed over, the rest read
//
// The sink is called once for each such row, in the order of the lines; a
// row passed over gives no sample and no curve point. A failure that is not
// of one row (a missing column, a line too long, a quotation that never
// closes) ends the read either way.

#include <cstdint>
#include <functional>
#include <string>

namespace hysgraf {

enum class RowFault : std::uint8_t {
    NotANumber,   // `column` names the cell
    TooManyCells, // non-empty cells past the last column of the header
};

struct UnusableRow {
    std::uint64_t line = 0;
    RowFault fault = RowFault::NotANumber;
    std::string column; // the header of the cell at fault, if one is
    friend bool operator==(const UnusableRow&, const UnusableRow&) = default;
};

// Empty: the first unusable row is a FatalError, as without --keep-going.
using UnusableRowSink = std::function<void(const UnusableRow&)>;

} // namespace hysgraf
