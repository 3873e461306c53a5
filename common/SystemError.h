#pragma once
// How a refusal of the operating system (an errno value) is told to the
// user: each maps onto one message of the table in FatalError.h.
//
//     ENOENT         File not found (Path not found for a missing directory)
//     ENOTDIR, ELOOP Path not found
//     EACCES, EPERM, EISDIR
//                    Path/File access error
//     EBUSY, ETXTBSY, EAGAIN, EROFS
//                    Permission denied (sharing or lock violation,
//                    write-protected medium)
//     ENAMETOOLONG   Bad file name
//     ENXIO, ENODEV  Device unavailable
//     ENOMEDIUM      Disk not ready
//     EMEDIUMTYPE    Disk-media error
//     EIO            Device I/O error
//     ENOSPC, EDQUOT Disk full
//     anything else  File not found when opening to read, Path/File access
//                    error when reading, Device I/O error when writing

#include <cerrno>

#include "common/FatalError.h"

namespace hysgraf {

enum class SystemOperation { OpenForReading, Reading, Writing };

constexpr ErrorCode errorCodeForErrno(int error, SystemOperation operation)
{
    switch (error) {
    case ENOENT: return ErrorCode::FileNotFound;
    case ENOTDIR:
    case ELOOP: return ErrorCode::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return ErrorCode::PathFileAccessError;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
    case EROFS: return ErrorCode::PermissionDenied;
    case ENAMETOOLONG: return ErrorCode::BadFileName;
    case ENXIO:
    case ENODEV: return ErrorCode::DeviceUnavailable;
    case ENOMEDIUM: return ErrorCode::DiskNotReady;
    case EMEDIUMTYPE: return ErrorCode::DiskMediaError;
    case EIO: return ErrorCode::DeviceIoError;
    case ENOSPC:
    case EDQUOT: return ErrorCode::DiskFull;
    default: break;
    }
    switch (operation) {
    case SystemOperation::OpenForReading: return ErrorCode::FileNotFound;
    case SystemOperation::Reading: return ErrorCode::PathFileAccessError;
    case SystemOperation::Writing: return ErrorCode::DeviceIoError;
    }
    return ErrorCode::FileNotFound;
}

} // namespace hysgraf
