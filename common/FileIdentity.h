#pragma once
// FileIdentity: which file an open descriptor or a name designates, as the
// system tells files apart (device and inode), whatever name or link leads
// to it. The driver takes it from the measurement file so that an output
// that would overwrite the measurements is refused before it is written.

#include <cstdint>
#include <optional>

#include <sys/stat.h>

namespace hysgraf {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend constexpr bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

inline FileIdentity fileIdentity(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The identity of an open descriptor; none when the system cannot say.
inline std::optional<FileIdentity> descriptorIdentity(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    return fileIdentity(status);
}

} // namespace hysgraf
