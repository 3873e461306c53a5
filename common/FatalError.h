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
// The failures of the table readers (codes above 100) also carry a detail
// that the report shows after the message text:
//
//     throw FatalError(ErrorCode::NotANumber, here, "in line 7, column Hcr");
//     // "Not a number in line 7, column Hcr in module HYSGRAF  at address ..."
//
// The detail may quote the input; reportDetail() makes such text safe to
// print (no control characters, bounded length).
//
// Segments in use: 0x1xxx driver (0x1000 the run, 0x1100 the window,
// 0x1200 output files, 0x1300 print figures), 0x20xx-0x24xx input
// (measurement file), 0x25xx MagIC tables, 0x26xx delimited tables, 0x27xx
// loop reduction, 0x28xx telling the input kinds apart, 0x29xx the input
// list (files of --add, directories, standard input), 0x2Axx instrument
// files (MicroMag, two-column text), 0x3xxx plot, 0x4xxx micro font, 0x5xxx
// canvas, 0x6000 print figure, 0x6100 its PDF module, 0x8xxx curves
// (0x8100 FORC distributions).

#include <cstdint>
#include <exception>
#include <memory>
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
    // The table readers' failures; the detail says where.
    MissingColumn = 101,
    NotANumber = 102,
    TooManyCells = 103,
    NoHysteresisColumns = 104,
    NotText = 105,
    UnitsDoNotMatch = 106,
    LineTooLong = 107,
    UnclosedQuotation = 108,
    DuplicateColumn = 109,
    // A curve whose field or moment unit is neither stated nor given.
    UnknownUnits = 110,
    // The measurements table holds no hysteresis loop to reduce.
    NoHysteresisLoop = 120,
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
    case ErrorCode::MissingColumn: return "Missing column";
    case ErrorCode::NotANumber: return "Not a number";
    case ErrorCode::TooManyCells: return "More cells than columns";
    case ErrorCode::NoHysteresisColumns: return "No hysteresis columns";
    case ErrorCode::NotText: return "Not a text file";
    case ErrorCode::UnitsDoNotMatch: return "Units do not match";
    case ErrorCode::LineTooLong: return "Line too long";
    case ErrorCode::UnclosedQuotation: return "Unclosed quotation";
    case ErrorCode::DuplicateColumn: return "Duplicate column";
    case ErrorCode::UnknownUnits: return "Unknown units";
    case ErrorCode::NoHysteresisLoop: return "No hysteresis loop";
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

    // The detail follows the message text after one blank.
    FatalError(ErrorCode code, Location location, std::string_view detail)
        : code_(code)
        , location_(location)
        , message_(std::make_shared<const std::string>(std::string(messageText(code)) + " " + std::string(detail)))
    {
    }

    ErrorCode code() const noexcept { return code_; }
    Location location() const noexcept { return location_; }
    // The message part of the report: the text of the code and the detail.
    std::string_view message() const noexcept { return message_ ? std::string_view(*message_) : messageText(code_); }
    const char* what() const noexcept override { return message_ ? message_->c_str() : messageText(code_).data(); }

private:
    ErrorCode code_;
    Location location_;
    // Shared, so that copying the error cannot throw.
    std::shared_ptr<const std::string> message_;
};

// Text from the input made fit for a report line: control characters become
// "?", and more than `maximum` bytes are cut to that many and "...".
inline std::string reportDetail(std::string_view text, std::size_t maximum = 40)
{
    std::string safe;
    const std::size_t length = text.size() > maximum ? maximum : text.size();
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        safe += (c < 32 || c == 127) ? '?' : static_cast<char>(c);
    }
    if (length < text.size())
        safe += "...";
    return safe;
}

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
