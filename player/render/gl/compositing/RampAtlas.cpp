#include "player/render/gl/compositing/RampAtlas.h"

#include <algorithm>
#include <cstring>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/render/gl/compositing/GradientRamp.h"
#include "player/render/gl/device/GLErrors.h"

namespace player {

RampAtlas::~RampAtlas() {
    clear(nullptr);
}

uint32_t RampAtlas::wrapMode(int32_t wrap) {
    return wrap == 1 ? hostgl::kRepeat : wrap == 2 ? hostgl::kMirroredRepeat : hostgl::kClampToEdge;
}

int32_t RampAtlas::indexOf(const Sheet& sheet, const GPUGradient& gradient, const ColorTransform& transform,
                           uint32_t key) const {
    for (auto [at, end] = sheet.byKey.equal_range(key); at != end; ++at) {
        const Entry& e = sheet.entries[size_t(at->second)];
        if (GradientRamp::sameRamp(gradient, transform, e.gradient, e.transform)) return at->second;
    }
    return -1;
}

RampAtlas::Row RampAtlas::rowOf(Sheet& sheet, int32_t index, uint64_t flush) {
    Entry& e = sheet.entries[size_t(index)];
    e.flush = flush;
    e.used = ++clock_;
    return Row{sheet.texture, float(2 * index + 1) / float(kRows), index};
}

bool RampAtlas::lookup(const GPUGradient& gradient, const ColorTransform& transform, int32_t wrap,
                       uint64_t flush, Row& row) {
    if (wrap < 0 || wrap >= kWraps) return false;
    Sheet& sheet = sheets_[wrap];
    if (!sheet.texture) return false;
    const int32_t index = indexOf(sheet, gradient, transform, RampCache::keyOf(gradient, transform));
    if (index < 0) return false;
    row = rowOf(sheet, index, flush);
    return true;
}

RampAtlas::Found RampAtlas::find(hostgl::GlContext& g, const GPUGradient& gradient,
                                 const ColorTransform& transform, int32_t wrap, uint64_t flush, Row& row) {
    if (wrap < 0 || wrap >= kWraps) return Found::kFailed;
    Sheet& sheet = sheets_[wrap];
    const uint32_t key = RampCache::keyOf(gradient, transform);
    if (sheet.texture) {
        const int32_t index = indexOf(sheet, gradient, transform, key);
        if (index >= 0) {
            row = rowOf(sheet, index, flush);
            return Found::kRow;
        }
    }
    // Errors of earlier work are not this upload's.
    drainErrors(g);
    g.ActiveTexture(hostgl::kTexture0);
    if (!sheet.texture) {
        if (sheet.unavailable) return Found::kFailed;
        g.GenTextures(1, &sheet.texture);
        if (!sheet.texture) {
            sheet.unavailable = 1;
            return Found::kFailed;
        }
        g.BindTexture(hostgl::kTexture2D, sheet.texture);
        g.TexImage2D(hostgl::kTexture2D, 0, int32_t(hostgl::kRGBA), GradientRamp::kWidth, kRows, 0,
                     hostgl::kRGBA, hostgl::kUnsignedByte, nullptr);
        // Across a ramp the gradient's wrap; between rows none is crossed.
        g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, int32_t(hostgl::kLinear));
        g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, int32_t(hostgl::kLinear));
        g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapS, int32_t(wrapMode(wrap)));
        g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapT, int32_t(hostgl::kClampToEdge));
        if (g.GetError() != hostgl::kNoError) {
            g.BindTexture(hostgl::kTexture2D, 0);
            g.DeleteTextures(1, &sheet.texture);
            sheet.texture = 0;
            sheet.unavailable = 1;
            return Found::kFailed;
        }
    } else {
        g.BindTexture(hostgl::kTexture2D, sheet.texture);
    }
    int32_t index = -1;
    if (int32_t(sheet.entries.size()) < kRamps) {
        index = int32_t(sheet.entries.size());
        sheet.entries.emplace_back();
    } else {
        // The least recently used row that no draw still to be sent samples.
        uint64_t oldest = UINT64_MAX;
        for (size_t i = 0; i < sheet.entries.size(); ++i) {
            const Entry& e = sheet.entries[i];
            if (e.flush != flush && e.used < oldest) {
                oldest = e.used;
                index = int32_t(i);
            }
        }
        if (index < 0) return Found::kFull;
        const Entry& gone = sheet.entries[size_t(index)];
        for (auto [at, end] = sheet.byKey.equal_range(gone.key); at != end; ++at)
            if (at->second == index) {
                sheet.byKey.erase(at);
                break;
            }
    }
    Entry& e = sheet.entries[size_t(index)];
    e.gradient = gradient;
    e.transform = transform;
    e.key = key;
    sheet.byKey.emplace(key, index);
    uint8_t texels[2 * 1024];
    GradientRamp::buildTexels(gradient, transform, texels);
    std::memcpy(texels + 1024, texels, 1024);
    g.PixelStorei(hostgl::kUnpackAlignment, 4);
    g.TexSubImage2D(hostgl::kTexture2D, 0, 0, 2 * index, GradientRamp::kWidth, 2, hostgl::kRGBA,
                    hostgl::kUnsignedByte, texels);
    if (g.GetError() != hostgl::kNoError) {
        // The row holds no ramp: forgotten, so that nothing samples it.
        for (auto [at, end] = sheet.byKey.equal_range(key); at != end; ++at)
            if (at->second == index) {
                sheet.byKey.erase(at);
                break;
            }
        e.gradient = GPUGradient{};
        e.key = 0;
        e.used = 0;
        return Found::kFailed;
    }
    ++uploads_;
    row = rowOf(sheet, index, flush);
    return Found::kRow;
}

void RampAtlas::clear(hostgl::GlContext* g) {
    for (Sheet& sheet : sheets_) {
        if (sheet.texture && g) g->DeleteTextures(1, &sheet.texture);
        sheet.texture = 0;
        sheet.unavailable = 0;
        sheet.entries.clear();
        sheet.byKey.clear();
    }
}

} // namespace player
