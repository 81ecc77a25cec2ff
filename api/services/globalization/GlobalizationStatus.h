// The status every globalization object records for its last operation:
// negative values are warnings, positive ones errors. The locale layer
// never raises script errors; it writes one of these and returns.
#pragma once

#include <cstdint>

namespace globalization {

enum Status : int32_t {
    kNoError = 0,
    kUnexpectedToken = 2,
    kPatternSyntaxError = 3,
    kParseError = 4,
    kInvalidAttrValue = 5,
    kIllegalArgumentError = 6,
    kNumberOverflowError = 7,
    kInvalidCharFound = 8,
    kTruncatedCharFound = 9,
    kIndexOutOfBoundsError = 10,
    kPlatformAPIFailed = 11,
    kUnsupportedError = 12,
    kBufferOverflowError = 13,
    kMemoryAllocationError = 14,
    kUsingFallbackWarning = -127,
    kUsingDefaultWarning = -126,
};

// Collects a sub-step's status into one already held: a non-zero value
// replaces a held 0 or a smaller held value, so an error beats a warning
// and a larger error a smaller one.
inline void mergeStatus(int32_t* held, int32_t value) {
    if (value != 0 && (*held == 0 || *held < value)) *held = value;
}

// The status's name ("noError", "usingFallbackWarning", ...), or
// "errorCodeUnknown".
const char* statusName(int32_t status);
// The index of that name among the player core's constant strings.
int32_t statusConstant(int32_t status);

} // namespace globalization
