// What the rasterizer core's tests share: ImpOutline blocks built straight
// from pixel-space records (scale 1, no offsets), so that an identity
// matrix draws them where they are written, and render settings.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "player/fonts/glyphs/core/CinnabarCore.h"

namespace cinnabar::test {

struct ImpDeleter {
    void operator()(ImpOutline* p) const { std::free(p); }
};
using ImpPtr = std::unique_ptr<ImpOutline, ImpDeleter>;

inline ImpPtr rawImp(const std::vector<CinnabarPathRecord>& records, int32_t type = kFilledOutline,
                     float strokeWidth = 0) {
    size_t n = records.size();
    auto* imp = static_cast<ImpOutline*>(std::calloc(1, sizeof(ImpOutline) + 20 * n));
    imp->magic = kImpMagic;
    imp->totalSize = int32_t(80 + 20 * n);
    imp->recordOffset = 80;
    imp->recordCount = int32_t(n);
    imp->scale = 1.0f;
    imp->emSize = 1.0f;
    imp->type = type;
    imp->strokeWidth = strokeWidth;
    if (n) std::memcpy(impRecords(imp), records.data(), 20 * n);
    return ImpPtr(imp);
}

inline CinnabarRenderSettings settingsFor(float lo, float hi, int32_t mode = kRenderGray) {
    CinnabarRenderSettings s{};
    s.a = s.d = 1.0f;
    s.reserved[2] = 1.0f;
    s.renderMode = mode;
    s.lowCutoff = lo;
    s.highCutoff = hi;
    s.gamma = 1.0f;
    s.reserved2 = 1.0f;
    s.lcdStrength = 0.5f;
    s.pixelsPerEm = 16.0f;
    return s;
}

// A closed polygon of lines: move to the first point, lines to the rest and
// back to the first.
inline std::vector<CinnabarPathRecord> polygon(std::initializer_list<std::pair<float, float>> points) {
    std::vector<CinnabarPathRecord> r;
    for (auto [x, y] : points) r.push_back({r.empty() ? kPathMove : kPathLine, x, y, 0, 0});
    r.push_back({kPathLine, r[0].x, r[0].y, 0, 0});
    return r;
}

} // namespace cinnabar::test
