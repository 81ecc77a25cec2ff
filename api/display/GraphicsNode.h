// What a Graphics asks of the display node it draws into: the node's
// drawing command list (made on first use, replaced by copies), the node as
// the list's owner, and the node as the outline readback walks it. The
// display objects of Sprite and Shape implement it over their node
// (SObjectGraphicsNode does so for a bare display node); DetachedGraphicsNode
// stands in for a node of no display list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/render/soft/bitmap/BitmapObserver.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/vector/CommandListOwner.h"
#include "player/render/soft/vector/GraphicsCommandList.h"
#include "player/render/soft/vector/ReadbackNode.h"

namespace player {

class RColor;
class SObject;
class SecurityContext;

class GraphicsNode {
public:
    virtual ~GraphicsNode() = default;
    // The node's list, or null while it has none.
    virtual GraphicsCommandList* graphicsList() const = 0;
    // The node's list, made on first use (empty, bounds empty, the node
    // invalidated); from then on every record invalidates the node.
    virtual GraphicsCommandList* ensureGraphicsList() = 0;
    // Releases the render caches of the node's list, destroys and detaches
    // it, then attaches list (taken over; null leaves the node without
    // one) and invalidates the node (change flag 1).
    virtual void replaceGraphicsList(GraphicsCommandList* list) = 0;
    // The node as its list's owner.
    virtual CommandListOwner* listOwner() = 0;
    // The node as the readback walks it; null when it cannot be read.
    virtual ReadbackNode* readbackNode() = 0;
    // Whether the node's player keeps matrices in float form.
    virtual bool usesFloatMatrices() const = 0;
};

// The edge building of readback mode: edges keep their drawn orientation
// and strokes stay centre lines tagged with their width.
class ReadbackEdgeMode : public EdgeDisplayList {
public:
    bool gpuEdges() const override { return on; }
    bool gpuStrokes() const override { return on; }
    RasterContext* rasterContext() const override { return nullptr; }
    bool on = false;
};

// The edges and fills one command list builds for the readback, freed
// with it.
class ReadbackEdges {
public:
    ReadbackEdges() = default;
    ReadbackEdges(const ReadbackEdges&) = delete;
    ReadbackEdges& operator=(const ReadbackEdges&) = delete;
    ~ReadbackEdges() { clear(); }

    void build(GraphicsCommandList* list, CommandListOwner* owner, const ReadbackEdgeMode& mode,
               const MATRIX& matrix, const ColorTransform& transform);
    void clear();
    REdge* edges = nullptr;
    RColor* fills = nullptr;
};

// A node of no display list drawing a command list of its own: it counts
// what it is told to redraw, and reads back as a visible node without
// children in the security context it is given.
class DetachedGraphicsNode : public GraphicsNode,
                             public CommandListOwner,
                             public BitmapObserver,
                             public ReadbackNode {
public:
    explicit DetachedGraphicsNode(SecurityContext* context = nullptr, int32_t contentVersion = 22)
        : context_(context), version_(contentVersion) {}
    DetachedGraphicsNode(const DetachedGraphicsNode&) = delete;
    DetachedGraphicsNode& operator=(const DetachedGraphicsNode&) = delete;
    ~DetachedGraphicsNode() override;

    // ---- GraphicsNode
    GraphicsCommandList* graphicsList() const override { return list_.get(); }
    GraphicsCommandList* ensureGraphicsList() override;
    void replaceGraphicsList(GraphicsCommandList* list) override;
    CommandListOwner* listOwner() override { return this; }
    ReadbackNode* readbackNode() override { return this; }
    bool usesFloatMatrices() const override { return false; }

    // ---- CommandListOwner
    void invalidate(uint32_t flags) override;
    void freeContent() override;
    int32_t contentVersion() const override { return version_; }
    bool uses3DPath() const override { return false; }
    void markThreeDChanged(uint32_t) override {}
    BitmapObserver* bitmapObserver() override { return this; }
    HXgc::GC* collector() const override { return nullptr; }
    SRECT graphicsFillBounds() override;

    // ---- BitmapObserver
    BitmapFillRef* shownBitmapRef() override { return nullptr; }
    void invalidateNode(uint32_t flags) override { invalidate(flags); }

    // ---- ReadbackNode
    uint32_t stateFlags() const override { return visible ? kVisibleFlag : 0; }
    void setReadbackMode(bool on) override;
    void buildEdges(const MATRIX& matrix, const ColorTransform& transform) override;
    REdge* edgeList() const override { return readback_.edges; }
    RColor* fillList() const override { return readback_.fills; }
    int32_t childCount() const override { return 0; }
    ReadbackNode* childAt(int32_t) const override { return nullptr; }
    MATRIX matrix() const override { return MATRIX::identity(false); }
    ColorTransform colorTransform() const override { return ColorTransform{}; }
    SecurityContext* securityContext() const override { return context_; }

    // How often the node was invalidated, and the flags it was given.
    int32_t invalidations() const { return invalidations_; }
    uint32_t changeFlags() const { return changeFlags_; }
    bool visible = true;

private:
    std::unique_ptr<GraphicsCommandList> list_;
    ReadbackEdgeMode mode_;
    ReadbackEdges readback_;
    SecurityContext* context_;
    int32_t version_;
    int32_t invalidations_ = 0;
    uint32_t changeFlags_ = 0;
};

// A display node of the display list drawing through its auxiliary
// record's command list; the node deletes that list when it goes. Reads
// back the node's command list and, recursively, its children's, under
// their matrices and colour transforms. A bare node reads back every child,
// each in the security context the adapter is given. The node of a display
// object (ofDisplayObject) reads back only children that have display
// objects too, each node in the security context of the content that made
// its object (the given one while it has none).
class SObjectGraphicsNode : public GraphicsNode, public ReadbackNode {
public:
    SObjectGraphicsNode(SObject* node, SecurityContext* context, bool ofDisplayObject = false)
        : node_(node), context_(context), ofDisplayObject_(ofDisplayObject) {}
    SObjectGraphicsNode(const SObjectGraphicsNode&) = delete;
    SObjectGraphicsNode& operator=(const SObjectGraphicsNode&) = delete;
    ~SObjectGraphicsNode() override;

    SObject* node() const { return node_; }

    // ---- GraphicsNode
    GraphicsCommandList* graphicsList() const override;
    GraphicsCommandList* ensureGraphicsList() override;
    void replaceGraphicsList(GraphicsCommandList* list) override;
    CommandListOwner* listOwner() override;
    ReadbackNode* readbackNode() override { return this; }
    bool usesFloatMatrices() const override;

    // ---- ReadbackNode
    uint32_t stateFlags() const override;
    void setReadbackMode(bool on) override;
    void freeContent() override {}
    void buildEdges(const MATRIX& matrix, const ColorTransform& transform) override;
    REdge* edgeList() const override { return readback_.edges; }
    RColor* fillList() const override { return readback_.fills; }
    int32_t childCount() const override;
    ReadbackNode* childAt(int32_t index) const override;
    MATRIX matrix() const override;
    ColorTransform colorTransform() const override;
    SecurityContext* securityContext() const override;

private:
    SObject* node_;
    SecurityContext* context_;
    bool ofDisplayObject_;
    ReadbackEdgeMode mode_;
    ReadbackEdges readback_;
    // The children's adapters of a recursive readback, made on demand.
    mutable std::vector<std::unique_ptr<SObjectGraphicsNode>> children_;
};

} // namespace player
