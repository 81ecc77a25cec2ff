// The GL form of a 3D texture: 2D (with streaming levels: one GL texture
// per coarsest usable level, sampled while finer ones are missing), cube
// (halved while larger than the device takes) or rectangle. GL storage is
// made on first use, zero-filled so that nothing of earlier GPU memory is
// ever sampled.
#pragma once

#include <cstdint>

#include "player/3d/Resource3D.h"

namespace player {

class GLContext3D;

class GLTexture3D : public TextureResource3D {
public:
    GLTexture3D(GLContext3D* context, uint32_t type, uint32_t width, uint32_t height, uint32_t format,
                uint32_t optimizeForRenderToTexture, uint32_t streamingLevels);
    ~GLTexture3D() override;

    void detachContext() override;
    bool isValid() const override;
    bool hasStorage() const override { return main_ != 0; }
    bool isComplete(bool baseLevelOnly) const override;
    void markAllLevelsUploaded(int32_t face) override;
    bool canRenderTo() override;
    bool isValidSize() const override;
    bool upload(const uint8_t* pixels, uint32_t rowBytes, uint32_t format, uint32_t width, uint32_t height,
                bool inverted) override;
    void setGpuFormat(uint32_t mask) override;

    // A render copy for devices that cannot sample what they rendered.
    bool prepareRenderCopy(int32_t face);
    void copyFromFramebuffer(int32_t face);

    GLContext3D* glContext() const;
    uint32_t target() const { return target_; }
    uint32_t sampledName() const { return renderCopy_ ? renderCopy_ : sampled_; }
    uint32_t mainName() const { return main_; }
    uint32_t levelShift() const { return levelShift_; }
    // The GL internal format, format and type of the storage.
    uint32_t internalFormat() const { return internalFormat_; }
    uint32_t glFormat() const { return glFormat_; }
    bool compressed() const;
    // Compressed bytes of a level of width x height.
    uint32_t compressedLevelSize(uint32_t width, uint32_t height) const;

    // The sampler state last applied; valid while appliedValid.
    SamplerState applied;
    bool appliedValid = false;
    // Rendered into since its mipmaps were built (a cube: by face).
    uint32_t needsMipmaps = 0;

private:
    bool findGLFormat();
    void deleteNames();

    uint32_t target_;
    uint32_t sampled_ = 0, main_ = 0, renderCopy_ = 0;
    uint32_t internalFormat_ = 0, glFormat_ = 0, glType_ = 0;
    uint32_t streaming_[16] = {};
    uint32_t levelShift_ = 0;
    bool uploaded_ = false; // rectangle textures
};

} // namespace player
