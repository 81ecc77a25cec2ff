#include "player/foundation/FileErrors.h"

#include <cerrno>

namespace player {

int32_t mapErrno(int error) {
    switch (error) {
#define FILE_ERRNO(name, id)                                                                                 \
    case name:                                                                                               \
        return id;
#define FILE_COCOA_ERROR(code, id)
#include "player/foundation/FileErrors.def"
#undef FILE_ERRNO
#undef FILE_COCOA_ERROR
    default:
        return kFileIOError;
    }
}

namespace {

int32_t mapCocoaError(int32_t code) {
    switch (code) {
#define FILE_ERRNO(name, id)
#define FILE_COCOA_ERROR(code, id)                                                                           \
    case code:                                                                                               \
        return id;
#include "player/foundation/FileErrors.def"
#undef FILE_ERRNO
#undef FILE_COCOA_ERROR
    default:
        return kFileIOError;
    }
}

} // namespace

int32_t mapPlatformError(const PlatformError* error) {
    if (!error || error->code == 0) return 0;
    switch (error->domain) {
    case PlatformError::kNoDomain:
        return kFileIOError;
    case PlatformError::kPosix:
        return mapErrno(error->code);
    case PlatformError::kCocoa:
        return mapCocoaError(error->code);
    case PlatformError::kOSStatus:
        break;
    }
    return kFileIOError;
}

} // namespace player
