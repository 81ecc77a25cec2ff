#include "api/display/DisplayNodeOwner.h"

#include "api/display/DisplayObject.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/SurfaceProjection.h"

namespace qvmplus {

player::SObject* DisplayNodeOwner::node() const {
    return object_ ? object_->node() : nullptr;
}

bool DisplayNodeOwner::has3DRecord() {
    player::SObject* n = node();
    return n && n->is3D();
}

player::Matrix3D* DisplayNodeOwner::coreMatrix() {
    player::SObject* n = node();
    player::SurfaceProjection* projection = n ? n->surfaceProjection() : nullptr;
    return projection ? &projection->localMatrix : nullptr;
}

void DisplayNodeOwner::coreMatrixChanged() {
    player::SObject* n = node();
    if (!n) return;
    if (player::SurfaceProjection* projection = n->surfaceProjection()) {
        projection->dirty = true;
        projection->decompositionValid = false;
        n->auxRead()->surfaceState->needsFullRedraw = 1;
    }
    n->invalidate(player::kNodeChanged);
}

player::PerspectiveRecord* DisplayNodeOwner::projectionRecord() {
    player::SObject* n = node();
    return n ? n->projectionRecord() : nullptr;
}

bool DisplayNodeOwner::viewAreaOf(const player::SObject* n, int32_t& widthTwips, int32_t& heightTwips) {
    player::DisplayList* list = n ? n->displayList() : nullptr;
    if (!list || list->stageWidth <= 0 || list->stageHeight <= 0) return false;
    widthTwips = list->stageWidth * 20;
    heightTwips = list->stageHeight * 20;
    return true;
}

player::MATRIX DisplayNodeOwner::viewMatrixOf(const player::SObject* n) {
    player::DisplayList* list = n ? n->displayList() : nullptr;
    if (!list) return player::MATRIX::identity();
    // The view maps stage twips to device samples: its linear part × 20
    // over the sample factor is the view's own scale.
    player::MATRIX view = list->rootState.matrix;
    const double toPixels = 20.0 / n->sampleFactor();
    view.set(view.getA() * toPixels, view.getB() * toPixels, view.getC() * toPixels, view.getD() * toPixels,
             view.tx, view.ty);
    return view;
}

void DisplayNodeOwner::refreshRecord(const player::SObject* n, player::PerspectiveRecord& record) {
    if (n) n->refreshProjection(record);
}

bool DisplayNodeOwner::viewArea(int32_t& widthTwips, int32_t& heightTwips) {
    return viewAreaOf(node(), widthTwips, heightTwips);
}

float DisplayNodeOwner::sampleFactor() {
    player::SObject* n = node();
    return n ? float(n->sampleFactor()) : player::PerspectiveRecord::kDefaultScale;
}

player::MATRIX DisplayNodeOwner::viewMatrix() {
    return viewMatrixOf(node());
}

void DisplayNodeOwner::invalidate() {
    if (player::SObject* n = node()) n->invalidate(player::kNodeChanged);
}

} // namespace qvmplus
