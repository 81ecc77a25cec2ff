// The player's own random bytes, for names that need no secrecy (cache and
// storage folder names), and the hexadecimal text of raw bytes. Its output
// is predictable: it is seeded from the clock and the free space of a file
// system. Anything with a cryptographic purpose uses the platform's secure
// random source instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace player {

// The integer noise hash the player seeds with its clock.
int32_t noiseHash(int32_t x);

// Fills buffer with n bytes; always returns 1.
int32_t randomBytes(void* buffer, size_t n);

// The generator given its seeds: a, the low word of the media clock, and the
// block size and free block count of the first file system (null when they
// could not be read).
struct RandomSeedStats {
    uint32_t blockSize;
    uint32_t freeBlocks; // the low word of the count
};
void randomBytesFrom(uint32_t a, const RandomSeedStats* stats, void* buffer, size_t n);

// Two lower-case hexadecimal digits per byte, high nibble first.
std::string hexEncode(const void* bytes, size_t n);

} // namespace player
