#pragma once
// InputFile: an input file as a ByteSource: the measurement file of the
// seed and every other kind the program reads (input/InputKind.h tells them
// apart), opened by the measurement file's rules or by its name as written
// (input/InputList.h).
//
//     InputFile file = openMeasurementFile("AMOSTRAS.VSM");
//     FieldReader reader(file);
//     ...
//     file.close();                        // closeMeasurementFile
//
// The name is the program's upper-cased dataFileName, so every path
// component is matched without regard to letter case: an exact match is
// preferred, and among names that differ only in case the first in byte
// order is taken. Both "/" and "\" separate directories; "." and ".." are
// directory references. Before the file system is asked, a name holding a
// control character or one of  " + , : ; < = > [ ] |  (a colon is allowed
// only after a drive letter), or a component with two points, is refused
// as "Bad file name". There are no drives here, so a name with a drive
// letter gives "Device unavailable". Refusals of the system map onto the
// message table as common/SystemError.h lists; a missing directory is
// "Path not found", a missing file "File not found", a directory named as
// the file "Path/File access error".

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/FileIdentity.h"
#include "input/ByteSource.h"

namespace hysgraf {

// The segment of every failure location raised here.
inline constexpr std::uint16_t measurementFileSegment = 0x2400;

class InputFile final : public ByteSource {
public:
    explicit InputFile(int descriptor) noexcept
        : descriptor_(descriptor)
    {
    }
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    ~InputFile() override;

    std::size_t read(std::span<unsigned char> buffer) override;

    // Never fails; reading after it sees the end of the data.
    void close() noexcept;

    // Back to the first byte, for a second look at the file (the hints of
    // the driver); false where the file cannot be read again (a pipe).
    bool rewind() noexcept;

    // Which file this is, so that no output overwrites it; none once closed.
    std::optional<FileIdentity> identity() const
    {
        return descriptor_ >= 0 ? descriptorIdentity(descriptor_) : std::nullopt;
    }

private:
    int descriptor_ = -1;
};

InputFile openMeasurementFile(std::string_view name);

} // namespace hysgraf
