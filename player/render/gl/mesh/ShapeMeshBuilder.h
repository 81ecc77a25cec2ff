// Turns a shape's path, command by command, into a ShapeMesh: edges
// registered with the fill regions on their two sides and the stroke of
// the current line, sub-paths ended with their caps or closing joins, and
// every region swept into trapezoid chains at the end.
#pragma once

#include <cstdint>

#include "player/render/gl/mesh/MeshFillRegion.h"

namespace player {

class MeshStroke;
class ShapeMesh;

class ShapeMeshBuilder {
public:
    // Coordinates are held to this magnitude, so that every difference,
    // direction and product of the sweep stays in range.
    static constexpr int32_t kCoordinateLimit = 1 << 29;

    ShapeMeshBuilder() = default;
    virtual ~ShapeMeshBuilder();
    ShapeMeshBuilder(const ShapeMeshBuilder&) = delete;
    ShapeMeshBuilder& operator=(const ShapeMeshBuilder&) = delete;

    virtual void begin(int32_t fillCount, int32_t lineCount);
    // The finished mesh, which the caller owns (null without a begin).
    virtual ShapeMesh* end();
    virtual void setFill0(int32_t index, bool evenOdd);
    virtual void setFill1(int32_t index, bool evenOdd);
    virtual void setLine(int32_t index);
    virtual void moveTo(int32_t x, int32_t y);
    virtual void lineTo(int32_t x, int32_t y);
    virtual void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y);
    virtual void setWideSplit(bool on) { wideSplit_ = on; }
    // Every non-zero fill is fill 1, and lines are ignored.
    virtual void setSingleFill(bool on) { singleFill_ = on; }
    virtual void setFillRuleOverride(bool on, bool evenOdd) {
        overrideOn_ = on;
        overrideEvenOdd_ = evenOdd;
    }
    virtual void setClientArrays(bool on) { clientArrays_ = on; }

private:
    struct Point {
        int32_t x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };

    void selectFill(int32_t index, bool evenOdd, int32_t* current, MeshFillRegion** region);
    void endSubPath();
    void markSubPathStart();
    void emitPending(uint16_t flags);
    void segmentTo(Point control, Point to, bool line);
    static Point held(int32_t x, int32_t y);

    ShapeMesh* mesh_ = nullptr;
    int32_t fill0_ = 0, fill1_ = 0, line_ = 0;
    MeshFillRegion* region0_ = nullptr;
    MeshFillRegion* region1_ = nullptr;
    MeshStroke* stroke_ = nullptr;
    Point pen_;
    Point pendingStart_, pendingControl_, firstDirection_, subPathStart_;
    bool pendingLine_ = false;
    bool nothingPending_ = true;
    bool singleFill_ = false;
    bool overrideOn_ = false;
    bool overrideEvenOdd_ = false;
    bool clientArrays_ = false;
    bool wideSplit_ = false;
    uint16_t nextEdgeFlags_ = 0x0008;
    // The stroke's edge count when the current sub-path's first edge went in.
    uint32_t subPathStrokeEdges_ = 0;
    // The sweeps' memory, kept from one mesh to the next.
    MeshSweepScratchPtr sweepScratch_;
};

} // namespace player
