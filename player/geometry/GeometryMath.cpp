#include "player/geometry/GeometryMath.h"

#include <array>
#include <cmath>

#include "player/foundation/PlayerMath.h"
#include "player/geometry/SPOINT.h"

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

const std::array<uint32_t, 512>& quarterDegreeSineTable() {
    static const std::array<uint32_t, 512> table = [] {
        std::array<uint32_t, 512> t{};
        for (int k = 0; k <= 360; ++k)
            t[k] = uint32_t(
                std::floor(std::sin(static_cast<long double>(k) * 3.14159265358979323846264338L / 720.0L) *
                           2147483648.0L));
        // Past 90 degrees the table mirrors itself.
        for (int k = 361; k < 512; ++k) t[k] = t[720 - k];
        return t;
    }();
    return table;
}

namespace {

bool validFormats(int angleBits, int resultBits) {
    return angleBits >= 2 && angleBits <= 20 && resultBits >= 0 && resultBits <= 30;
}

// The angle brought into [0, turn), or to the turn itself for an exact
// negative multiple of it.
int64_t reduceAngle(int32_t angle, int angleBits) {
    const uint32_t turn = uint32_t(360) << angleBits;
    if (angle >= 0) {
        if (uint32_t(angle) >= turn) return uint32_t(angle) % turn;
        return angle;
    }
    const uint32_t magnitude = 0u - uint32_t(angle);
    return int64_t(turn) * (magnitude / turn + 1) - magnitude;
}

} // namespace

int32_t fixedSinFirstQuadrant(int32_t x, int angleBits, int resultBits) {
    if (!validFormats(angleBits, resultBits) || x < 0 || x > (int32_t(90) << angleBits)) return 0;
    const auto& t = quarterDegreeSineTable();
    const int64_t step = int64_t(1) << (angleBits - 2);
    const int64_t k = x / step;
    const int64_t f = x - k * step;
    // The interpolated part rounded to nearest, halves up.
    const int64_t part = int64_t(t[k + 1]) - int64_t(t[k]);
    const int64_t num = 2 * part * f + step;
    const int64_t den = 2 * step;
    const int64_t rounded = num >= 0 ? num / den : -((-num + den - 1) / den);
    const uint64_t v = uint64_t(int64_t(t[k]) + rounded);
    return int32_t((v + (uint64_t(1) << (30 - resultBits))) >> (31 - resultBits));
}

int32_t fixedSinDegrees(int32_t angle, int angleBits, int resultBits) {
    if (!validFormats(angleBits, resultBits)) return 0;
    const int64_t half = int64_t(180) << angleBits, quarter = int64_t(90) << angleBits;
    const int64_t a = reduceAngle(angle, angleBits);
    int64_t x = a >= half ? a - half : a;
    if (x > quarter) x = half - x;
    const int32_t s = fixedSinFirstQuadrant(int32_t(x), angleBits, resultBits);
    return a >= half ? -s : s;
}

int32_t fixedCosDegrees(int32_t angle, int angleBits, int resultBits) {
    if (!validFormats(angleBits, resultBits)) return 0;
    const int64_t half = int64_t(180) << angleBits, quarter = int64_t(90) << angleBits;
    const int64_t a = reduceAngle(angle, angleBits);
    int64_t x;
    bool negative = false;
    if (a >= 3 * quarter) {
        x = a - 3 * quarter;
    } else if (a < quarter) {
        x = quarter - a;
    } else {
        x = a - quarter;
        if (x > quarter) x = half - x;
        negative = true;
    }
    const int32_t s = fixedSinFirstQuadrant(int32_t(x), angleBits, resultBits);
    return negative ? -s : s;
}

double degreesToRadians(double degrees) {
    return std::fmod(degrees, 360.0) * 3.141592653589793 / 180.0;
}

int32_t approxLength(SPOINT v) {
    const uint32_t ax = v.x < 0 ? 0u - uint32_t(v.x) : uint32_t(v.x);
    const uint32_t ay = v.y < 0 ? 0u - uint32_t(v.y) : uint32_t(v.y);
    const uint32_t m = ax < ay ? ax : ay;
    return int32_t(ax + ay - (m >> 1));
}

int32_t vectorLength(SPOINT v) {
    const float x = float(v.x), y = float(v.y);
    return saturateToInt32(double(std::sqrt(x * x + y * y)));
}

namespace {
SPOINT difference(SPOINT p, SPOINT q) {
    return {int32_t(uint32_t(p.x) - uint32_t(q.x)), int32_t(uint32_t(p.y) - uint32_t(q.y))};
}
} // namespace

int32_t approxDistance(SPOINT p, SPOINT q) {
    return approxLength(difference(p, q));
}

int32_t pointDistance(SPOINT p, SPOINT q) {
    return vectorLength(difference(p, q));
}

int32_t angleBetween(SPOINT p, SPOINT q) {
    const SPOINT d = difference(p, q);
    return fixedAtan2Degrees(d.y, d.x, 16, 16);
}

void pointOnCircle(SPOINT& out, int32_t radius, int32_t angle, SPOINT centre) {
    const int32_t c = fixedCosDegrees(angle, 16, 16), s = fixedSinDegrees(angle, 16, 16);
    out = {int32_t(uint32_t(centre.x) + uint32_t(fixedMul(radius, c))),
           int32_t(uint32_t(centre.y) + uint32_t(fixedMul(radius, s)))};
}

void scaleToLength(SPOINT& v, int32_t length) {
    const float x = float(v.x), y = float(v.y);
    const float d = std::sqrt(x * x + y * y);
    if (!(d > 0)) return;
    const float k = float(length) / d;
    v = {roundToInt32(x * k), roundToInt32(y * k)};
}

} // namespace player
