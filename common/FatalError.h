#pragma once
// FatalError: the one way any part of HYSGRAF reports a failure.
//
// Every failure is numbered (the message table below) and carries a stable
// location: a fixed segment per module and a fixed offset per place that
// raises, so that a report names the failing step identically in every build.
// It is thrown where the failure happens and caught once, in main, which
// writes the report and chooses the exit status. Nothing below main catches
// it.
//
//     throw FatalError(ErrorCode::FileNotFound, Location{0x2400, 0x0003});
//
// Segments in use: 0x1xxx driver (0x1000 the run, 0x1100 the window,
// 0x1200 output files), 0x20xx-0x24xx input, 0x3xxx plot, 0x4xxx micro
// font, 0x5xxx canvas.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace hysgraf {

enum class ErrorCode : std::uint8_t {
    IllegalFunctionCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    TypeMismatch = 13,
    OutOfStringSpace = 14,
    FileNotFound = 53,
    DeviceIoError = 57,
    DiskFull = 61,
    InputPastEndOfFile = 62,
    BadFileName = 64,
    DeviceUnavailable = 68,
    PermissionDenied = 70,
    DiskNotReady = 71,
    DiskMediaError = 72,
    PathFileAccessError = 75,
    PathNotFound = 76,
};

constexpr std::string_view messageText(ErrorCode code)
{
    switch (code) {
    case ErrorCode::IllegalFunctionCall: return "Illegal function call";
    case ErrorCode::Overflow: return "Overflow";
    case ErrorCode::OutOfMemory: return "Out of memory";
    case ErrorCode::TypeMismatch: return "Type mismatch";
    case ErrorCode::OutOfStringSpace: return "Out of string space";
    case ErrorCode::FileNotFound: return "File not found";
    case ErrorCode::DeviceIoError: return "Device I/O error";
    case ErrorCode::DiskFull: return "Disk full";
    case ErrorCode::InputPastEndOfFile: return "Input past end of file";
    case ErrorCode::BadFileName: return "Bad file name";
    case ErrorCode::DeviceUnavailable: return "Device unavailable";
    case ErrorCode::PermissionDenied: return "Permission denied";
    case ErrorCode::DiskNotReady: return "Disk not ready";
    case ErrorCode::DiskMediaError: return "Disk-media error";
    case ErrorCode::PathFileAccessError: return "Path/File access error";
    case ErrorCode::PathNotFound: return "Path not found";
    }
    return "Unprintable error";
}

// Where a failure was raised: printed as SSSS:OOOO in the report.
struct Location {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    friend constexpr bool operator==(Location, Location) = default;
};

class FatalError final : public std::exception {
public:
    FatalError(ErrorCode code, Location location) noexcept
        : code_(code)
        , location_(location)
    {
    }

    ErrorCode code() const noexcept { return code_; }
    Location location() const noexcept { return location_; }
    const char* what() const noexcept override { return messageText(code_).data(); }

private:
    ErrorCode code_;
    Location location_;
};

// "2C4E:00A6": the location as the report shows it.
inline std::string formatLocation(Location location)
{
    constexpr char digits[] = "0123456789ABCDEF";
    std::string text(9, ':');
    for (int i = 0; i < 4; ++i) {
        text[3 - i] = digits[(location.segment >> (4 * i)) & 0xF];
        text[8 - i] = digits[(location.offset >> (4 * i)) & 0xF];
    }
    return text;
}

} // namespace hysgraf
