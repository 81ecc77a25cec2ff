#include "player/render/gl/planes/StagePlaneTextures.h"

#include "player/render/gl/device/GLSurfaceHost.h"

namespace player {

void planeColourMatrix(int32_t matrixType, bool fullRange, float matrix[9], float& lumaOffset) {
    struct Coefficients {
        double kr, kb;
    };
    static constexpr Coefficients kTypes[4] = {{0.299, 0.114}, {0.2126, 0.0722}, {0.212, 0.087}, {0.3, 0.11}};
    const Coefficients k = kTypes[matrixType >= 0 && matrixType <= 3 ? matrixType : 0];
    const double kg = 1.0 - k.kr - k.kb;
    // Video range spreads luma over 219 steps and chroma over 224.
    const double luma = fullRange ? 1.0 : 255.0 / 219.0;
    const double chroma = fullRange ? 1.0 : 255.0 / 224.0;
    const double rCr = (2.0 - 2.0 * k.kr) * chroma, bCb = (2.0 - 2.0 * k.kb) * chroma;
    const double gCb = -k.kb * (2.0 - 2.0 * k.kb) / kg * chroma;
    const double gCr = -k.kr * (2.0 - 2.0 * k.kr) / kg * chroma;
    const double m[9] = {luma, 0.0, rCr, luma, gCb, gCr, luma, bCb, 0.0};
    for (int32_t i = 0; i < 9; ++i) matrix[i] = float(m[i]);
    lumaOffset = fullRange ? 0.0f : 16.0f;
}

StagePlaneTextureSet::StagePlaneTextureSet(GLSurfaceHost* host, StagePlaneOwner* owner)
    : BufferedStagePlane(owner), host_(host), overlay_(host) {}

StagePlaneTextureSet::~StagePlaneTextureSet() {
    for (int32_t slot = 0; slot < kMaxBuffers; ++slot) {
        delete reinterpret_cast<GLPlaneTexture*>(handles[slot]);
        handles[slot] = 0;
    }
}

GLPlaneTexture* StagePlaneTextureSet::textureAt(int32_t slot) const {
    return slot >= 0 && slot < kMaxBuffers ? reinterpret_cast<GLPlaneTexture*>(handles[slot]) : nullptr;
}

uintptr_t StagePlaneTextureSet::createBuffer(int32_t slot, int32_t w, int32_t h) {
    auto texture = std::make_unique<GLPlaneTexture>(host_, slot, w, h);
    if (!texture->allocate()) return 0;
    ++texturesMade_;
    return reinterpret_cast<uintptr_t>(texture.release());
}

void StagePlaneTextureSet::destroyBuffer(int32_t slot, uintptr_t handle) {
    (void)slot;
    delete reinterpret_cast<GLPlaneTexture*>(handle);
}

uintptr_t StagePlaneTextureSet::resetBuffer(int32_t slot, int32_t w, int32_t h) {
    auto* texture = textureAt(slot);
    if (texture && texture->frameWidth() == w && texture->frameHeight() == h && texture->planeCount() > 0)
        return handles[slot];
    if (texture && texture->resize(w, h)) {
        ++texturesMade_;
        return handles[slot];
    }
    destroyBuffer(slot, handles[slot]);
    handles[slot] = 0;
    return createBuffer(slot, w, h);
}

bool StagePlaneTextureSet::takeFrame(const VideoPlaneSet& frame, int32_t frameWidth, int32_t frameHeight) {
    if (!frame.luma || !frame.chromaR || !frame.chromaB || frameWidth <= 0 || frameHeight <= 0) return false;
    const uintptr_t handle = acquireBuffer(frameWidth, frameHeight);
    int32_t slot = -1;
    for (int32_t i = 0; i < kMaxBuffers && handle; ++i)
        if (handles[i] == handle) slot = i;
    if (slot < 0) {
        // A slot whose texture could not be made is free again.
        for (int32_t i = 0; i < kMaxBuffers; ++i)
            if (inUse[i] && !handles[i]) inUse[i] = 0;
        return false;
    }
    GLPlaneTexture* texture = textureAt(slot);
    texture->writePlanes(frame, 0, frameHeight);
    const int32_t before = current;
    if (!makeCurrent(texture)) return false;
    if (before >= 0 && before != slot) releaseBuffer(before);
    return true;
}

bool StagePlaneTextureSet::makeCurrent(const GLPlaneTexture* texture) {
    if (!texture) return false;
    for (int32_t slot = 0; slot < kMaxBuffers; ++slot)
        if (textureAt(slot) == texture) {
            current = slot;
            width = texture->frameWidth();
            height = texture->frameHeight();
            return true;
        }
    return false;
}

void StagePlaneTextureSet::clearTexture(const GLPlaneTexture* texture) {
    if (!texture) return;
    bool deleted = false;
    for (int32_t slot = 0; slot < kMaxBuffers; ++slot) {
        if (textureAt(slot) != texture) continue;
        if (!deleted) delete texture;
        deleted = true;
        handles[slot] = 0;
        inUse[slot] = 0;
        if (current == slot) current = -1;
    }
    if (current < 0) width = height = 0;
}

void StagePlaneTextureSet::samplingScale(float& u, float& v) const {
    u = v = 0;
    if (const GLPlaneTexture* texture = currentTexture()) texture->samplingScale(u, v);
}

bool StagePlaneTextureSet::bind(int32_t unit, int32_t mode) {
    GLPlaneTexture* texture = currentTexture();
    return texture && texture->bind(unit, mode);
}

void StagePlaneTextureSet::unbind(int32_t unit) {
    if (GLPlaneTexture* texture = currentTexture()) texture->unbind(unit);
}

} // namespace player
