#include "player/geometry/GeometryMath.h"

#include <array>
#include <cmath>

namespace player {

int32_t fixedDiv(int32_t x, int32_t y) {
    if (x == 0) return 0;
    if (y == 0) return x > 0 ? INT32_MAX : INT32_MIN;
    int64_t q = (int64_t(x) * (int64_t(1) << 17)) / int64_t(y);
    int64_t h = q >> 1;
    // A negative h is already floor(q / 2), which rounds a half away from
    // zero, as the positive side does by adding the low bit.
    if (h >= 0) h += q & 1;
    return saturateToInt32(h);
}

namespace {

// sin of i/1024 of a quarter turn in 30 fraction bits, 0..1024 inclusive.
const std::array<int32_t, 1025>& quarterSineTable() {
    static const std::array<int32_t, 1025> table = [] {
        std::array<int32_t, 1025> t{};
        for (int i = 0; i <= 1024; ++i)
            t[i] = int32_t(std::lround(std::sin(i * M_PI / 2048.0) * 1073741824.0));
        return t;
    }();
    return table;
}

// The sine of the angle (fraction bits given) in 30 fraction bits.
int64_t sine30(int32_t angle, int angleBits) {
    // The angle in units of 1/2^16 degree, reduced to [0, 360).
    int64_t a = angleBits >= 16 ? int64_t(angle) >> (angleBits - 16) : int64_t(angle) << (16 - angleBits);
    const int64_t full = int64_t(360) << 16;
    a %= full;
    if (a < 0) a += full;
    const int64_t quarter = int64_t(90) << 16;
    int quadrant = int(a / quarter);
    int64_t r = a % quarter;
    if (quadrant & 1) r = quarter - r;
    // Index into the table with linear interpolation.
    int64_t pos = r * 1024;
    int64_t index = pos / quarter;
    int64_t frac = pos % quarter;
    const auto& t = quarterSineTable();
    int64_t v = t[index];
    if (index < 1024) v += (int64_t(t[index + 1] - t[index]) * frac) / quarter;
    return quadrant >= 2 ? -v : v;
}

int32_t scaleResult(int64_t v30, int resultBits) {
    int shift = 30 - resultBits;
    if (shift <= 0) return saturateToInt32(v30 << -shift);
    return saturateToInt32((v30 + (int64_t(1) << (shift - 1))) >> shift);
}

} // namespace

int32_t fixedSinDegrees(int32_t angle, int angleBits, int resultBits) {
    return scaleResult(sine30(angle, angleBits), resultBits);
}

int32_t fixedCosDegrees(int32_t angle, int angleBits, int resultBits) {
    // cos x = sin(x + 90); the shift keeps the angle's own precision.
    int64_t ninety = angleBits >= 0 ? int64_t(90) << angleBits : 90;
    int64_t full = int64_t(360) << angleBits;
    int64_t shifted = (int64_t(angle) % full) + ninety;
    return scaleResult(sine30(int32_t(shifted), angleBits), resultBits);
}

double degreesToRadians(double degrees) {
    return std::fmod(degrees, 360.0) * 3.141592653589793 / 180.0;
}

int32_t vectorLength(int32_t dx, int32_t dy) {
    float x = float(dx), y = float(dy);
    return saturateToInt32(double(std::sqrt(x * x + y * y)));
}

int32_t octagonalLength(int32_t dx, int32_t dy) {
    uint32_t ax = dx < 0 ? 0u - uint32_t(dx) : uint32_t(dx);
    uint32_t ay = dy < 0 ? 0u - uint32_t(dy) : uint32_t(dy);
    uint32_t m = ax < ay ? ax : ay;
    return int32_t(ax + ay - (m >> 1));
}

} // namespace player
