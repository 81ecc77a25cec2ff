// Mapping points between a display node's space and the stage, and the
// name of the rendering quality.
#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"

namespace player {

namespace {

// Content below this version maps nodes off any display list through the
// identity.
constexpr int32_t kDetachedMappingVersion = 9;

} // namespace

MATRIX CorePlayer::nodeToStageMatrix(SObject* node) const {
    MATRIX m = MATRIX::identity(usesFloatMatrices());
    if (!node) return m;
    DisplayList* list = node->displayList();
    if (!list && rootContentVersion() < kDetachedMappingVersion) return m;
    SObject* stageNode = list ? list->rootNode() : nullptr;
    // The node's matrix first, then each ancestor's, up to the stage node.
    for (SObject* n = node; n && n != stageNode; n = n->parent) {
        MATRIX own = n->matrix;
        MATRIX::concat(m, own, m);
    }
    return m;
}

void CorePlayer::localToGlobalPoint(SObject* node, SPOINT& point, int toView) {
    // The view matrix of a display list is the identity so far, so both
    // targets of toView map alike.
    (void)toView;
    const MATRIX m = nodeToStageMatrix(node);
    SPOINT out;
    m.transformPoint(point, out);
    point = out;
}

void CorePlayer::globalToLocalPoint(SObject* node, SPOINT& point, int viaStage) {
    (void)viaStage;
    const MATRIX m = nodeToStageMatrix(node);
    MATRIX inverse;
    if (!m.invert(inverse, usesFloatMatrices())) return;
    SPOINT out;
    inverse.transformPoint(point, out);
    point = out;
}

void CorePlayer::globalToLocalPointFloat(SObject* node, FPOINT& point, int viaStage) {
    (void)viaStage;
    FMATRIX m;
    nodeToStageMatrix(node).toFloat(m);
    FMATRIX inverse;
    if (!FMATRIX::invert(m, inverse)) return;
    const FPOINT in = point;
    point.x = inverse.a * in.x + inverse.c * in.y + inverse.tx;
    point.y = inverse.b * in.x + inverse.d * in.y + inverse.ty;
}

const char* CorePlayer::currentQualityName() const {
    return qualityName(qualityLevel(), bestQuality() || qualityBest());
}

} // namespace player
