// A node's own bounds under a matrix with the room its strokes need, the
// edge rectangles of a node and its children, and the hit area of sprites.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/foundation/ContentVersions.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/vector/GraphicsCommandList.h"

namespace player {

namespace {

constexpr int32_t kNodeEdgeBoundsFrom = 8;
constexpr int32_t kScalingStrokes = 1;
constexpr int32_t kNonScalingStrokes = 2;
// The legacy clip events of buttons (press, release, roll over and out…).
constexpr uint32_t kButtonEventBits = 0x3FC00;

bool isTextKind(int32_t kind) {
    return kind == kStaticTextChar || kind == kEditTextChar || kind == kTextLineChar;
}

// The anti-alias factor of the node's raster context; 0 without one.
int32_t nodeRasterFactor(const SObject& node) {
    RasterContext* raster = node.rasterContext();
    return raster ? raster->aaFactor : 0;
}

// A node's edge rectangle for the scale-9 mapping: nothing for text.
bool ownEdgeRect(const SObject& node, SRECT& out) {
    out.setEmpty();
    if (isTextKind(node.kind)) return false;
    if (node.kind == kMorphShapeChar && node.character) {
        const SObjectAuxiliaryData* own = node.auxRead();
        SRECT::interpolate(node.character->edgeBounds, node.character->endEdgeBounds,
                           int32_t(own ? own->ratio : 0), out);
        return !out.isEmpty();
    }
    return node.kindBounds(false, out) && !out.isEmpty();
}

} // namespace

void SObject::strokeInflatedBounds(const SRECT& edge, const SRECT& full, const MATRIX& m, SRECT& out,
                                   int32_t mode) const {
    m.transformRect(edge, out);
    if (edge.isEmpty() || full.isEmpty()) return;
    int32_t half = std::max(
        {edge.xmin - full.xmin, full.xmax - edge.xmax, edge.ymin - full.ymin, full.ymax - edge.ymax, 0});
    if (m.isOffAxis()) half = int32_t(int64_t(half) * 142 / 100);
    if (hasScale9Grid()) mode = kNonScalingStrokes;
    mode &= 3;
    DisplayList* list = displayList();
    const int32_t listFactor = list && list->raster ? list->raster->aaFactor : 0;
    const int32_t t = listFactor ? int32_t(int64_t(half) * listFactor / 20) : 0;
    SPOINT box;
    m.deltaTransformPoint({2 * half, 2 * half}, box);
    const int32_t spread = (std::max(std::abs(box.x), std::abs(box.y)) + 1) / 2;
    const int32_t width = (m.transformWidth(2 * half) + 1) / 2;
    int32_t r;
    switch (mode) {
    case kNonScalingStrokes:
        r = std::max(t, spread);
        break;
    case kScalingStrokes | kNonScalingStrokes:
        r = std::max({t, width, spread});
        break;
    default:
        r = width;
        break;
    }
    out.inflate(r);
    if (host() && host()->rootContentVersion() >= contentversion::kRasterFactorBounds && !out.isEmpty()) {
        const int32_t grow = (nodeRasterFactor(*this) + 1) / 2;
        out.xmax += grow;
        out.ymax += grow;
    }
}

void SObject::localBounds(const MATRIX& m, SRECT& out) const {
    out.setEmpty();
    if (!character && !graphicsList()) return;
    const SObjectAuxiliaryData* own = auxRead();
    const int32_t ratio = own ? own->ratio : 0;
    auto textGrowth = [&]() {
        if (own && own->richEdit && !out.isEmpty()) out.inflate(nodeRasterFactor(*this));
    };
    if (contentVersion() < kNodeEdgeBoundsFrom) {
        SRECT full;
        if (kind == kMorphShapeChar && character) {
            SRECT::interpolate(character->shapeBounds, character->endBounds, ratio, full);
        } else if (!kindBounds(true, full)) {
            return;
        }
        if (!full.isEmpty()) m.transformRect(full, out);
        textGrowth();
        return;
    }
    SRECT edge, full;
    if (kind == kMorphShapeChar && character) {
        SRECT::interpolate(character->edgeBounds, character->endEdgeBounds, ratio, edge);
        SRECT::interpolate(character->shapeBounds, character->endBounds, ratio, full);
        strokeInflatedBounds(edge, full, m, out, character->shapeFlags & 3);
        return;
    }
    if (kind == kShapeChar && character && !graphicsList()) {
        kindBounds(false, edge);
        kindBounds(true, full);
        strokeInflatedBounds(edge, full, m, out, character->shapeFlags & 3);
        return;
    }
    if (!kindBounds(false, edge) || !kindBounds(true, full)) return;
    if (edge == full || m.hasUnitLinearPart()) {
        if (!full.isEmpty()) m.transformRect(full, out);
    } else {
        int32_t mode = 3;
        if (const GraphicsCommandList* list = graphicsList()) {
            mode = (list->hasScalingStroke() ? kScalingStrokes : 0) |
                   (list->hasNonScalingStroke() ? kNonScalingStrokes : 0);
        }
        strokeInflatedBounds(edge, full, m, out, mode);
    }
    textGrowth();
}

bool SObject::actsAsButton() const {
    if (kind != kSpriteChar && kind != kMovieRootChar) return false;
    // A sprite script made has no timeline: its object decides all the same.
    if (void* object = getScriptObject()) return host() && host()->spriteButtonMode(object);
    if (!timeline || timeline->runsQvmScripts()) return false;
    return (timeline->legacyEventMask() & kButtonEventBits) != 0;
}

SRECT SObject::edgeBoundsWithChildren() const {
    SRECT out;
    if (kind == kButtonChar || actsAsButton()) {
        computeBounds(out, 1);
        return out;
    }
    ownEdgeRect(*this, out);
    for (const SObject* child = firstChild; child; child = child->nextSibling) {
        SRECT r;
        if (!ownEdgeRect(*child, r)) continue;
        if (child->contentVersion() >= contentversion::kExactChildBounds) {
            SRECT mapped;
            child->matrix.transformRect(r, mapped);
            r = mapped;
        }
        SRECT::unionOf(out, out, r);
    }
    return out;
}

void SObject::computeBounds(SRECT& out, int32_t mode) const {
    out.setEmpty();
    if (!renderState || !displayList()) return;
    if (kind == kSpriteChar || kind == kMovieRootChar) {
        if (mode == 1) {
            out = subtreeBounds(MATRIX::identity(false), true, true, false, false);
        } else {
            out = boundsInSpace(true, false, false);
        }
    }
}

} // namespace player
