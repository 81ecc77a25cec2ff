// A display node as the graphics readback sees it: its visibility flag, the
// readback mode of its display list (or player), the edge building of its
// drawing, its children with their matrices and colour transforms, and its
// security context. The display list's nodes implement it.
#pragma once

#include <cstdint>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"

namespace player {

class RColor;
class SecurityContext;
struct REdge;

class ReadbackNode {
public:
    // The state flag of a visible node; nodes without it are not read.
    static constexpr uint32_t kVisibleFlag = 0x10;

    virtual uint32_t stateFlags() const = 0;
    // Sets or clears readback mode on the node's display list, or without
    // one on its player: edges keep their drawn orientation, strokes stay
    // centre lines tagged with their width, and the node keeps its edge and
    // fill lists until the mode is cleared.
    virtual void setReadbackMode(bool on) = 0;
    // Drops the node's cached per-kind content.
    virtual void freeContent() = 0;
    // Builds the node's fill list and edge list under matrix (local twips to
    // the readback's twips) and transform.
    virtual void buildEdges(const MATRIX& matrix, const ColorTransform& transform) = 0;
    // The lists the last buildEdges made; null when none. Fills are linked
    // through RColor::next, the last-added edge first.
    virtual REdge* edgeList() const = 0;
    virtual RColor* fillList() const = 0;

    virtual int32_t childCount() const = 0;
    virtual ReadbackNode* childAt(int32_t index) const = 0;
    // The node's matrix and colour transform in its parent.
    virtual MATRIX matrix() const = 0;
    virtual ColorTransform colorTransform() const = 0;
    virtual SecurityContext* securityContext() const = 0;

protected:
    virtual ~ReadbackNode() = default;
};

} // namespace player
