// The driver resources of a 3D context: textures, buffers and programs.
// Each is counted (script objects and draw-state slots hold references),
// registered with its context while both live, and may be in use by the
// driver after its last reference goes (then it waits in the context's
// deferred releases).
#pragma once

#include <cstdint>

#include "player/3d/UploadRangeSet.h"
#include "player/3d/shader/ShaderErrorReporter.h"
#include "player/3d/shader/VgslFormat.h"

namespace qvmplus {
class Toplevel;
}

namespace player {

class Context3DCore;

enum Resource3DType : uint32_t {
    kResourceNone = 0,
    kResourceTexture = 1,
    kResourceCubeTexture = 2,
    kResourceProgram = 4,
    kResourceIndexBuffer = 5,
    kResourceVertexBuffer = 6,
    kResourceRectangleTexture = 7,
};

class Resource3D {
public:
    explicit Resource3D(Context3DCore* context);
    virtual ~Resource3D();
    Resource3D(const Resource3D&) = delete;
    Resource3D& operator=(const Resource3D&) = delete;

    virtual void detachContext() { context_ = nullptr; }
    virtual uint32_t resourceType() const { return kResourceNone; }
    virtual bool isValid() const = 0;

    void addRef() { refCount_++; }
    // Drops a reference; the last one deletes the resource, or defers that
    // while the driver still uses it.
    void release();
    void touch();
    void beginUse() { pendingUses_++; }
    void endUse() { pendingUses_--; }

    Context3DCore* context() const { return context_; }
    uint32_t stamp() const { return stamp_; }
    int32_t refCount() const { return refCount_; }
    int32_t pendingUses() const { return pendingUses_; }

private:
    uint32_t stamp_ = 0;
    int32_t refCount_ = 1;
    Context3DCore* context_;
    int32_t pendingUses_ = 0;
};

class TextureResource3D : public Resource3D {
public:
    TextureResource3D(Context3DCore* context, uint32_t type, uint32_t width, uint32_t height, uint32_t format,
                      uint32_t optimizeForRenderToTexture, uint32_t streamingLevels);

    uint32_t resourceType() const override { return type_; }
    bool isValid() const override;
    virtual void beginUpload() {}
    virtual void endUpload() {}
    // Complete when every level (or, with baseLevelOnly, level 0) of every
    // face has been uploaded.
    virtual bool isComplete(bool baseLevelOnly) const;
    virtual void markAllLevelsUploaded(int32_t face);
    // Whether the texture can be drawn into, its storage made first.
    virtual bool canRenderTo() { return false; }
    // Stores pixels (rowBytes apart, of format, width x height, last row
    // first when inverted) as level uploadLevel of face uploadFace.
    virtual bool upload(const uint8_t* pixels, uint32_t rowBytes, uint32_t format, uint32_t width,
                        uint32_t height, bool inverted) {
        (void)pixels, (void)rowBytes, (void)format, (void)width, (void)height, (void)inverted;
        return false;
    }
    // The compressed-format bits the texture's data takes on the device.
    virtual void setGpuFormat(uint32_t mask) { gpuFormat = mask; }
    // Within the device's sizes.
    virtual bool isValidSize() const;
    // Whether the device's storage for the texture exists (made by the
    // first upload or render), fixing the family of its compressed data.
    virtual bool hasStorage() const { return false; }

    // Level i of face (0 for 2D and rectangle textures) uploaded.
    void markLevelUploaded(int32_t face, uint32_t level);
    uint32_t missingLevels(int32_t face) const { return missing_[face < 0 || face > 5 ? 0 : face]; }
    int32_t lowestUsableLevel() const { return lowestUsableLevel_; }
    uint32_t format() const { return format_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t streamingLevels() const { return streamingLevels_; }
    uint32_t accountedBytes = 0;
    uint32_t requestedFormat = 0;
    uint32_t gpuFormat = 0;
    uint32_t uploadLevel = 0;
    int32_t uploadFace = 0;

protected:
    void setFormat(uint32_t format) { format_ = format; }

private:
    void updateLowestUsableLevel();
    int faces() const { return type_ == kResourceCubeTexture ? 6 : 1; }

    uint32_t type_;
    uint32_t optimizeForRenderToTexture_;
    uint32_t format_;
    uint32_t streamingLevels_;
    int32_t lowestUsableLevel_ = 0;
    uint32_t width_;
    uint32_t height_;
    uint32_t missing_[6] = {};
    uint32_t missingUnion_ = 0;
};

class IndexBufferResource3D : public Resource3D {
public:
    IndexBufferResource3D(Context3DCore* context, uint32_t numIndices);
    uint32_t resourceType() const override { return kResourceIndexBuffer; }
    bool isValid() const override { return numIndices_ != 0; }
    // Uploads count indices at startOffset (with nothing to copy into:
    // the drivers keep their own copies); false for a range past the end.
    virtual bool uploadShorts(const uint16_t* source, uint32_t startOffset, uint32_t count);
    virtual bool uploadInts(const uint32_t* source, uint32_t startOffset, uint32_t count);

    uint32_t numIndices() const { return numIndices_; }
    uint16_t minIndex = 0xFFFF;
    uint16_t maxIndex = 0;
    UploadRangeSet missing;
    // The bytes were reserved in the context's accounting.
    bool accounted = false;

private:
    uint32_t numIndices_;
};

class VertexBufferResource3D : public Resource3D {
public:
    VertexBufferResource3D(Context3DCore* context, uint32_t numVertices, uint32_t data32PerVertex);
    uint32_t resourceType() const override { return kResourceVertexBuffer; }
    bool isValid() const override { return numVertices_ != 0 && data32PerVertex_ != 0; }
    virtual bool uploadVertices(uint32_t startVertex, uint32_t count) {
        return missing.markUploaded(startVertex, count);
    }
    // count vertices at startVertex, each data32PerVertex words read every
    // stride bytes; false for a bad range or stride.
    virtual bool uploadBytes(const uint8_t* source, uint32_t stride, uint32_t startVertex, uint32_t count);
    // The same from 64-bit floats, each stored as a 32-bit float.
    virtual bool uploadDoubles(const double* source, uint32_t startVertex, uint32_t count);

    uint32_t numVertices() const { return numVertices_; }
    uint32_t data32PerVertex() const { return data32PerVertex_; }
    UploadRangeSet missing;
    bool accounted = false;

private:
    uint32_t numVertices_;
    uint32_t data32PerVertex_;
};

class ProgramResource3D : public Resource3D {
public:
    explicit ProgramResource3D(Context3DCore* context) : Resource3D(context) {}
    uint32_t resourceType() const override { return kResourceProgram; }
    bool isValid() const override { return uploaded_; }
    // Validates, analyses and links the pair (fragment first), then lets
    // the driver build it; the first fault is recorded in reporter.
    virtual bool upload(const uint8_t* vertex, uint32_t vertexLength, const uint8_t* fragment,
                        uint32_t fragmentLength, qvmplus::Toplevel* toplevel,
                        vgsl::ShaderErrorReporter& reporter);
    void raiseUploadError(vgsl::ShaderErrorReporter& reporter) { reporter.raise(); }

    bool accounted = false;
    ShaderUsageInfo fragmentUsage;
    ShaderUsageInfo vertexUsage;

protected:
    // The driver's build of a checked pair; true in the base.
    virtual bool build(const uint8_t*, uint32_t, const uint8_t*, uint32_t, vgsl::ShaderErrorReporter&) {
        return true;
    }

private:
    bool uploaded_ = false;
};

// Widens the index buffer's range by the uploaded indices and copies them
// to destination when one is given; false when count passes numIndices.
// An upload of the whole buffer starts the range afresh.
bool trackIndexRange16(IndexBufferResource3D& buffer, const uint16_t* source, uint32_t count,
                       uint16_t* destination);
bool trackIndexRange32(IndexBufferResource3D& buffer, const uint32_t* source, uint32_t count,
                       uint16_t* destination);

} // namespace player
