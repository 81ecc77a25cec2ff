// Records the render and hit-test walks share with the rasterizer: the blend
// stack (the rasterizer's layer record) and its level transforms, the band
// scratch arena, the draw state, the owner tag of cached surfaces, the
// surface features, and straight edges without a stroker.
#pragma once

#include <cstdint>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"
#include "player/render/soft/raster/BlockAllocator.h"
#include "player/render/soft/raster/LayerRecord.h"

namespace player {

class BitmapSurface;
class EdgeBuilder;
class RColor;
class RasterContext;
class RenderStateRecord;
class SObject;
struct REdge;

using BlendStack = LayerRecord;
using LayerTransform = LevelTransform;
using ChunkArena = TempAlloc;

// Entry i gets an identity transform: from the band arena of a band
// context, else from the heap. False when no memory is left.
bool makeBlendEntry(BlendStack& stack, int32_t i, RasterContext* raster);
// Entry i takes a copy of source's colour transform, or loses its own.
bool setBlendEntryTransform(BlendStack& stack, int32_t i, const LayerTransform* source,
                            RasterContext* raster);
// Frees entry i's heap transform (arena ones go with the band).
void freeBlendEntry(BlendStack& stack, int32_t i, RasterContext* raster);
// Frees the transforms and clears the shaders below the depth.
void releaseBlendStack(BlendStack& stack, RasterContext* raster);

struct DrawState {
    MATRIX matrix;
    ColorTransform colorTransform;
    BlendStack blendStack;
    // On the GPU, the blend groups open around the node (each a layer its
    // draws go into): "alpha" and "erase" act only inside one.
    uint8_t gpuGroups = 0;

    // The node's matrix and colour transform applied before the state's.
    void concatNode(const MATRIX& nodeMatrix, const ColorTransform* nodeTransform);
    // out: the node's followed by the parent's, with an empty blend stack.
    static void combineForHitTest(DrawState& out, const MATRIX& parentMatrix,
                                  const ColorTransform* parentTransform, const MATRIX& nodeMatrix,
                                  const ColorTransform* nodeTransform);

    // destination takes source's matrix, colour transform and blend levels
    // (their transforms stay the source's) for raster.
    static void copy(DrawState& destination, const DrawState& source, RasterContext* raster = nullptr);
};

struct SurfaceFeatures {
    uint32_t featureFlags = 0;
    SRECT scrollRect{0, 0, 0, 0};
    int32_t backgroundColor = -1;

    void clear() { *this = SurfaceFeatures{}; }
};

// The player's list of cached surfaces, purged by age.
class SurfaceMemoryList {
public:
    virtual ~SurfaceMemoryList() = default;
    virtual void touch(class SurfaceOwnerTag* tag) = 0;
    virtual void unlink(class SurfaceOwnerTag* tag) = 0;
    // Releases a purged surface.
    virtual void releaseSurface(BitmapSurface* surface) = 0;
    // Marks the display list's GPU vectors for rebuilding.
    virtual void setGpuVectorsPending(RenderStateRecord* owner) = 0;
};

// A cached surface's entry in the surface memory list.
class SurfaceOwnerTag {
public:
    static constexpr int32_t kContentSurface = 12;
    static constexpr int32_t kFilterSurface = 5;
    // The off-screen surface a text field or text line draws its device
    // text into.
    static constexpr int32_t kTextSurface = 13;

    SurfaceOwnerTag(SurfaceMemoryList* list, RenderStateRecord* owner, BitmapSurface* surface,
                    int32_t purpose, int32_t ownerValue);
    virtual ~SurfaceOwnerTag();
    SurfaceOwnerTag(const SurfaceOwnerTag&) = delete;
    SurfaceOwnerTag& operator=(const SurfaceOwnerTag&) = delete;

    int32_t purpose() const { return purpose_; }
    virtual int64_t byteSize() const;
    bool canPurge() const;
    virtual void purge();
    void touch();
    // Between frames no paint reads a cached surface: the lock the last
    // composite kept on it goes (the next composite locks it again), so
    // that its age decides whether the list purges it.
    void releaseIdleLock();
    // The list goes before the surface (the player's teardown): the tag
    // asks it nothing from now on.
    void forgetList() { list_ = nullptr; }

    int32_t stamp = 0;
    SurfaceOwnerTag* prev = nullptr;
    SurfaceOwnerTag* next = nullptr;

private:
    SurfaceMemoryList* list_;
    int32_t purpose_;
    RenderStateRecord* owner_;
    BitmapSurface* surface_;
    int32_t ownerValue_;
    int64_t size_ = 0;
};

// A straight edge from p to q: through the builder when given, else one
// rasterizer edge on the list (none for a horizontal segment or without
// memory).
void addLineEdge(SPOINT p, SPOINT q, RColor* fill, uint8_t rule, REdge** listHead, EdgeBuilder* builder);
// One straight edge from p to q in front of *listHead, oriented downward,
// filled by fill on one side under the winding rule (2); a horizontal one,
// or a failed allocation, adds nothing.
inline void addStraightEdge(SPOINT p, SPOINT q, RColor* fill, REdge** listHead) {
    addLineEdge(p, q, fill, 2, listHead, nullptr);
}

// Whether a 3D node stands anywhere below node.
bool holds3DBelow(const SObject& node);

// Whether m and n scale, turn and skew alike (their translations aside).
bool sameLinearPart(const MATRIX& m, const MATRIX& n);

// In a draw into a bitmap, the node's surface is not used: the drawn node,
// and a cached 2D node (no filters, no scroll rectangle) holding 3D nodes,
// which the stage's surface shows through the stage's projection; it is
// drawn directly, its 3D nodes projected for the draw.
bool surfaceSetAsideInDraw(const SObject& node);

} // namespace player
