// The conversion of a whole graphics command list into a GPU shape: records
// become path calls on the renderer's path sink, grouped so that one
// tessellation stays bounded, with the GPU fills and line styles of each
// group attached to its result; triangles with a bitmap fill and no stroke
// become meshes of the renderer's mesh builder. Done once per change of the
// list; the shape is cached in the list.
#pragma once

#include <cstdint>
#include <vector>

#include "player/geometry/SPOINT.h"
#include "player/render/soft/vector/GpuStyles.h"

namespace player {

class GpuMesh;
class GpuPathSink;
class GpuShape;
class GraphicsCommandList;
class GraphicsRecord;
class MeshBuilder;
struct GraphicsPathData;

class GraphicsGpu {
public:
    // The shape of list (never null; empty when nothing is drawn). Triangle
    // meshes are built with meshes; without one such triangles are left out.
    static GpuShape* buildShape(const GraphicsCommandList& list, GpuPathSink& sink, MeshBuilder* meshes);

    // The GPU fill of a fill record (opcodes 0, 1, 8, 9); null for others.
    static GPUFill* makeFill(const GraphicsRecord& record);
    // lineFill: the fill record that paints the line, or null for the line
    // style's own colour.
    static GPULineStyle* makeLineStyle(const GraphicsRecord& line, const GraphicsRecord* lineFill);
    // The quadratics of the cubic from start through the record's three
    // points, sent with curveTo.
    static void emitCubic(SPOINT start, const GraphicsRecord& cubic, GpuPathSink& sink);
    // A fill of group's bitmap, texture-mapped for one triangle: vertices
    // x, y in twips, values u t, v t, t.
    static GPUBitmapFill* triangleBitmapFill(const GPUBitmapFill& group, const float xy[6],
                                             const float uvt[9]);

private:
    GraphicsGpu(const GraphicsCommandList& list, GpuPathSink& sink, MeshBuilder* meshes);
    ~GraphicsGpu();

    void convert(const GraphicsRecord& record);
    void applyFill();
    void applyLineStyle();
    void flushGroup();
    void leavePathMode();
    void endFill();
    // Closes an open fill's subpath with a line back to its start.
    void closeSubpath();
    void startFill(const GraphicsRecord& record);
    void emitPath(const GraphicsRecord& record, int32_t fillIndex, int32_t evenOdd, int32_t lineIndex,
                  SPOINT& current);
    void emitTriangles(const GraphicsRecord& record, const GPUBitmapFill* bitmapFill);
    GpuMesh* buildTriangleMesh(const GraphicsRecord& record, const GPUBitmapFill& fill);
    int32_t appendFill(GPUFill* fill);

    const GraphicsCommandList& list_;
    const GraphicsPathData* store_;
    GpuPathSink& sink_;
    MeshBuilder* meshes_;
    GpuShape* shape_ = nullptr;
    std::vector<GPUFill*> fills_;
    std::vector<GPULineStyle*> lineStyles_;
    // Null when none is in force.
    uint32_t* fillRecord_ = nullptr;
    uint32_t* lineRecord_ = nullptr;
    uint32_t* lineFillRecord_ = nullptr;
    SPOINT start_{0, 0};
    SPOINT current_{0, 0};
    // 2 after a path or triangles record, 1 after a move, line or curve.
    int32_t pathMode_ = 0;
    uint8_t evenOdd_ = 1;
    uint8_t fillEnded_ = 0;
    int32_t subpathCount_ = 0;
};

} // namespace player
