// Drawing into bitmaps: a bitmap store painted through the rasterizer as one
// bitmap-filled rectangle (or copied directly when nothing but an exact copy
// is asked for), and a display subtree painted into a bitmap after the
// check that the caller may read every node of it. The display list
// implements DrawableSubtree and DrawDisplayList with its render update walk.
#pragma once

#include <cstdint>
#include <string>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"

namespace player {

class BitmapSurface;
class RasterContext;
class SBitmapCore;
class SecurityContext;
class GpuSurfaceMirror;

// A draw's matrix (a to d map twips to twips, tx and ty in twips), colour
// transform and blend.
struct DrawRecord {
    MATRIX matrix;
    ColorTransform colorTransform;
    uint8_t blend = 0;
    // With blend 1: a plain copy.
    uint8_t plainCopy = 0;
};

// Why a draw of a display object was refused.
struct DrawAccessError {
    static constexpr int32_t kUnreadableFile = 4;
    static constexpr const char* kUnknownUrl = "unknown URL";

    int32_t kind = 0;
    SecurityContext* securityContext = nullptr;
    std::string url;
};

// The three-dimensional state of a node that the draw saves and restores.
struct NodeThreeDState {
    SRECT blocks[4];
    MATRIX projection;
    int32_t words[2] = {0, 0};
};

// One node's saved state, in depth-first order of the subtree.
struct SavedNodeState {
    SRECT deviceBounds;
    uint32_t flags = 0;
    NodeThreeDState threeD;
};

class DrawableSubtree;

// The display list a draw of a display object paints through.
// A perspective for three-dimensional nodes drawn into a bitmap.
struct DrawPerspective {
    FPOINT centre;
    float scale = 1.0f;
};

class DrawDisplayList {
public:
    virtual int32_t sampleFactor() const = 0;
    // The render mode of its quality setting.
    virtual int32_t qualityMode() const = 0;
    virtual MATRIX cameraMatrix() const = 0;
    virtual void setCameraMatrix(const MATRIX& matrix) = 0;
    virtual bool rendersThroughGpu() const = 0;
    // The render update walk over node's subtree: adds the edges and fills of
    // every visible node to the context (the mirror when on the GPU path).
    virtual void updateTree(DrawableSubtree& node, RasterContext& context, GpuSurfaceMirror* mirror) = 0;
    // The perspective the walk gives three-dimensional children that have
    // no projection of their own: null for the list's own, else a centre
    // in samples and a scale.
    virtual void setFallbackPerspective(const DrawPerspective* perspective) = 0;

protected:
    virtual ~DrawDisplayList() = default;
};

// A display node with its subtree, as a draw into a bitmap sees it.
class DrawableSubtree {
public:
    static constexpr uint32_t kVisible = 0x10;

    // What a node that shows loaded content holds.
    enum class LoadedContent { None, Content, UnreadableUrl, NothingUnreadable };

    virtual int32_t childCount() const = 0;
    virtual DrawableSubtree* child(int32_t index) const = 0;

    // For a loader's content node: what it holds, the security context of
    // its content and the URL it may not read. Other nodes: None.
    virtual LoadedContent loadedContent(SecurityContext** context, std::string* url) const = 0;
    // The node's own context (through its script object or its content file).
    virtual SecurityContext* securityContext() const = 0;
    // The player's security manager on reading the node: 1 allowed, 0
    // undecided, anything else the reason of a refusal.
    virtual int32_t securityManagerAnswer(SecurityContext* caller) const = 0;

    // The node's display list, the player's main one, or one made for the
    // player.
    virtual DrawDisplayList& drawDisplayList() = 0;

    virtual MATRIX matrix() const = 0;
    virtual void setMatrix(const MATRIX& matrix) = 0;
    virtual ColorTransform colorTransform() const = 0;
    virtual void setColorTransform(const ColorTransform& transform) = 0;
    virtual uint32_t flags() const = 0;
    virtual void setFlags(uint32_t flags) = 0;
    virtual SRECT deviceBounds() const = 0;
    virtual void setDeviceBounds(const SRECT& bounds) = 0;
    // The node's three-dimensional state, null for a flat node.
    virtual NodeThreeDState* threeD() = 0;
    // Bounds of the subtree through matrix (with 3-D data, projected), in
    // the matrix's units; filters not included.
    virtual SRECT boundsThrough(const MATRIX& matrix) const = 0;
    // What the node's filters add on each side, in the same units.
    virtual int32_t filterMargin() const = 0;
    // Whether an ancestor carries a projection record.
    virtual bool ancestorHasProjection() const = 0;
    // The parent link: cleared while the subtree is drawn on its own.
    virtual void* parentLink() const = 0;
    virtual void setParentLink(void* parent) = 0;
    // The node changed (restored): it is drawn again.
    virtual void invalidate() = 0;
    // The identity matrix in the player's form.
    virtual MATRIX identityMatrix() const = 0;

protected:
    virtual ~DrawableSubtree() = default;
};

// Draws store into destination with record at quality q (1, 2, 4, 8, 16),
// cut to clip (pixels, half-open).
void drawStoreIntoSurface(BitmapSurface& destination, SBitmapCore& store, const DrawRecord& record,
                          const SRECT& clip, bool smoothing, int32_t quality);

// The number of nodes of the subtree, or −1 with error filled in when the
// caller may not read one of them.
int32_t checkDrawAccess(SecurityContext* caller, DrawableSubtree& node, DrawAccessError& error);

// Save and restore of the subtree's records from records[position] on;
// the position after the subtree's records.
int32_t saveNodeStates(DrawableSubtree& node, SavedNodeState* records, int32_t position = 0);
int32_t restoreNodeStates(DrawableSubtree& node, const SavedNodeState* records, int32_t position = 0);

// The matrix that maps one unit to one sample at quality q: a to d × q/20,
// tx and ty × q / 20 (integer division).
MATRIX scaleDrawMatrix(const MATRIX& matrix, int32_t quality);

} // namespace player
