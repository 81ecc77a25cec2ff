// The fixed textured-quad programs of a GL display context: the frame
// texture of direct drawing, video planes, 3D planes and the overlay. Up to
// fifteen blit types, each a small program built on first use that draws
// one quad of four {x, y, u, v} vertices from one to three textures,
// optionally through a colour matrix. Locations, the projection, the matrix
// and the sampler units are cached per type so that repeated blits issue no
// redundant GL calls.
#pragma once

#include <cstdint>

#include "player/render/soft/filters/GPUResource.h"

namespace player {

class GLSurfaceHost;

class GLBlitter : public GPUResource {
public:
    static constexpr int32_t kTypes = 15;
    // The types with a program.
    enum Type : int32_t {
        kCopy = 0,
        kSwizzle = 1, // red and blue exchanged
        kCopyOpaque = 2,
        kCopyBlended = 3,
        kLumaChroma = 8,   // luma plane and interleaved chroma plane
        kThreePlanes = 11, // three single-channel planes
        kMatrixRGBA = 12,  // one RGBA texture through the matrix
        kExternal = 13,    // an external image (needs its extension)
    };

    static const char* const kVertexSource;
    // The fragment source of a type and its sampler count; null for a type
    // without a program.
    static const char* fragmentSource(int32_t type, int32_t* samplers);

    GLBlitter(GLSurfaceHost* host, GPUResourceOwner* owner);
    ~GLBlitter() override;

    // The program of a type, built when needed; 0 when the type has none
    // or it cannot be built.
    uint32_t program(int32_t type);
    // Draws one quad. proj {sx, sy, tx, ty} maps target pixels to clip
    // space; vertices are four {x, y, u, v} records (top-left, top-right,
    // bottom-left, bottom-right); mat null or nine row-major values.
    // under: the quad goes beneath what the target holds (where that is
    // not opaque) instead of over it.
    void draw(const float proj[4], const float vertices[16], const float* mat, float lumaOffset, bool blend,
              int32_t type, bool under = false);
    // After a device start: every program name is stale.
    void forget();
    void setUseBuffers(bool use) { useBuffers_ = use ? 1 : 0; }
    bool useBuffers() const { return useBuffers_ != 0; }

    // ---- The resource: programs and buffers go with the device.
    int32_t release() override;
    bool restore() override {
        forget();
        return true;
    }

    // What tests read: the program of a type as built, and the matrix last
    // handed to a type.
    uint32_t builtProgram(int32_t type) const { return type >= 0 && type < kTypes ? program_[type] : 0; }
    const float* lastMatrix(int32_t type) const { return matCache_[type]; }

private:
    void resetCaches();

    GLSurfaceHost* host_;
    uint32_t program_[kTypes] = {};
    int32_t samplerCount_[kTypes] = {};
    int32_t posLocation_[kTypes];
    int32_t tex0Location_[kTypes];
    int32_t projLocation_[kTypes];
    int32_t matLocation_[kTypes];
    float projCache_[kTypes][4];
    int32_t samplerLocation_[kTypes][4];
    int32_t lastSampler_[kTypes];
    float matCache_[kTypes][16];
    uint8_t matCached_[kTypes] = {};
    uint32_t vertexBuffer_ = 0;
    uint32_t indexBuffer_ = 0;
    uint8_t useBuffers_ = 0;
};

} // namespace player
