#include "input/ReadingLoop.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace hysgraf {
namespace {

enum class RecordKind { Sample, Parameters, Other, Empty };

constexpr std::uint32_t packKey(char first, char second, char third)
{
    return static_cast<unsigned char>(first) | static_cast<unsigned char>(second) << 8
        | static_cast<std::uint32_t>(static_cast<unsigned char>(third)) << 16;
}

// The record key is the first three characters of the key item with a to z
// made upper case; a shorter item is a key of another kind. Both keys that
// matter are capital letters, and a capital letter and its small form are
// the only two characters that differ from it in bit 5 alone: so comparing
// the characters with bit 5 cleared is comparing the upper-cased key.
RecordKind recordKindOf(std::string_view keyItem)
{
    if (keyItem.empty())
        return RecordKind::Empty;
    if (keyItem.size() < 3)
        return RecordKind::Other;
    constexpr std::uint32_t bit5 = packKey(0x20, 0x20, 0x20);
    const std::uint32_t foldedKey = packKey(keyItem[0], keyItem[1], keyItem[2]) & ~bit5;
    if (foldedKey == packKey('A', 'M', 'O'))
        return RecordKind::Sample;
    if (foldedKey == packKey('P', 'A', 'R'))
        return RecordKind::Parameters;
    return RecordKind::Other;
}

bool isKeyOfAnotherKind(std::string_view keyItem) { return recordKindOf(keyItem) == RecordKind::Other; }

constexpr int parGroups = 6;

} // namespace

void readingLoop(FieldReader& reader, SampleTable& table)
{
    // The end is looked for only here, before a key item: inside a record
    // every item is required, and the reader raises "Input past end of file".
    // Keys of another kind never get here: readKeyItem drops them with the
    // rest of their line.
    while (const std::optional<std::string_view> keyItem = reader.readKeyItem(isKeyOfAnotherKind)) {
        switch (recordKindOf(*keyItem)) {
        case RecordKind::Sample:
            table.nameSample(reader.readStringItem());
            // The number and the string after the name are read in full, so
            // a bad number there fails like any other.
            reader.readNumericItem();
            reader.readStringItem();
            break;
        case RecordKind::Parameters: {
            float values[parGroups];
            float errors[parGroups];
            for (int group = 0; group < parGroups; ++group) {
                reader.readStringItem();
                values[group] = reader.readNumericItem();
                errors[group] = reader.readNumericItem();
            }
            // Groups 3 to 6: Hcr, Hc, Mrs and Ms.
            table.addParRecord(values[2], errors[2], values[3], errors[3],
                values[4], errors[4], values[5], errors[5]);
            break;
        }
        case RecordKind::Other:
        case RecordKind::Empty:
            break;
        }
    }
}

} // namespace hysgraf
