// The file error ids (2038 and 3000-3014, whose texts are in the player's
// error table) and the maps of platform errors onto them.
#pragma once

#include <cstdint>

namespace player {

enum FileErrorId : int32_t {
    kFileIOError = 2038,
    kIllegalPath = 3000,
    kAccessDenied = 3001,
    kAlreadyExists = 3002,
    kDoesNotExist = 3003,
    kNoSpace = 3004,
    kNoResources = 3005,
    kNotAFile = 3006,
    kNotADirectory = 3007,
    kReadOnlyMedia = 3008,
    kOtherDevice = 3009,
    kDirectoryNotEmpty = 3010,
    kDestinationExists = 3011,
    kCannotDelete = 3012,
    kInUse = 3013,
    kOverwritesContainer = 3014,
};

// A failed platform call's error: its domain and code. The stand-in's calls
// report POSIX errors; the framework's own domain exists for its error codes.
struct PlatformError {
    enum Domain { kNoDomain, kPosix, kCocoa, kOSStatus };
    Domain domain = kNoDomain;
    int32_t code = 0;
};

// The id of a POSIX error (errno).
int32_t mapErrno(int error);
// Null or code 0: 0; no domain: 2038; POSIX: mapErrno; Cocoa: its rows;
// any other domain 2038.
int32_t mapPlatformError(const PlatformError* error);
inline int32_t mapPosixError(int error) {
    PlatformError e{PlatformError::kPosix, error};
    return mapPlatformError(&e);
}

} // namespace player
