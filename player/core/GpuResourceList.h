// The player's resource accounting for compositing interfaces: a total,
// and per category a total and a count of records.
#pragma once

#include <cstdint>

namespace player {

struct GpuResourceList {
    static constexpr int32_t kCategories = 16;
    int64_t total = 0;
    int64_t categoryTotal[kCategories] = {};
    int32_t categoryCount[kCategories] = {};
};

} // namespace player
