#include "player/media/G711Codec.h"

namespace player {

int16_t alawToLinear(uint8_t a) {
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    int seg = (a >> 4) & 7;
    switch (seg) {
    case 0:
        t += 8;
        break;
    case 1:
        t += 0x108;
        break;
    default:
        t = (t + 0x108) << (seg - 1);
    }
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

int16_t ulawToLinear(uint8_t byte) {
    uint8_t u = static_cast<uint8_t>(~byte);
    int t = (((u & 0x0F) << 3) + 0x84) << ((u >> 4) & 7);
    return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

static int segmentOf(int value, const int* ends, int count) {
    for (int i = 0; i < count; ++i)
        if (value <= ends[i]) return i;
    return count;
}

uint8_t linearToAlaw(int16_t sample) {
    static const int ends[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int v = sample >> 3;
    int mask;
    if (v >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        v = -v - 1;
    }
    int seg = segmentOf(v, ends, 8);
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    int aval = seg << 4;
    aval |= seg < 2 ? (v >> 1) & 0x0F : (v >> seg) & 0x0F;
    return static_cast<uint8_t>(aval ^ mask);
}

uint8_t linearToUlaw(int16_t sample) {
    static const int ends[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    constexpr int kBias = 0x21;
    constexpr int kClip = 8159;
    int v = sample >> 2;
    int mask;
    if (v < 0) {
        v = -v;
        mask = 0x7F;
    } else {
        mask = 0xFF;
    }
    if (v > kClip) v = kClip;
    v += kBias;
    int seg = segmentOf(v, ends, 8);
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    int uval = (seg << 4) | ((v >> (seg + 1)) & 0x0F);
    return static_cast<uint8_t>(uval ^ mask);
}

} // namespace player
