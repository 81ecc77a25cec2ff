// A display node and its subtree as a draw into a bitmap sees them: the
// tree, the node's matrix, colour transform, flags and bounds that the draw
// saves and restores, the security contexts it checks, and its display
// list, through which the render walk paints the subtree into the bitmap's
// raster context.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "gc/GCRoot.h"
#include "player/geometry/PerspectiveRecord.h"
#include "player/render/soft/bitmap/BitmapDraw.h"

namespace player {

class DisplayList;
class SObject;

class NodeDrawable final : public DrawableSubtree {
public:
    explicit NodeDrawable(SObject* node);
    ~NodeDrawable() override;
    NodeDrawable(const NodeDrawable&) = delete;
    NodeDrawable& operator=(const NodeDrawable&) = delete;

    int32_t childCount() const override;
    DrawableSubtree* child(int32_t index) const override;
    LoadedContent loadedContent(SecurityContext** context, std::string* url) const override;
    SecurityContext* securityContext() const override;
    int32_t securityManagerAnswer(SecurityContext* caller) const override;
    DrawDisplayList& drawDisplayList() override;
    MATRIX matrix() const override;
    void setMatrix(const MATRIX& matrix) override;
    ColorTransform colorTransform() const override;
    void setColorTransform(const ColorTransform& transform) override;
    uint32_t flags() const override;
    void setFlags(uint32_t flags) override;
    SRECT deviceBounds() const override;
    void setDeviceBounds(const SRECT& bounds) override;
    NodeThreeDState* threeD() override { return nullptr; }
    SRECT boundsThrough(const MATRIX& matrix) const override;
    int32_t filterMargin() const override { return 0; }
    bool ancestorHasProjection() const override;
    void* parentLink() const override;
    void setParentLink(void* parent) override;
    void invalidate() override;
    MATRIX identityMatrix() const override;

    SObject* node() const { return node_; }
    // The nearest ancestor with a projection record of its own (not a
    // content root's stage default), as ancestorHasProjection found it.
    SObject* projectionAbove() const { return projectionAbove_; }

private:
    // The display list side of the draw: its sample factor and quality, the
    // camera matrix the detached subtree is drawn through, and the walk.
    class ListDrawing final : public DrawDisplayList {
    public:
        explicit ListDrawing(DisplayList* list) : list_(list) {}
        int32_t sampleFactor() const override;
        int32_t qualityMode() const override;
        MATRIX cameraMatrix() const override { return camera_; }
        void setCameraMatrix(const MATRIX& matrix) override { camera_ = matrix; }
        bool rendersThroughGpu() const override;
        void updateTree(DrawableSubtree& node, RasterContext& context, GpuSurfaceMirror* mirror) override;
        void setFallbackPerspective(const DrawPerspective* perspective) override;

    private:
        // The perspective of the draw's 3D nodes without a record of
        // their own in the subtree; null when there is none to give.
        PerspectiveRecord* drawPerspective(const NodeDrawable& drawn, const RasterContext& context);

        DisplayList* list_;
        MATRIX camera_;
        std::optional<DrawPerspective> fallback_;
        // The fallback made a record for the draw's sample factor.
        PerspectiveRecord perspective_;
    };

    SObject* node_;
    mutable SObject* projectionAbove_ = nullptr;
    // Rooted while the draw runs; the node may be off every list.
    void* rootSlot_ = nullptr;
    std::optional<HXgc::GCRoot> root_;
    mutable std::vector<std::unique_ptr<NodeDrawable>> children_;
    mutable bool childrenMade_ = false;
    std::unique_ptr<ListDrawing> drawing_;
    void* listSlot_ = nullptr;
    std::optional<HXgc::GCRoot> listRoot_;
};

} // namespace player
