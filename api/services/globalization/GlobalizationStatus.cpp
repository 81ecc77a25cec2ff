#include "api/services/globalization/GlobalizationStatus.h"

namespace globalization {

namespace {

struct StatusRow {
    int32_t status;
    const char* name;
    int32_t constant; // index among the player core's constant strings
};

constexpr StatusRow kStatusRows[] = {
    {kNoError, "noError", 350},
    {kUnexpectedToken, "unexpectedToken", 361},
    {kPatternSyntaxError, "patternSyntaxError", 362},
    {kParseError, "parseError", 363},
    {kInvalidAttrValue, "invalidAttrValue", 354},
    {kIllegalArgumentError, "illegalArgumentError", 352},
    {kNumberOverflowError, "numberOverflowError", 355},
    {kInvalidCharFound, "invalidCharFound", 356},
    {kTruncatedCharFound, "truncatedCharFound", 357},
    {kIndexOutOfBoundsError, "indexOutOfBoundsError", 359},
    {kPlatformAPIFailed, "platformAPIFailed", 360},
    {kUnsupportedError, "unsupportedError", 349},
    {kBufferOverflowError, "bufferOverflowError", 353},
    {kMemoryAllocationError, "memoryAllocationError", 351},
    {kUsingFallbackWarning, "usingFallbackWarning", 364},
    {kUsingDefaultWarning, "usingDefaultWarning", 365},
};
constexpr StatusRow kUnknownStatus = {0, "errorCodeUnknown", 358};

const StatusRow& rowOf(int32_t status) {
    for (const StatusRow& row : kStatusRows)
        if (row.status == status) return row;
    return kUnknownStatus;
}

} // namespace

const char* statusName(int32_t status) {
    return rowOf(status).name;
}

int32_t statusConstant(int32_t status) {
    return rowOf(status).constant;
}

} // namespace globalization
