// The 256 × 1 ramp textures of gradient fills and the compositing
// context's cache of them: 512 home slots, probed with move-to-front (a
// ramp of another gradient in its home run is reused and rebuilt), or, on
// devices that keep every ramp, chained per slot. A reused ramp's built
// texture is kept aside by its stops, so that a gradient coming back finds
// its texels without a rebuild or an upload.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "player/geometry/ColorTransform.h"
#include "player/render/soft/vector/GpuStyles.h"

namespace hostgl {
class GlContext;
}

namespace player {

class GradientRamp {
public:
    static constexpr int32_t kWidth = 256;

    GradientRamp(const GPUGradient& gradient, const ColorTransform& transform, int32_t home);

    // The 256 texels (R, G, B, A bytes, premultiplied) of a gradient's stops
    // through a colour transform.
    static void buildTexels(const GPUGradient& gradient, const ColorTransform& transform,
                            uint8_t texels[1024]);
    // Builds the texture when its gradient changed and binds it to unit
    // with the filter (2 or 0 linear, else nearest); false when no texture
    // can be made.
    bool bind(hostgl::GlContext& gl, int32_t unit, int32_t filter);
    // Deletes the texture (g null: the context is gone, the name is dropped).
    void releaseGL(hostgl::GlContext* gl);
    // Takes another gradient: rebuilt at the next bind.
    void reuse(const GPUGradient& gradient, const ColorTransform& transform, int32_t home);
    bool matches(const GPUGradient& gradient, const ColorTransform& transform) const;
    static bool sameRamp(const GPUGradient& a, const ColorTransform& at, const GPUGradient& b,
                         const ColorTransform& bt);
    // The texture, when it holds the texels of the present gradient (0
    // otherwise): given up, the ramp is rebuilt at its next bind.
    uint32_t giveUpTexture();
    // Takes a texture that already holds the present gradient's texels.
    void takeTexture(uint32_t texture);

    const GPUGradient& gradient() const { return gradient_; }
    const ColorTransform& transform() const { return transform_; }
    uint32_t texture() const { return texture_; }
    int32_t home() const { return home_; }
    bool dirty() const { return dirty_ != 0; }
    int32_t uploads() const { return uploads_; }
    GradientRamp* next = nullptr;

private:
    GPUGradient gradient_;
    ColorTransform transform_;
    uint32_t texture_ = 0;
    int32_t home_;
    uint8_t dirty_ = 1;
    int32_t uploads_ = 0;
};

class RampCache {
public:
    static constexpr int32_t kSlots = 512;

    RampCache() = default;
    ~RampCache();
    RampCache(const RampCache&) = delete;
    RampCache& operator=(const RampCache&) = delete;

    // Built textures of gradients whose ramps were reused, kept at most.
    static constexpr int32_t kKeptTextures = 512;

    // The ramp of gradient through transform; chained: every ramp is kept.
    // Textures the cache lets go are added to dropped, for the owner to
    // delete once nothing waits to draw with them.
    GradientRamp* find(const GPUGradient& gradient, const ColorTransform& transform, bool chained,
                       std::vector<uint32_t>& dropped);
    // Every ramp deleted with its texture (gl null: names dropped).
    void clear(hostgl::GlContext* gl);
    static uint32_t keyOf(const GPUGradient& gradient, const ColorTransform& transform);
    static int32_t homeOf(const GPUGradient& gradient, const ColorTransform& transform) {
        return int32_t(keyOf(gradient, transform) & 0x1FF);
    }
    int32_t size() const;
    int32_t keptTextures() const { return int32_t(kept_.size()); }
    GradientRamp* slot(int32_t index) const { return slots_[size_t(index)]; }

private:
    struct Kept {
        GPUGradient gradient;
        ColorTransform transform;
        uint32_t key, texture;
    };
    // Moves the ramp at slot from to home, the ramps between moving up.
    void moveToFront(int32_t home, int32_t from);
    // The ramp at slot takes another gradient: its built texture is kept
    // by its stops, and one kept for the new gradient is taken back.
    void reuse(int32_t slot, const GPUGradient& gradient, const ColorTransform& transform, int32_t home,
               std::vector<uint32_t>& dropped);
    std::array<GradientRamp*, kSlots> slots_{};
    // Most recently kept first, found by key.
    std::list<Kept> kept_;
    std::unordered_multimap<uint32_t, std::list<Kept>::iterator> keptByKey_;
};

} // namespace player
