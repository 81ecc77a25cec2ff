#include "player/render/gl/mesh/ShapeMeshBuilder.h"

#include <algorithm>

#include "player/render/gl/mesh/ShapeMesh.h"

namespace player {

namespace {

// Style counts and line indices of a shape stay within 16 bits.
constexpr int32_t kMaxStyles = 0xFFFF;

} // namespace

ShapeMeshBuilder::~ShapeMeshBuilder() {
    delete mesh_;
}

ShapeMeshBuilder::Point ShapeMeshBuilder::held(int32_t x, int32_t y) {
    return {std::clamp(x, -kCoordinateLimit, kCoordinateLimit),
            std::clamp(y, -kCoordinateLimit, kCoordinateLimit)};
}

void ShapeMeshBuilder::begin(int32_t fillCount, int32_t lineCount) {
    delete mesh_;
    fillCount = std::clamp(fillCount, 0, kMaxStyles);
    lineCount = std::clamp(lineCount, 0, kMaxStyles);
    mesh_ = new ShapeMesh;
    fill0_ = fill1_ = line_ = 0;
    region0_ = region1_ = nullptr;
    stroke_ = nullptr;
    pen_ = pendingStart_ = pendingControl_ = firstDirection_ = subPathStart_ = Point{};
    pendingLine_ = false;
    nothingPending_ = true;
    nextEdgeFlags_ = MeshEdge::kStartCap;
    subPathStrokeEdges_ = 0;
    mesh_->fillStyles.pushZeros(uint32_t(fillCount) + 1);
    mesh_->regions.reserveMore(uint32_t(fillCount));
    mesh_->lineStyles.pushZeros(uint32_t(lineCount) + 1);
    mesh_->strokes.pushZeros(uint32_t(lineCount) + 1);
    if (clientArrays_) mesh_->useClientArrays();
}

ShapeMesh* ShapeMeshBuilder::end() {
    if (!mesh_) return nullptr;
    endSubPath();
    for (MeshFillRegion* region : mesh_->regions) {
        // A mesh that can never be drawn (past the edges its indices name)
        // needs no trapezoids.
        if (!mesh_->drawable()) {
            region->edgeIndices.release();
            continue;
        }
        if (!sweepScratch_) sweepScratch_ = makeSweepScratch();
        region->sweep(*sweepScratch_);
    }
    for (const MeshFillRegion* region : mesh_->regions)
        if (region->drawnByStencil()) {
            mesh_->markFanOnlyEdges();
            break;
        }
    if (sweepScratch_) trimSweepScratch(*sweepScratch_);
    mesh_->tolerance = -1;
    mesh_->compact();
    ShapeMesh* done = mesh_;
    mesh_ = nullptr;
    region0_ = region1_ = nullptr;
    stroke_ = nullptr;
    return done;
}

void ShapeMeshBuilder::selectFill(int32_t index, bool evenOdd, int32_t* current, MeshFillRegion** region) {
    if (!mesh_) return;
    if (singleFill_ && index != 0) {
        index = 1;
        if (overrideOn_) evenOdd = overrideEvenOdd_;
    }
    endSubPath();
    subPathStart_ = pen_;
    if (index == *current) return;
    *current = index;
    *region = nullptr;
    if (index == 0) return;
    for (MeshFillRegion* r : mesh_->regions)
        if (r->fillIndex == index) {
            *region = r;
            return;
        }
    *region = new MeshFillRegion(mesh_, index, evenOdd);
    mesh_->regions.push(*region);
}

void ShapeMeshBuilder::setFill0(int32_t index, bool evenOdd) {
    selectFill(index, evenOdd, &fill0_, &region0_);
}

void ShapeMeshBuilder::setFill1(int32_t index, bool evenOdd) {
    selectFill(index, evenOdd, &fill1_, &region1_);
}

void ShapeMeshBuilder::setLine(int32_t index) {
    if (!mesh_ || (singleFill_ && index != 0)) return;
    endSubPath();
    subPathStart_ = pen_;
    line_ = index;
    stroke_ = nullptr;
    if (index <= 0 || index > kMaxStyles) return;
    MeshArray<MeshStroke*>& table = mesh_->strokes;
    if (uint32_t(index) >= table.length) table.pushZeros(uint32_t(index) + 1 - table.length);
    if (!table[uint32_t(index)]) table[uint32_t(index)] = new MeshStroke(mesh_, index);
    stroke_ = table[uint32_t(index)];
    markSubPathStart();
}

void ShapeMeshBuilder::moveTo(int32_t x, int32_t y) {
    if (!mesh_) return;
    endSubPath();
    pen_ = subPathStart_ = held(x, y);
    nextEdgeFlags_ = MeshEdge::kStartCap;
    nothingPending_ = true;
}

void ShapeMeshBuilder::lineTo(int32_t x, int32_t y) {
    if (!mesh_) return;
    const Point to = held(x, y);
    if (to == pen_) return;
    segmentTo(pen_, to, true);
}

void ShapeMeshBuilder::curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
    if (!mesh_) return;
    const Point control = held(cx, cy), to = held(x, y);
    if (control == pen_ || control == to) {
        lineTo(to.x, to.y);
        return;
    }
    segmentTo(control, to, false);
}

void ShapeMeshBuilder::segmentTo(Point control, Point to, bool line) {
    const Point direction = line ? to : control;
    if (!nothingPending_) {
        emitPending(nextEdgeFlags_);
        nextEdgeFlags_ = 0;
        if (stroke_)
            stroke_->joins.push(
                {pendingControl_.x, pendingControl_.y, pen_.x, pen_.y, direction.x, direction.y});
    } else {
        firstDirection_ = direction;
    }
    pendingStart_ = pen_;
    pendingControl_ = line ? pen_ : control;
    pendingLine_ = line;
    nothingPending_ = false;
    pen_ = to;
}

void ShapeMeshBuilder::endSubPath() {
    if (nothingPending_) return;
    uint16_t flags = nextEdgeFlags_;
    if (stroke_) {
        if (pen_ == subPathStart_) {
            // Closed: no caps, and a join back to the first segment.
            flags &= uint16_t(~(MeshEdge::kStartCap | MeshEdge::kEndCap));
            MeshArray<uint32_t>& list = stroke_->edgeIndices;
            for (uint32_t i = list.length; i > subPathStrokeEdges_; --i) {
                MeshEdge& e = mesh_->edges[list[i - 1]];
                if (e.flags & MeshEdge::kStartCap) {
                    e.flags &= uint16_t(~MeshEdge::kStartCap);
                    break;
                }
            }
            stroke_->joins.push(
                {pendingControl_.x, pendingControl_.y, pen_.x, pen_.y, firstDirection_.x, firstDirection_.y});
        } else {
            flags |= MeshEdge::kEndCap;
        }
    }
    emitPending(flags);
    nextEdgeFlags_ = MeshEdge::kStartCap;
    nothingPending_ = true;
    markSubPathStart();
}

void ShapeMeshBuilder::markSubPathStart() {
    // The search for a closed sub-path's start cap stays inside the sub-path.
    subPathStrokeEdges_ = stroke_ ? stroke_->edgeIndices.length : 0;
}

void ShapeMeshBuilder::emitPending(uint16_t flags) {
    // Caps belong to strokes.
    if (!stroke_) flags &= uint16_t(~(MeshEdge::kStartCap | MeshEdge::kEndCap));
    MeshEdge e;
    e.x0 = pendingStart_.x, e.y0 = pendingStart_.y;
    e.x1 = pen_.x, e.y1 = pen_.y;
    e.cx = pendingControl_.x, e.cy = pendingControl_.y;
    e.flags = uint16_t(flags | (pendingLine_ ? MeshEdge::kStraight : 0));
    mesh_->addEdge(e, region0_, region1_, stroke_, wideSplit_);
}

} // namespace player
