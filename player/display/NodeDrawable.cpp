#include "player/display/NodeDrawable.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "gc/GC.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/PerspectiveProjection.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/SurfaceDrawingContext.h"
#include "player/display/SurfaceProjection.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {

namespace {
// The walk flag that recomputes a whole subtree.
constexpr uint32_t kRecomputeSubtree = 0x1;
} // namespace

NodeDrawable::NodeDrawable(SObject* node) : node_(node), rootSlot_(node) {
    root_.emplace(node->collector(), &rootSlot_, uint32_t(sizeof(rootSlot_)));
}

NodeDrawable::~NodeDrawable() = default;

int32_t NodeDrawable::childCount() const {
    int32_t n = 0;
    for (const SObject* c = node_->firstChild; c; c = c->nextSibling) ++n;
    return n;
}

DrawableSubtree* NodeDrawable::child(int32_t index) const {
    if (!childrenMade_) {
        for (SObject* c = node_->firstChild; c; c = c->nextSibling)
            children_.push_back(std::make_unique<NodeDrawable>(c));
        childrenMade_ = true;
    }
    return index >= 0 && size_t(index) < children_.size() ? children_[size_t(index)].get() : nullptr;
}

DrawableSubtree::LoadedContent NodeDrawable::loadedContent(SecurityContext** context,
                                                           std::string* url) const {
    DisplayHost* host = node_->host();
    switch (host ? host->loadedContentOf(node_, context, url) : 0) {
    case 1:
        return LoadedContent::Content;
    case 2:
        return LoadedContent::UnreadableUrl;
    case 3:
        return LoadedContent::NothingUnreadable;
    default:
        return LoadedContent::None;
    }
}

SecurityContext* NodeDrawable::securityContext() const {
    if (DisplayHost* host = node_->host())
        if (SecurityContext* own = host->scriptSecurityContext(node_)) return own;
    // The content file the node belongs to: the nearest timeline up the
    // tree that knows one.
    for (const SObject* n = node_; n; n = n->parent)
        if (n->timeline)
            if (SecurityContext* file = n->timeline->rootSecurityContext()) return file;
    return nullptr;
}

int32_t NodeDrawable::securityManagerAnswer(SecurityContext* caller) const {
    DisplayHost* host = node_->host();
    return host ? host->securityManagerAnswer(caller, node_) : 0;
}

DrawDisplayList& NodeDrawable::drawDisplayList() {
    if (!drawing_) {
        DisplayList* list = node_->displayList();
        DisplayHost* host = node_->host();
        if (!list && host) list = host->mainDisplayList();
        if (!list) {
            list = DisplayList::create(node_->collector(), host);
            listSlot_ = list;
            listRoot_.emplace(node_->collector(), &listSlot_, uint32_t(sizeof(listSlot_)));
        }
        drawing_ = std::make_unique<ListDrawing>(list);
    }
    return *drawing_;
}

MATRIX NodeDrawable::matrix() const {
    return node_->matrix;
}

void NodeDrawable::setMatrix(const MATRIX& matrix) {
    node_->matrix = matrix;
}

ColorTransform NodeDrawable::colorTransform() const {
    const SObjectAuxiliaryData* record = node_->auxRead();
    return record ? record->colorTransform : ColorTransform{};
}

void NodeDrawable::setColorTransform(const ColorTransform& transform) {
    node_->setColorTransform(transform);
}

uint32_t NodeDrawable::flags() const {
    return node_->flags;
}

void NodeDrawable::setFlags(uint32_t flags) {
    node_->flags = flags;
}

SRECT NodeDrawable::deviceBounds() const {
    return node_->boundsCache;
}

void NodeDrawable::setDeviceBounds(const SRECT& bounds) {
    node_->boundsCache = bounds;
}

SRECT NodeDrawable::boundsThrough(const MATRIX& matrix) const {
    return node_->subtreeBounds(matrix, false, false, false, false);
}

void* NodeDrawable::parentLink() const {
    return node_->parent;
}

void NodeDrawable::setParentLink(void* parent) {
    node_->parent = static_cast<SObject*>(parent);
    SObject::treeReshaped();
}

void NodeDrawable::invalidate() {
    node_->invalidate(kNodeChanged);
}

bool NodeDrawable::ancestorHasProjection() const {
    projectionAbove_ = nullptr;
    for (SObject* a = node_->parent; a && !projectionAbove_; a = a->parent) {
        const SObjectAuxiliaryData* aux = a->auxRead();
        if (aux && aux->perspectiveProjection && !aux->perspectiveProjection->stageDefault)
            projectionAbove_ = a;
    }
    return projectionAbove_ != nullptr;
}

MATRIX NodeDrawable::identityMatrix() const {
    DisplayHost* host = node_->host();
    return MATRIX::identity(host && host->usesFloatMatrices());
}

int32_t NodeDrawable::ListDrawing::sampleFactor() const {
    return DisplayList::sampleFactor(list_, list_ ? list_->host() : nullptr);
}

int32_t NodeDrawable::ListDrawing::qualityMode() const {
    return list_ ? list_->rasterMode : 0;
}

void NodeDrawable::ListDrawing::setFallbackPerspective(const DrawPerspective* perspective) {
    if (perspective)
        fallback_ = *perspective;
    else
        fallback_.reset();
}

bool NodeDrawable::ListDrawing::rendersThroughGpu() const {
    return list_ && list_->gpuInterface();
}

PerspectiveRecord* NodeDrawable::ListDrawing::drawPerspective(const NodeDrawable& drawn,
                                                              const RasterContext& context) {
    if (!fallback_) {
        // The projection of an ancestor of the drawn node, as the stage
        // has it.
        SObject* above = drawn.projectionAbove();
        return above ? above->projectionInForce() : nullptr;
    }
    // The draw's own: 55 degrees over the stage's area, as every
    // projection is computed, at the draw's sample factor, centred on
    // the fallback's centre and placed by its scale alone.
    const int32_t q = std::max(1, context.aaFactor);
    int32_t width = PerspectiveRecord::kDefaultAreaTwips, height = width;
    if (list_->stageWidth > 0 && list_->stageHeight > 0) {
        width = int32_t(std::min<int64_t>(int64_t(list_->stageWidth) * 20, INT32_MAX));
        height = int32_t(std::min<int64_t>(int64_t(list_->stageHeight) * 20, INT32_MAX));
    }
    perspective_ = PerspectiveRecord{};
    perspective_.scaledCenterX = fallback_->centre.x;
    perspective_.scaledCenterY = fallback_->centre.y;
    perspective_.centerX = fallback_->centre.x / float(q);
    perspective_.centerY = fallback_->centre.y / float(q);
    perspective_.valid = false;
    const float s = fallback_->scale;
    perspective_.update(width, height, float(q), MATRIX::floating(s, 0, 0, s));
    return &perspective_;
}

namespace {
// The matrix from n's space to the draw's: the drawn node's (without a
// parent in the draw) down to n's, after the camera's.
MATRIX drawMatrixOf(const SObject& n, const MATRIX& camera) {
    std::vector<const SObject*> chain;
    for (const SObject* a = &n; a; a = a->parent) chain.push_back(a);
    MATRIX m = camera;
    for (auto a = chain.rbegin(); a != chain.rend(); ++a) {
        MATRIX own = (*a)->matrix;
        MATRIX::concat(own, m, m);
    }
    return m;
}
} // namespace

void NodeDrawable::ListDrawing::updateTree(DrawableSubtree& subtree, RasterContext& context,
                                           GpuSurfaceMirror* mirror) {
    if (!list_) return;
    SObject* node = static_cast<NodeDrawable&>(subtree).node();
    DrawState camera;
    camera.matrix = camera_;
    std::vector<SObject*> nodes;
    for (std::vector<SObject*> pending{node}; !pending.empty();) {
        SObject* n = pending.back();
        pending.pop_back();
        nodes.push_back(n);
        for (SObject* child = n->firstChild; child; child = child->nextSibling) pending.push_back(child);
    }
    // A subtree on no display list has no raster context to build its edges
    // for: for the walk its nodes take this list's record, and each gets its
    // own back afterwards (as do the nodes of a GPU list, some of which take
    // a record made for the draw).
    std::vector<std::pair<SObject*, RenderStateRecord*>> borrowed;
    const bool offList = !node->displayList() && list_->stageRecord;
    if (offList || list_->gpuInterface()) {
        for (SObject* n : nodes) {
            RenderStateRecord* held = nullptr;
            RenderStateRecord::countedAssign(held, n->renderState);
            borrowed.emplace_back(n, held);
            if (offList) n->setRenderState(list_->stageRecord);
        }
    }
    // The subtree's edges and bounds are made for the bitmap's raster
    // context; the draw puts the nodes' states back afterwards.
    RasterContext* previous = list_->swapRasterContext(&context);
    ++list_->drawingIntoBitmap;
    SObject* const outerRoot = list_->bitmapDrawRoot;
    const MATRIX outerCamera = list_->bitmapDrawCamera;
    PerspectiveRecord* const outerPerspective = list_->bitmapDrawPerspective;
    list_->bitmapDrawRoot = node;
    list_->bitmapDrawCamera = camera.matrix;
    list_->bitmapDrawPerspective = drawPerspective(static_cast<NodeDrawable&>(subtree), context);
    // Off every list no stage has laid out the subtree's surfaces (of its
    // filtered and 3D nodes): they are laid out for the draw.
    if (offList) node->calcSurfaceBounds(camera.matrix, nullptr, nullptr);
    // On a GPU list the nodes' surfaces are textures: a node below the drawn
    // one with filters or a scroll rectangle, and a 3D node of one plane,
    // takes a record of its own for the draw, whose surfaces are the
    // software's, and gets its record back afterwards. On a software list
    // such a 2D node holding 3D nodes does too: the stage's surface holds
    // them as the stage projects them, and keeps its pixels; the draw's
    // projects them for the draw.
    // So does, on either list, a cached 2D node or a 3D container the draw
    // scales or turns otherwise than the stage: the stage's surface would be
    // composited at the stage's scale.
    std::vector<std::pair<SObject*, RenderStateRecord*>> ownRecords;
    const bool gpuList = list_->gpuInterface() != nullptr;
    if (gpuList || !offList) {
        for (SObject* n : nodes) {
            const SObjectAuxiliaryData* aux = n == node ? nullptr : n->auxRead();
            RenderStateRecord* own = aux ? aux->surfaceState : nullptr;
            if (!own || !n->usesOwnSurface()) continue;
            const bool needsSurface =
                own->filterList.count > 0 || (own->features & RenderStateRecord::kScrollRect);
            if (!gpuList) {
                const bool container = own->projection3D && n->is3DContainer();
                if (own->projection3D && !container) continue;
                // A plain cached holder of 3D nodes is drawn directly.
                const bool holds3D = !container && list_->has3D && holds3DBelow(*n);
                if (holds3D && !needsSurface) continue;
                if (!holds3D && sameLinearPart(drawMatrixOf(*n, camera.matrix), own->surfaceMatrix)) continue;
            } else {
                const bool plane = own->projection3D && own->projection3D->flat() && !n->holds3DChildren();
                const bool container = own->projection3D && n->is3DContainer();
                if (own->projection3D ? !plane && !container : !needsSurface) continue;
            }
            auto* drawn = new (std::nothrow) RenderStateRecord(n->host(), list_, nullptr);
            if (!drawn) continue;
            // A plane is projected again for the draw from a copy of the
            // stage's; a container keeps the stage's layout, as filtered
            // nodes do, unless the draw scales or turns it otherwise.
            if (own->projection3D &&
                !(drawn->projection3D = new (std::nothrow) SurfaceProjection(*own->projection3D))) {
                delete drawn;
                continue;
            }
            drawn->features = own->features;
            drawn->scrollRect = own->scrollRect;
            drawn->clipRect = own->clipRect;
            drawn->backgroundColor = own->backgroundColor;
            drawn->filterList.assign(own->filterList);
            // Laid out as the stage lays it out, and again below where the
            // draw scales or turns it otherwise.
            drawn->localBounds = own->localBounds;
            drawn->filteredBounds = own->filteredBounds;
            drawn->surfaceMatrix = own->surfaceMatrix;
            drawn->raster.aaFactor = own->raster.aaFactor;
            drawn->drawOnly = 1;
            own->addRef();
            drawn->addRef();
            if (!n->setAuxRecord(drawn)) {
                own->release();
                drawn->release();
                continue;
            }
            drawn->release();
            ownRecords.emplace_back(n, own);
        }
    }
    // Those the draw scales or turns otherwise than the stage are laid out
    // for it (off every list all were, above).
    if (!ownRecords.empty() && !offList) node->calcSurfaceBounds(camera.matrix, nullptr, nullptr, true);
    node->calcTree(camera, kRecomputeSubtree);
    // Detached, the node gets its own bounds here (the walk renews those of
    // nodes with a parent).
    MATRIX own = node->matrix;
    MATRIX::concat(own, camera.matrix, own);
    node->localBounds(own, node->boundsCache);
    // Device text may be drawn straight into the bitmap when the list asks.
    std::unique_ptr<SurfaceDrawingContext> direct;
    if (list_->wantsDeviceTextTarget())
        direct = SurfaceDrawingContext::create(context.surface, &context.bounds);
    node->updateTree(&context, camera, nullptr, direct.get(), nullptr, 0);
    list_->bitmapDrawRoot = outerRoot;
    list_->bitmapDrawCamera = outerCamera;
    list_->bitmapDrawPerspective = outerPerspective;
    --list_->drawingIntoBitmap;
    list_->swapRasterContext(previous);
    for (auto& [n, held] : borrowed) {
        n->setRenderState(held);
        RenderStateRecord::countedAssign(held, nullptr);
    }
    // The records made for the draw go now, and with them the fills that
    // compose their surfaces: what was added is painted first.
    if (!ownRecords.empty()) {
        if (mirror)
            context.paintMirrored();
        else
            context.paint();
    }
    for (auto& [n, own] : ownRecords) {
        n->setAuxRecord(own);
        own->release();
    }
}

} // namespace player
