// The bounds of a display node in the stage's space (in twips, or in the
// view's pixels), over what the display list answers about its nodes: their
// matrices, the ancestors that draw into their own surfaces, the 3D
// containers with their projections, and the view's matrix and unit.
#pragma once

#include <cstdint>

#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"

namespace player {

class LegacyPlayer;
class SObject;

class LegacyBoundsNodes {
public:
    virtual ~LegacyBoundsNodes() = default;

    // The player's bounds version setting (below 8: the walk up the parents).
    virtual int32_t boundsVersion() = 0;
    // Null above the display list's root.
    virtual SObject* parentNode(SObject* node) = 0;
    virtual MATRIX nodeMatrix(SObject* node) = 0;
    // The node's bounds through a matrix (its own matrix included in it).
    virtual SRECT boundsThrough(SObject* node, const MATRIX& matrix) = 0;
    // The node's bounds in stage space.
    virtual SRECT stageBounds(SObject* node) = 0;
    // Whether the node draws into its own surface, with that surface's unit.
    virtual bool ownSurface(SObject* node, double& unit) {
        (void)node;
        (void)unit;
        return false;
    }
    // The bounds of node inside the surface an ancestor draws into.
    virtual SRECT boundsInSurface(SObject* node, SObject* surfaceOwner) {
        (void)surfaceOwner;
        return stageBounds(node);
    }
    // A 3D container's projection; false for other nodes.
    virtual bool projection(SObject* node, MATRIX& out) {
        (void)node;
        (void)out;
        return false;
    }
    // The view matrix of the node's display list; false without a list.
    virtual bool viewMatrix(SObject* node, MATRIX& out) = 0;
    // Twips per view unit (20 for pixels).
    virtual double viewUnit() { return 20; }
};

// The node's bounds: scaled gives twips through the view matrix (times 20
// over the unit), otherwise view units; an empty rectangle stays empty.
void getGlobalBounds(LegacyPlayer& player, LegacyBoundsNodes& nodes, SObject* node, SRECT* out, bool scaled);

} // namespace player
