// The textures of a stage plane the GPU renderer fills itself: decoded
// 4:2:0 frames go into a ring of at most 24 plane textures (a luma texture
// and an interleaved chroma texture each), one after another, so that a
// frame is written while the one before it may still be drawn; the slot
// written last is current and is what the plane draws, converted to RGB by
// the blit program with the frame's colour matrix. An overlay drawn by the
// CPU can go over the plane.
#pragma once

#include <cstdint>
#include <memory>

#include "player/render/gl/device/GLVideoTexture.h"
#include "player/render/gl/planes/StagePlane.h"

namespace player {

class GLSurfaceHost;

// The 3 × 3 matrix (rows red, green, blue; columns luma, Cb, Cr) and the
// luma offset (16 at video range) that turn a frame of the matrix type (0
// BT.601, 1 BT.709, 2 SMPTE 240M, 3 FCC, else BT.601) into RGB, with the
// coefficients the software converter uses.
void planeColourMatrix(int32_t matrixType, bool fullRange, float matrix[9], float& lumaOffset);

// Each slot's texture is a resource of the host's list of its own: it goes
// with the device and comes back, planes and all, at its next bind.
class StagePlaneTextureSet : public BufferedStagePlane, public GLPlaneTextureSet {
public:
    // Textures made for host's device; owner lays the plane out (null: the
    // caller sets the rectangles).
    StagePlaneTextureSet(GLSurfaceHost* host, StagePlaneOwner* owner);
    ~StagePlaneTextureSet() override;

    // ---- StagePlane
    uint32_t flags() const override { return 0; }
    void notify() override { ++notifications; }

    // A frame of width × height written into a free slot, which becomes
    // current; the slot current before is free again. False (the current
    // slot kept) when no slot is free or no texture of that size can be
    // had.
    bool takeFrame(const VideoPlaneSet& frame, int32_t frameWidth, int32_t frameHeight);
    // The slot holding texture becomes current and the plane takes its
    // size; false when no slot holds it.
    bool makeCurrent(const GLPlaneTexture* texture);
    // Every slot holding texture is emptied (the texture destroyed).
    void clearTexture(const GLPlaneTexture* texture);
    GLPlaneTexture* textureAt(int32_t slot) const;
    GLPlaneTexture* currentTexture() const { return textureAt(current); }
    GLOverlayBuffer& overlay() { return overlay_; }
    // Textures made and remade so far.
    int32_t texturesMade() const { return texturesMade_; }

    // ---- GLPlaneTextureSet: the current slot's texture.
    int32_t programType() const override { return kLumaChroma; }
    void samplingScale(float& u, float& v) const override;
    bool bind(int32_t unit, int32_t mode) override;
    void unbind(int32_t unit) override;

protected:
    uintptr_t createBuffer(int32_t slot, int32_t w, int32_t h) override;
    void destroyBuffer(int32_t slot, uintptr_t handle) override;
    // Kept at the same size, resized when it can be, else made anew.
    uintptr_t resetBuffer(int32_t slot, int32_t w, int32_t h) override;

private:
    // The blit type of a luma plane with an interleaved chroma plane.
    static constexpr int32_t kLumaChroma = 8;
    GLSurfaceHost* host_;
    GLOverlayBuffer overlay_;
    int32_t texturesMade_ = 0;
};

} // namespace player
