#include "player/net/p2p/ParkMillerRandom.h"

namespace rtmfp {

ParkMillerRandom::ParkMillerRandom() : state_(reducedSeed(reinterpret_cast<uintptr_t>(this))) {}

uint32_t ParkMillerRandom::next() {
    // The product split into 16-bit halves so that it never needs more than
    // 32 bits; state 0 stays 0.
    uint32_t high = state_ >> 16;
    uint32_t highProduct = high * 16807u;
    uint32_t r = ((highProduct & 0x7FFFu) << 16) + (state_ & 0xFFFFu) * 16807u + (highProduct >> 15);
    if (int32_t(r) < 0) r -= 0x7FFFFFFFu;
    state_ = r;
    return r;
}

} // namespace rtmfp
