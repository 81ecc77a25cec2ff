// The switches that turn on the corrected behaviour of an operation for
// content of a given version or later: 22 bits, bits 0 to 21.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/GCTraceableBase.h"

namespace qvmplus {

class CompatibilityFlags : public HXgc::GCTraceableBase {
public:
    static constexpr uint32_t kAllBits = (1u << 22) - 1;

    // The bits for content version v.
    static uint32_t bitsForVersion(int32_t version) {
        uint32_t bits = 0;
        if (version >= 2) bits |= 0xEEDF; // 0-4, 6, 7, 9-11, 13-15
        if (version >= 4) bits |= (1u << 8) | (1u << 12) | (1u << 16);
        if (version >= 5) bits |= 1u << 18;
        if (version >= 6) bits |= (1u << 5) | (1u << 17);
        if (version >= 9) bits |= 1u << 19;
        if (version >= 12) bits |= (1u << 20) | (1u << 21);
        return bits;
    }
    // The in-place form, for records embedded in larger ones.
    void initForVersion(int32_t version) { bits = bitsForVersion(version); }
    bool isSet(uint32_t bit) const { return (bits >> bit) & 1; }

    uint32_t bits = 0;
};

} // namespace qvmplus
