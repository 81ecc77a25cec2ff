#include "vm/core/RandomGenerator.h"

#include "gc/Platform.h"

namespace qvmplus {

void RandomGenerator::seedFromClock() {
    seed = static_cast<uint32_t>(HXgc::absoluteTicks());
    xorMask = 0x48000000u;
    sequenceLength = 0x7fffffff;
}

namespace {

// (x ^ (x << 13)) - (x >> 21), the shift right arithmetic.
uint32_t mix(uint32_t x) {
    return (x ^ (x << 13)) - static_cast<uint32_t>(static_cast<int32_t>(x) >> 21);
}

} // namespace

uint32_t RandomGenerator::hash(uint32_t x) {
    x = mix(x);
    x = x + (((x * x * 15731u + 789221u) * x + 1376312589u) & 0x7fffffffu);
    return mix(x);
}

uint32_t RandomGenerator::nextInt31() {
    if (seed == 0) seedFromClock();
    uint32_t v = seed >> 1;
    if (seed & 1) v ^= xorMask;
    seed = v;
    return hash(v * 71u) & 0x7fffffffu;
}

double RandomGenerator::nextDouble() {
    return nextInt31() * 4.656612873077393e-10;
}

int32_t RandomGenerator::nextBelow(int32_t n) {
    if (n <= 0) return 0;
    return static_cast<int32_t>(nextInt31() % static_cast<uint32_t>(n));
}

} // namespace qvmplus
