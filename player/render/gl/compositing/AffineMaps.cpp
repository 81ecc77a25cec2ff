#include "player/render/gl/compositing/AffineMaps.h"

#include <algorithm>
#include <bit>

namespace player {

void setIdentity4x4(float m[16]) {
    for (int32_t i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

void affineToMatrix4(const AffineMap& map, float m[16]) {
    setIdentity4x4(m);
    m[0] = map.a;
    m[1] = map.b;
    m[4] = map.c;
    m[5] = map.d;
    m[12] = map.tx;
    m[13] = map.ty;
}

AffineMap concatAffine(const AffineMap& p, const AffineMap& q) {
    AffineMap r;
    FMATRIX::concat(r, q, p);
    return r;
}

int32_t mipLevelBias(float A, float B, float C, float D, int32_t shift) {
    const float sum = std::max(A * A, D * D) + std::max(B * B, C * C);
    const int32_t bits = std::bit_cast<int32_t>(sum);
    // Half the exponent difference from 1.0 is log2 of the square root.
    const int32_t bias = ((shift << 24) + 0x3F800000 - bits) >> 24;
    return std::max(0, bias);
}

void yuvToRgb(uint32_t flags, float matrix[9], float offset[3]) {
    struct Set {
        float rv, gu, gv, bu;
    };
    static constexpr Set kBT709{1.792741f, -0.213249f, -0.532909f, 2.112402f};
    static constexpr Set kSMPTE240M{1.794107f, -0.257984f, -0.542583f, 2.078705f};
    static constexpr Set kThird{1.59375f, -0.377792f, -0.810381f, 2.026339f};
    static constexpr Set kBT601{1.596027f, -0.391762f, -0.812967f, 2.01723f};
    const Set& s = (flags & 0x80) ? kBT709 : (flags & 0x100) ? kSMPTE240M : (flags & 0x200) ? kThird : kBT601;
    const bool full = flags & 0x400;
    const float k = full ? 1.0f : 1.164383f;
    const float columns[9] = {k, 0, s.rv, k, s.gu, s.gv, k, s.bu, 0};
    std::copy(columns, columns + 9, matrix);
    offset[0] = full ? 0.0f : -0.0625f;
    offset[1] = -0.5f;
    offset[2] = -0.5f;
}

} // namespace player
