// Mapping points between a display node's space, the stage and the view
// (CoreCoordinates.cpp), points in twips. The part holds no state of its
// own: it walks the nodes' matrices with the player's matrix precision.
#pragma once

#include "player/core/PlayerPart.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SPOINT.h"

namespace player {

class SObject;

class PlayerCoordinates final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // From node's space to the stage (toView 1: on through the list's view
    // matrix, to twips of the view's pixels). A 3D node on the way projects
    // the point through its perspective.
    void localToGlobalPoint(SObject* node, SPOINT& point, int toView);
    // From the stage (viaStage 1: from twips of the view's pixels, taken
    // back through the view matrix first) into node's space; a 3D node on
    // the way carries the point onto its plane along the eye ray. A point
    // stays when the node's matrices are singular or no plane is met.
    void globalToLocalPoint(SObject* node, SPOINT& point, int viaStage);
    void globalToLocalPointFloat(SObject* node, FPOINT& point, int viaStage);
    // The node's matrix followed by its ancestors' up to its display list's
    // stage node.
    MATRIX nodeToStageMatrix(SObject* node) const;
    // The same walk stopped below the first 3D node of a display list: m
    // maps node's space into that node's, which is answered (null when the
    // walk met none and m reaches the stage).
    SObject* nodeToPlaneMatrix(SObject* node, MATRIX& m) const;
};

// The coordinate mapping of player, for code that needs nothing else of it.
PlayerCoordinates& coordinatesOf(CorePlayer& player);

} // namespace player
