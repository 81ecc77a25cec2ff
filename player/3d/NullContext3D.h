// The context that stands in for a disposed or lost one: every command and
// upload is accepted and does nothing; drawing it into a bitmap fills the
// rows with a fixed noise pattern.
#pragma once

#include <string>

#include "player/3d/Context3DCore.h"

namespace player {

class SBitmapCore;

class NullContext3D : public Context3DCore {
public:
    NullContext3D(bool invalid, Context3DProfile profile) : Context3DCore(profile), invalid_(invalid) {}
    ~NullContext3D() override { tearDown(); }

    bool executeCommand() override { return true; }
    TextureResource3D* createTexture(uint32_t width, uint32_t height, uint32_t format, uint32_t optimize,
                                     uint32_t streamingLevels) override {
        return new TextureResource3D(this, kResourceTexture, width, height, format, optimize,
                                     streamingLevels);
    }
    TextureResource3D* createCubeTexture(uint32_t size, uint32_t format, uint32_t optimize,
                                         uint32_t streamingLevels) override {
        return new TextureResource3D(this, kResourceCubeTexture, size, size, format, optimize,
                                     streamingLevels);
    }
    TextureResource3D* createRectangleTexture(uint32_t, uint32_t, uint32_t, uint32_t) override {
        return nullptr;
    }
    ProgramResource3D* createProgram() override { return new ProgramResource3D(this); }
    IndexBufferResource3D* createIndexBuffer(uint32_t numIndices) override {
        return new IndexBufferResource3D(this, numIndices);
    }
    VertexBufferResource3D* createVertexBuffer(uint32_t numVertices, uint32_t data32PerVertex) override {
        return new VertexBufferResource3D(this, numVertices, data32PerVertex);
    }
    uint32_t renderModeCode() const override { return 23; }
    bool isContextLost() const override { return false; }
    uint32_t compressedFormats() const override { return 0; }
    std::string driverName() override { return invalid_ ? "Invalid" : "Empty"; }

    // An invalid context fills each row of a 32-bit surface, top to bottom,
    // with one value whose green byte is the next number of a generator
    // seeded with 0 (alpha 0); the generator is the context's own, so the C
    // library's sequence is left as it was. True without touching the
    // surface when not invalid; false without a surface.
    bool drawToBitmap(SBitmapCore* surface);

private:
    bool invalid_;
};

} // namespace player
