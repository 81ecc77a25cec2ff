#include "api/system/MouseCursorService.h"

#include <cstring>

namespace qvmplus {

int32_t MouseCursorService::kindOf(const char* name) {
    static constexpr struct {
        const char* name;
        Kind kind;
    } kNames[] = {
        {"arrow", kArrow}, {"button", kButton}, {"hand", kHand}, {"ibeam", kIBeam}, {"auto", kAuto}};
    if (!name) return -1;
    for (const auto& entry : kNames)
        if (std::strcmp(entry.name, name) == 0) return entry.kind;
    return -1;
}

int32_t MouseCursorService::setCursor(const char* name) {
    if (!supportsCursor()) return 0;
    if (!name) return kParameterMustBeNonNullError;
    const int32_t kind = kindOf(name);
    if (kind < 0) return kParameterNotAcceptedValueError;
    platform_->setCursorKind(kind);
    return 0;
}

} // namespace qvmplus
