// Morph shapes as meshes: the path of a morph shape recorded once as a
// compact command list holding the start and end coordinates of every point,
// replayed into the mesh builder at the ratio a draw asks for. The mesh is
// kept until a draw asks for another ratio; the morph styles live with the
// recording and are lent to each mesh built from it.
#pragma once

#include <cstdint>

#include "player/render/gl/mesh/MeshArray.h"
#include "player/render/gl/mesh/MeshCache.h"
#include "player/render/gl/mesh/MeshChainGroup.h"
#include "player/render/soft/vector/GraphicsCommandList.h"

namespace player {

class MeshCompositing;
class MeshProjection;
class ShapeMesh;
class ShapeMeshBuilder;
struct GPUFill;
struct GPULineStyle;
struct GpuRenderState;

class MorphMesh {
public:
    // The recorded commands; each is one byte, then its operand bytes.
    enum Command : uint8_t {
        kMove = 0,      // start x, y, end x, y
        kLine = 1,      // start x, y, end x, y
        kCurve = 2,     // start control, start point, end control, end point
        kFill0 = 3,     // one index byte
        kFill1 = 4,     // one index byte
        kLineStyle = 5, // one index byte
        kWideFill0 = 6, // four index bytes, low first
        kWideFill1 = 7,
        kWideLineStyle = 8,
    };

    MorphMesh(ShapeMeshBuilder* target, int32_t fillCount, int32_t lineCount);
    // Releases the built mesh, then deletes every morph style.
    virtual ~MorphMesh();
    MorphMesh(const MorphMesh&) = delete;
    MorphMesh& operator=(const MorphMesh&) = delete;

    // Draws the mesh for ratio (built when the ratio changed); 0 when there
    // is none.
    virtual int32_t draw(MeshCompositing* context, const GpuRenderState& state,
                         const MeshProjection* projection, float ratio);
    uint32_t fillStyleCount() const { return fills_.length; }
    uint32_t lineStyleCount() const { return lines_.length; }
    // Stores the style at index (from 1); the recording owns it from then on.
    // An index outside the table is refused (false) and the object stays
    // the caller's.
    bool setFillStyle(uint32_t index, GPUFill* fill);
    bool setLineStyle(uint32_t index, GPULineStyle* line);
    // Bytes the mesh cache charges.
    uint32_t memorySize() const;

    // The mesh for ratio, replayed when none was built for exactly it;
    // whether there is one.
    bool ensureMesh(float ratio);
    ShapeMesh* mesh() const { return mesh_; }
    // How many meshes were replayed (a statistic).
    int32_t builds() const { return builds_; }

    // Recording.
    void appendCommand(uint8_t code);
    void appendIndex(uint8_t narrowCode, uint8_t wideCode, uint32_t index);
    void appendCoordinates(const int32_t* values, uint32_t count);
    const MeshArray<uint8_t>& commands() const { return commands_; }
    const MeshArray<int32_t>& coordinates() const { return coordinates_; }

    // The coordinate between s and e at ratio: s + trunc(ratio × (e − s)).
    static int32_t interpolate(int32_t s, int32_t e, float ratio);

    MorphMesh* next = nullptr;

private:
    void releaseMesh();
    void replay(float ratio);
    void attachStyles(float ratio);

    MeshArray<int32_t> coordinates_;
    MeshArray<uint8_t> commands_;
    ShapeMesh* mesh_ = nullptr;
    float ratio_ = 0;
    ShapeMeshBuilder* target_;
    MeshArray<GPUFill*> fills_;
    MeshArray<GPULineStyle*> lines_;
    int32_t builds_ = 0;
};

// Records a morph shape's path, start and end in lockstep, into a MorphMesh
// for the builder it targets.
class MorphMeshRecorder {
public:
    explicit MorphMeshRecorder(ShapeMeshBuilder* builder) : builder_(builder) {}
    // Deletes a recording not ended.
    virtual ~MorphMeshRecorder();
    MorphMeshRecorder(const MorphMeshRecorder&) = delete;
    MorphMeshRecorder& operator=(const MorphMeshRecorder&) = delete;

    virtual void setWideSplit(bool on);
    virtual void begin(int32_t fillCount, int32_t lineCount);
    // The recording, which the caller owns (null without a begin).
    virtual MorphMesh* end();
    virtual void setFill0(uint32_t index);
    virtual void setFill1(uint32_t index);
    virtual void setLine(uint32_t index);
    virtual void moveTo(int32_t startX, int32_t startY, int32_t endX, int32_t endY);
    virtual void lineTo(int32_t startX, int32_t startY, int32_t endX, int32_t endY);
    // Each curve: control x, control y, point x, point y.
    virtual void curveTo(const int32_t start[4], const int32_t end[4]);

private:
    ShapeMeshBuilder* builder_;
    MorphMesh* mesh_ = nullptr;
};

// The meshes of one morph-shape character (at most one), kept as one entry
// of a compositing context's mesh cache; the group owns them.
class MorphMeshGroup : public MeshChainGroup<MorphMesh> {
public:
    MorphMeshGroup() = default;
    ~MorphMeshGroup() override;

    // Draws every mesh at ratio, then marks the group used; the last result
    // other than 1, else 1.
    int32_t draw(MeshCompositing* context, const GpuRenderState& state, const MeshProjection* projection,
                 float ratio);
};

} // namespace player
