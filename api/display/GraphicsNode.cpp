#include "api/display/GraphicsNode.h"

#include "api/display/DisplayObject.h"
#include "player/display/DisplayHost.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/vector/GraphicsEdges.h"

namespace player {

namespace {

constexpr uint32_t kGraphicsChanged = 1;

} // namespace

// ---- ReadbackEdges

void ReadbackEdges::build(GraphicsCommandList* list, CommandListOwner* owner, const ReadbackEdgeMode& mode,
                          const MATRIX& matrix, const ColorTransform& transform) {
    clear();
    if (!list) return;
    GraphicsEdgeTarget target;
    target.displayList = const_cast<ReadbackEdgeMode*>(&mode);
    target.edges = &edges;
    target.colors = &fills;
    list->buildEdges(owner, matrix, transform, target, false, false, nullptr, false);
}

void ReadbackEdges::clear() {
    REdge::freeList(edges);
    edges = nullptr;
    for (RColor* f = fills; f;) {
        RColor* next = f->next;
        delete f;
        f = next;
    }
    fills = nullptr;
}

// ---- DetachedGraphicsNode

DetachedGraphicsNode::~DetachedGraphicsNode() {
    readback_.clear();
    list_.reset();
}

GraphicsCommandList* DetachedGraphicsNode::ensureGraphicsList() {
    if (!list_) {
        list_ = std::make_unique<GraphicsCommandList>();
        list_->setInvalidateOnRecord(true);
        list_->clear(this);
    }
    return list_.get();
}

void DetachedGraphicsNode::replaceGraphicsList(GraphicsCommandList* list) {
    if (list_) list_->dropGpuCache(this);
    readback_.clear();
    list_.reset(list);
    invalidate(kGraphicsChanged);
}

void DetachedGraphicsNode::invalidate(uint32_t flags) {
    ++invalidations_;
    changeFlags_ |= flags;
}

void DetachedGraphicsNode::freeContent() {
    readback_.clear();
}

SRECT DetachedGraphicsNode::graphicsFillBounds() {
    SRECT exact;
    exact.setEmpty();
    if (list_) legacyExactBounds(*list_, this, MATRIX::identity(false), exact);
    return exact;
}

void DetachedGraphicsNode::setReadbackMode(bool on) {
    mode_.on = on;
    if (!on) readback_.clear();
}

void DetachedGraphicsNode::buildEdges(const MATRIX& matrix, const ColorTransform& transform) {
    readback_.build(list_.get(), this, mode_, matrix, transform);
}

// ---- SObjectGraphicsNode

SObjectGraphicsNode::~SObjectGraphicsNode() {
    readback_.clear();
}

GraphicsCommandList* SObjectGraphicsNode::graphicsList() const {
    return node_->graphicsList();
}

GraphicsCommandList* SObjectGraphicsNode::ensureGraphicsList() {
    if (GraphicsCommandList* list = node_->graphicsList()) return list;
    auto* list = new GraphicsCommandList();
    list->setInvalidateOnRecord(true);
    if (!node_->setGraphics(list)) {
        delete list;
        return nullptr;
    }
    list->clear(node_);
    return list;
}

void SObjectGraphicsNode::replaceGraphicsList(GraphicsCommandList* list) {
    if (GraphicsCommandList* old = node_->graphicsList()) {
        old->dropGpuCache(node_);
        node_->setGraphics(nullptr);
        node_->freeContent();
        delete old;
    }
    if (list && !node_->setGraphics(list)) delete list;
    node_->invalidate(kGraphicsChanged);
}

CommandListOwner* SObjectGraphicsNode::listOwner() {
    return node_;
}

bool SObjectGraphicsNode::usesFloatMatrices() const {
    return node_->host() && node_->host()->usesFloatMatrices();
}

uint32_t SObjectGraphicsNode::stateFlags() const {
    return node_->flags & kNodeVisible ? kVisibleFlag : 0;
}

void SObjectGraphicsNode::setReadbackMode(bool on) {
    mode_.on = on;
    if (!on) {
        readback_.clear();
        children_.clear();
    }
}

void SObjectGraphicsNode::buildEdges(const MATRIX& matrix, const ColorTransform& transform) {
    readback_.build(node_->graphicsList(), node_, mode_, matrix, transform);
}

int32_t SObjectGraphicsNode::childCount() const {
    int32_t n = 0;
    for (const SObject* child = node_->firstChild; child; child = child->nextSibling) ++n;
    return n;
}

ReadbackNode* SObjectGraphicsNode::childAt(int32_t index) const {
    SObject* child = node_->firstChild;
    for (int32_t i = 0; child && i < index; ++i) child = child->nextSibling;
    if (!child || (ofDisplayObject_ && !qvmplus::displayObjectOfNode(child))) return nullptr;
    for (const auto& made : children_)
        if (made->node() == child) return made.get();
    children_.push_back(std::make_unique<SObjectGraphicsNode>(child, context_, ofDisplayObject_));
    return children_.back().get();
}

SecurityContext* SObjectGraphicsNode::securityContext() const {
    const qvmplus::DisplayObject* object = ofDisplayObject_ ? qvmplus::displayObjectOfNode(node_) : nullptr;
    return object && object->creatorContext() ? object->creatorContext() : context_;
}

MATRIX SObjectGraphicsNode::matrix() const {
    return node_->matrix;
}

ColorTransform SObjectGraphicsNode::colorTransform() const {
    const SObjectAuxiliaryData* record = node_->auxRead();
    return record ? record->colorTransform : ColorTransform{};
}

} // namespace player
