#include "player/render/gl/compositing/GradientRamp.h"

#include <algorithm>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/render/gl/device/GLErrors.h"
#include "player/render/soft/fills/GradRampHashTable.h"

namespace player {

GradientRamp::GradientRamp(const GPUGradient& gradient, const ColorTransform& transform, int32_t home)
    : gradient_(gradient), transform_(transform), home_(home) {}

void GradientRamp::reuse(const GPUGradient& gradient, const ColorTransform& transform, int32_t home) {
    gradient_ = gradient;
    transform_ = transform;
    home_ = home;
    dirty_ = 1;
}

bool GradientRamp::matches(const GPUGradient& g, const ColorTransform& t) const {
    return sameRamp(g, t, gradient_, transform_);
}

bool GradientRamp::sameRamp(const GPUGradient& a, const ColorTransform& at, const GPUGradient& b,
                            const ColorTransform& bt) {
    if (a.count != b.count || a.type != b.type || a.linearRGB != b.linearRGB) return false;
    if (!(at == bt)) return false;
    for (int32_t i = 0; i < std::min<int32_t>(a.count, GPUGradient::kMaxStops); ++i)
        if (a.ratios[i] != b.ratios[i] || a.colors[i] != b.colors[i]) return false;
    return true;
}

uint32_t GradientRamp::giveUpTexture() {
    if (!texture_ || dirty_) return 0;
    const uint32_t given = texture_;
    texture_ = 0;
    dirty_ = 1;
    return given;
}

void GradientRamp::takeTexture(uint32_t texture) {
    texture_ = texture;
    dirty_ = 0;
}

void GradientRamp::buildTexels(const GPUGradient& g, const ColorTransform& t, uint8_t texels[1024]) {
    const int32_t count = std::min<int32_t>(g.count, GPUGradient::kMaxStops);
    auto convert = [&](uint32_t argb) {
        if (g.linearRGB) argb = srgbToLinearBytes(argb);
        return t.applyToColor(argb);
    };
    if (count == 0) {
        std::fill(texels, texels + 1024, uint8_t(0));
        return;
    }
    int32_t l = g.ratios[0], r = l;
    uint32_t cl = convert(g.colors[0]), cr = cl;
    int32_t next = 1;
    for (int32_t i = 0; i < kWidth; ++i) {
        while (i > r) {
            l = r;
            cl = cr;
            if (next < count) {
                r = std::max<int32_t>(g.ratios[next], r);
                cr = convert(g.colors[next]);
                ++next;
            } else {
                r = 255;
            }
        }
        uint32_t texel = cl;
        if (cl != cr && r != l) {
            const uint64_t step = 65536u / uint32_t(r - l);
            texel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const uint64_t a = (cl >> shift) & 0xFF, b = (cr >> shift) & 0xFF;
                const uint64_t v = ((a * uint64_t(r - i) + b * uint64_t(i - l)) * step + 32768) >> 16;
                texel |= uint32_t(std::min<uint64_t>(v, 255)) << shift;
            }
        }
        if (g.linearRGB) texel = linearToSrgbBytes(texel);
        // Premultiplied as the software ramps are: an opaque colour keeps 255.
        const uint32_t alpha = texel >> 24;
        uint8_t* out = texels + 4 * i;
        out[0] = uint8_t((((texel >> 16) & 0xFF) * (alpha + 1)) >> 8);
        out[1] = uint8_t((((texel >> 8) & 0xFF) * (alpha + 1)) >> 8);
        out[2] = uint8_t(((texel & 0xFF) * (alpha + 1)) >> 8);
        out[3] = uint8_t(alpha);
    }
}

bool GradientRamp::bind(hostgl::GlContext& g, int32_t unit, int32_t filter) {
    const int32_t wanted = int32_t(filter == 0 || filter == 2 ? hostgl::kLinear : hostgl::kNearest);
    g.ActiveTexture(hostgl::kTexture0 + uint32_t(unit));
    // A ramp made for another gradient has no texture here: the cache keeps
    // the old one for its gradient (or deletes it once the batches have
    // drawn), so a rebuild never writes over texels a draw may still read.
    if (!texture_) {
        g.GenTextures(1, &texture_);
        if (!texture_) return false;
        dirty_ = 1;
    }
    g.BindTexture(hostgl::kTexture2D, texture_);
    if (dirty_) {
        uint8_t texels[1024];
        buildTexels(gradient_, transform_, texels);
        // Errors of earlier work are not this upload's.
        drainErrors(g);
        g.PixelStorei(hostgl::kUnpackAlignment, 4);
        g.TexImage2D(hostgl::kTexture2D, 0, int32_t(hostgl::kRGBA), kWidth, 1, 0, hostgl::kRGBA,
                     hostgl::kUnsignedByte, texels);
        if (g.GetError() != hostgl::kNoError) {
            g.BindTexture(hostgl::kTexture2D, 0);
            releaseGL(&g);
            return false;
        }
        ++uploads_;
        dirty_ = 0;
    }
    g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, wanted);
    g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, wanted);
    return true;
}

void GradientRamp::releaseGL(hostgl::GlContext* g) {
    if (texture_ && g) g->DeleteTextures(1, &texture_);
    texture_ = 0;
    dirty_ = 1;
}

RampCache::~RampCache() {
    clear(nullptr);
}

uint32_t RampCache::keyOf(const GPUGradient& g, const ColorTransform& t) {
    uint32_t h = g.hash;
    if (t.flags != 0) {
        auto word = [](int16_t mul, int16_t add) {
            return uint32_t(uint16_t(mul)) | (uint32_t(uint16_t(add)) << 16);
        };
        uint32_t u = word(t.aMul, t.aAdd) ^ (word(t.rMul, t.rAdd) << 2) ^ (word(t.gMul, t.gAdd) << 4) ^
                     (word(t.bMul, t.bAdd) << 8);
        u ^= u >> 16;
        h = u ^ g.hash ^ ((u & 0xFFFF) >> 8);
    }
    return h;
}

void RampCache::moveToFront(int32_t home, int32_t from) {
    GradientRamp* ramp = slots_[size_t(from)];
    for (int32_t s = from; s != home; s = (s + kSlots - 1) % kSlots)
        slots_[size_t(s)] = slots_[size_t((s + kSlots - 1) % kSlots)];
    slots_[size_t(home)] = ramp;
}

void RampCache::reuse(int32_t slot, const GPUGradient& g, const ColorTransform& t, int32_t home,
                      std::vector<uint32_t>& dropped) {
    GradientRamp* ramp = slots_[size_t(slot)];
    if (const uint32_t texture = ramp->giveUpTexture()) {
        kept_.push_front(
            Kept{ramp->gradient(), ramp->transform(), keyOf(ramp->gradient(), ramp->transform()), texture});
        keptByKey_.emplace(kept_.front().key, kept_.begin());
        if (int32_t(kept_.size()) > kKeptTextures) {
            const auto oldest = std::prev(kept_.end());
            auto [at, end] = keptByKey_.equal_range(oldest->key);
            while (at != end && at->second != oldest) ++at;
            if (at != end) keptByKey_.erase(at);
            dropped.push_back(oldest->texture);
            kept_.erase(oldest);
        }
    }
    ramp->reuse(g, t, home);
    const uint32_t key = keyOf(g, t);
    for (auto [at, end] = keptByKey_.equal_range(key); at != end; ++at) {
        const auto found = at->second;
        if (!GradientRamp::sameRamp(g, t, found->gradient, found->transform)) continue;
        ramp->takeTexture(found->texture);
        keptByKey_.erase(at);
        kept_.erase(found);
        return;
    }
}

GradientRamp* RampCache::find(const GPUGradient& g, const ColorTransform& t, bool chained,
                              std::vector<uint32_t>& dropped) {
    const int32_t h = homeOf(g, t);
    if (chained) {
        for (GradientRamp* r = slots_[size_t(h)]; r; r = r->next)
            if (r->matches(g, t)) return r;
        auto* made = new GradientRamp(g, t, h);
        made->next = slots_[size_t(h)];
        slots_[size_t(h)] = made;
        return made;
    }
    for (int32_t probe = 0; probe < kSlots; ++probe) {
        const int32_t s = (h + probe) % kSlots;
        GradientRamp* r = slots_[size_t(s)];
        if (!r) {
            slots_[size_t(s)] = new GradientRamp(g, t, h);
            moveToFront(h, s);
            return slots_[size_t(h)];
        }
        if (r->home() == h && r->matches(g, t)) {
            moveToFront(h, s);
            return r;
        }
        if (r->home() != h) {
            // The last ramp of this home's run (or the one squatting at
            // home) takes the new gradient.
            const int32_t reused = probe == 0 ? h : (s + kSlots - 1) % kSlots;
            reuse(reused, g, t, h, dropped);
            moveToFront(h, reused);
            return slots_[size_t(h)];
        }
    }
    reuse(h, g, t, h, dropped);
    return slots_[size_t(h)];
}

void RampCache::clear(hostgl::GlContext* gl) {
    for (const Kept& k : kept_)
        if (gl) gl->DeleteTextures(1, &k.texture);
    kept_.clear();
    keptByKey_.clear();
    for (GradientRamp*& head : slots_) {
        while (head) {
            GradientRamp* next = head->next;
            head->releaseGL(gl);
            delete head;
            head = next;
        }
    }
}

int32_t RampCache::size() const {
    int32_t n = 0;
    for (GradientRamp* head : slots_)
        for (GradientRamp* r = head; r; r = r->next) ++n;
    return n;
}

} // namespace player
