// The VM's error ids by name, one per row of ErrorMessages.def, for every
// raiser in the VM and for the tools that report the VM's ids. Header-only
// and free of the VM, so a tool can use it without linking the VM.
#pragma once

#include <cstdint>

namespace qvmplus {
inline namespace errorids {

// An error id: the number a script sees ("Error #1009"). Unscoped, so an id
// passes where the raisers take an int32_t.
enum ErrorId : int32_t {
#define ERROR_MESSAGE(id, name, text) name = id,
#include "vm/errors/ErrorMessages.def"
#undef ERROR_MESSAGE
};

// The rows of the error table.
inline constexpr int32_t kErrorIdCount = 0
#define ERROR_MESSAGE(id, name, text) +1
#include "vm/errors/ErrorMessages.def"
#undef ERROR_MESSAGE
    ;

// Every id in table order.
inline constexpr ErrorId kErrorIds[kErrorIdCount] = {
#define ERROR_MESSAGE(id, name, text) name,
#include "vm/errors/ErrorMessages.def"
#undef ERROR_MESSAGE
};

namespace detail {
constexpr bool errorIdsAscend() {
    for (int32_t i = 1; i < kErrorIdCount; ++i)
        if (kErrorIds[i - 1] >= kErrorIds[i]) return false;
    return true;
}
} // namespace detail
static_assert(detail::errorIdsAscend(), "ErrorMessages.def rows are sorted by id, without repeats");

} // namespace errorids
} // namespace qvmplus
