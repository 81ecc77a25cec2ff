// The minimal standard generator (x × 16807 mod 2^31 − 1) for everything
// that is not key material: skip-list levels, jitter, neighbour choice.
#pragma once

#include <cstdint>

#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class ParkMillerRandom : public RefObject {
public:
    // Starts from the object's own address reduced into 1 … 2^31 − 2, so
    // every generator starts differently and from a valid state.
    ParkMillerRandom();

    ParkMillerRandom* setSeed(uint32_t value) {
        state_ = value;
        return this;
    }
    uint32_t next();
    static constexpr uint32_t maxValue() { return 0x7FFFFFFF; }
    uint32_t state() const { return state_; }

    // A 64-bit value reduced into the generator's valid states.
    static uint32_t reducedSeed(uint64_t value) { return uint32_t(value % 0x7FFFFFFEu) + 1; }

private:
    uint32_t state_;
};

} // namespace rtmfp
