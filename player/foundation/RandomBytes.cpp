#include "player/foundation/RandomBytes.h"

#include "host/mach/HostTask.h"
#include "player/foundation/PlayerClock.h"

namespace player {

namespace {

// Arithmetic right shift of a 32-bit word, in wrapping arithmetic.
uint32_t shiftRightSigned(uint32_t x, int bits) {
    return uint32_t(int32_t(x) >> bits);
}

} // namespace

int32_t noiseHash(int32_t value) {
    uint32_t x = uint32_t(value);
    uint32_t x1 = (x ^ (x << 13)) - shiftRightSigned(x, 21);
    uint32_t x2 = x1 + ((x1 * (x1 * x1 * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu);
    return int32_t((x2 ^ (x2 << 13)) - shiftRightSigned(x2, 21));
}

void randomBytesFrom(uint32_t a, const RandomSeedStats* stats, void* buffer, size_t n) {
    uint32_t word, second = 0;
    bool secondPending = false;
    if (!stats) {
        word = uint32_t(noiseHash(int32_t(a)));
    } else {
        uint32_t d = stats->blockSize * stats->freeBlocks;
        word = uint32_t(noiseHash(int32_t((a & 0x0F0F0F0Fu) | (d & 0xF0F0F0F0u))));
        second = uint32_t(noiseHash(int32_t((a & 0xF0F0F0F0u) | (d & 0x0F0F0F0Fu))));
        secondPending = true;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < n; ++i) {
        if (i != 0 && i % 4 == 0) {
            if (secondPending) {
                word = second;
                secondPending = false;
            } else {
                word = uint32_t(noiseHash(int32_t(word * 25173u + 13849u)));
            }
        }
        out[i] = static_cast<unsigned char>(word >> (8 * (i % 4)));
    }
}

int32_t randomBytes(void* buffer, size_t n) {
    uint32_t a = uint32_t(mediaTimeMicros());
    hostkernel::FileSystemStats fs;
    if (hostkernel::firstFileSystemStats(&fs)) {
        RandomSeedStats stats = {fs.blockSize, uint32_t(fs.freeBlocks)};
        randomBytesFrom(a, &stats, buffer, n);
    } else {
        randomBytesFrom(a, nullptr, buffer, n);
    }
    return 1;
}

std::string hexEncode(const void* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::string text;
    text.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        text += digits[in[i] >> 4];
        text += digits[in[i] & 15];
    }
    return text;
}

} // namespace player
