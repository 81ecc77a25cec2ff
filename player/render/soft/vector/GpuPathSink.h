// The GPU renderer's path builder as the conversion of command lists drives
// it: groups of paths whose closed subpaths it tessellates into triangles
// and whose strokes it builds, each group ending in a tessellation result
// that takes the group's fill and line styles. Coordinates are integer twips
// in the node's local space. The GPU renderer implements it.
#pragma once

#include <cstdint>

namespace player {

struct GPUFill;
struct GPULineStyle;

// The tessellation of one group.
class GpuTessellation {
public:
    virtual bool isEmpty() const = 0;
    // Takes ownership of the style; index counts from 1, as in setFill and
    // setLineStyle.
    virtual void attachFill(int32_t index, GPUFill* fill) = 0;
    virtual void attachLineStyle(int32_t index, GPULineStyle* style) = 0;
    virtual void release() = 0;

protected:
    virtual ~GpuTessellation() = default;
};

class GpuPathSink {
public:
    virtual ~GpuPathSink() = default;
    virtual void beginGroup(int32_t first, int32_t second) = 0;
    // Ends the group; null counts as an empty result.
    virtual GpuTessellation* takeResult() = 0;
    // index from 1 into the group's fills, 0 for none.
    virtual void setFill(int32_t index, int32_t evenOdd) = 0;
    // index from 1 into the group's line styles, 0 for none.
    virtual void setLineStyle(int32_t index) = 0;
    virtual void moveTo(int32_t x, int32_t y) = 0;
    virtual void lineTo(int32_t x, int32_t y) = 0;
    virtual void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) = 0;
};

// A triangle mesh built by the renderer's mesh builder.
class GpuMesh {
public:
    virtual void release() = 0;

protected:
    virtual ~GpuMesh() = default;
};

} // namespace player
