// The VM's pseudo-random sequence (behind Math.random and the eviction choice
// of the bounded caches): a shift register whose output is scrambled by an
// integer hash. Its three words are embedded in each owner; each owner has its
// own sequence, used on its own thread only.
#pragma once

#include <cstdint>

namespace qvmplus {

struct RandomGenerator {
    uint32_t seed = 0; // 0: not seeded yet
    uint32_t xorMask = 0;
    int32_t sequenceLength = 0;

    // Seeds from the low 32 bits of the tick clock; the owner calls this
    // from its constructor.
    void seedFromClock();
    // A value in [0, 2^31); reseeds from the clock first if the seed is 0.
    uint32_t nextInt31();
    // A value in [0, 1).
    double nextDouble();
    // A value in [0, n); 0 without advancing when n <= 0.
    int32_t nextBelow(int32_t n);
    // The scrambling steps of the sequence applied to x.
    static uint32_t hash(uint32_t x);
};

} // namespace qvmplus
