// The render update walk: after the dirty rectangles of a frame are known,
// every visible node that meets one of them hands its edges and fills to
// the raster context (or, with a GPU interface, draws through it), carrying
// the concatenated matrix, colour transform and open blend layers down the
// tree in a DrawState. Masks and clip brackets become clip fills (stencil
// levels on the GPU). A node with an active surface of its own is drawn
// through it in software. Script bitmaps shown unscaled on whole pixels
// are copied straight into the target. Edit text goes through its text
// engine, straight into the direct drawing context when it may; a video
// node's stream shows its frame through its output object, or the frame is
// drawn as a bitmap-filled rectangle. Over a surface with a hardware
// target, solid rectangles are filled by the target.
#include <algorithm>
#include <cstdint>

#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/GpuShapeDrawing.h"
#include "player/display/IGPUCompositing.h"
#include "player/display/RenderRegions.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/Scale9Mapper.h"
#include "player/display/SurfaceProjection.h"
#include "player/render/soft/filters/BitmapFilterCore.h"
#include "player/render/soft/raster/BlendKinds.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {

namespace {

bool colorTransformIsIdentity(const ColorTransform& cx) {
    return cx.aMul == 256 && cx.rMul == 256 && cx.gMul == 256 && cx.bMul == 256 && cx.aAdd == 0 &&
           cx.rAdd == 0 && cx.gAdd == 0 && cx.bAdd == 0;
}

// Pushes the node's blend entry on state's stack (copied from the parent):
// an entry opens when a layer is already open or the node blends, up to
// 24 levels. A transformed container that blends gets the transform as its
// layer's and, in software, its children draw untransformed. True when an
// entry was pushed; ownsTransform tells whether it holds a transform made
// here (the lower entries' transforms belong to the ancestors' states).
bool pushBlendEntry(DrawState& state, const SObject& node, IGPUCompositing* gpu, RasterContext* raster,
                    bool& ownsTransform) {
    ownsTransform = false;
    BlendStack& stack = state.blendStack;
    const SObjectAuxiliaryData* record = node.auxRead();
    uint8_t mode = record ? record->blendMode : kBlendNormal;
    // A shader blend without a shader to run draws as normal.
    if (mode == kBlendShader && !record->blendShader) mode = kBlendNormal;
    const int32_t c = stack.depth;
    if ((c == 0 && mode <= kBlendNormal) || c > BlendStack::kMaxLevels - 1) return false;
    stack.transforms[c] = nullptr;
    stack.shaders[c] = mode == kBlendShader && record ? record->blendShader : nullptr;
    stack.kinds[c] = mode;
    if (!colorTransformIsIdentity(state.colorTransform) && node.firstChild && mode >= kBlendLayer) {
        if (makeBlendEntry(stack, c, raster)) {
            stack.transforms[c]->transform = state.colorTransform;
            ownsTransform = true;
            if (!gpu) state.colorTransform.setIdentity();
        }
    }
    stack.ids[c] = gpu && c > 0 ? stack.ids[c - 1] : 0;
    stack.depth = uint8_t(c + 1);
    // In software the layer takes its number now, so that everything drawn
    // under it groups after what was drawn before it.
    if (!gpu && raster) raster->nextShape(&stack);
    return true;
}

} // namespace

IGPUCompositing* listGpuInterfaceOf(const SObject* node) {
    DisplayList* list = node->displayList();
    if (!list && node->host()) list = node->host()->mainDisplayList();
    return list ? list->gpuInterface() : nullptr;
}

IGPUCompositing* gpuInterfaceOf(const SObject* node) {
    DisplayList* list = node->displayList();
    if (!list && node->host()) list = node->host()->mainDisplayList();
    // A bitmap draw runs outside the GPU's frame and paints in software:
    // meshes and textured rectangles drawn then would reach no bitmap.
    return list && !list->drawingIntoBitmap ? list->gpuInterface() : nullptr;
}

bool SObject::gpuSurfacesHeld() const {
    const DisplayList* list = displayList();
    if (!list && host_) list = host_->mainDisplayList();
    return list && list->drawingIntoBitmap != 0;
}

bool SObject::isBitmapDrawRoot() const {
    if (parent) return false;
    const DisplayList* list = displayList();
    if (!list && host_) list = host_->mainDisplayList();
    return list && list->drawingIntoBitmap != 0 && list->bitmapDrawRoot == this;
}

bool holds3DBelow(const SObject& node) {
    for (const SObject* child = node.firstChild; child; child = child->nextSibling)
        if (child->is3D() || holds3DBelow(*child)) return true;
    return false;
}

bool surfaceSetAsideInDraw(const SObject& node) {
    if (node.isBitmapDrawRoot()) return true;
    if (!node.usesOwnSurface() || !node.gpuSurfacesHeld() || node.is3D()) return false;
    if (const DisplayList* list = node.displayList(); list && !list->has3D) return false;
    const RenderStateRecord* own = node.auxRead()->surfaceState;
    // Filters and a scroll rectangle need a surface: the draw gives such a
    // node a record of its own, laid out for the draw.
    if (own->drawOnly || (own->features & (RenderStateRecord::kFilters | RenderStateRecord::kScrollRect)) ||
        own->filterList.count > 0)
        return false;
    return holds3DBelow(node);
}

bool SObject::drawsProjectedOnGpu() const {
    const SObjectAuxiliaryData* record = auxRead();
    const RenderStateRecord* own = record ? record->surfaceState : nullptr;
    if (!own || !own->projection3D) return true;
    // A container (filters or a blend mode over 3D children) is one flat
    // surface of the device's space, its children projected into it.
    if (is3DContainer()) return true;
    return own->projection3D->flat();
}

bool SObject::is3D() const {
    const SObjectAuxiliaryData* record = auxRead();
    if (!record) return false;
    return record->surfaceState && record->surfaceState->projection3D &&
           (record->surfaceState->features & kOwnSurfaceFeatures);
}

void SObject::updateTree(RasterContext* raster, const DrawState& parentState, RColor* clip, void* direct,
                         const Scale9Mapper* scale9, int32_t mode) {
    if (parent) setRenderState(parent->surfaceTarget());
    // Invisible nodes are not drawn, nor are masks except as the clip of
    // what they mask.
    if ((flags & (kNodeVisible | kIsMask)) != kNodeVisible) return;
    if (host_ && host_->contentError()) return;
    IGPUCompositing* gpu = gpuInterfaceOf(this);
    const int32_t clipLevels = gpu ? gpu->clipDepth() : 0;
    // Cached nodes of a GPU list hold textures, not surfaces software could
    // paint: in a bitmap draw they draw directly, filtered ones through a
    // software surface made for the draw.
    const bool gpuList = gpu || listGpuInterfaceOf(this);

    const SObjectAuxiliaryData* record = auxRead();
    RColor* innerClip = clip;
    if (record && record->maskLink && mode == 0) applyMask(raster, record->maskLink, innerClip, nullptr);

    DrawState state;
    state.matrix = parentState.matrix;
    state.colorTransform = parentState.colorTransform;
    state.concatNode(matrix, record ? &record->colorTransform : nullptr);
    Scale9Mapper ownMapper;
    const Scale9Mapper* mapper = buildScale9Mapper(parentState.matrix, ownMapper, scale9);

    copyLayerRecord(state.blendStack, parentState.blendStack, raster);
    state.gpuGroups = parentState.gpuGroups;
    bool ownsTransform = false;
    const bool pushed = pushBlendEntry(state, *this, gpu, raster, ownsTransform);
    // On the GPU a node that blends draws as a group: into a layer of its
    // own that its subtree draws into plainly, composed onto what lies
    // below by its kind (under its colour transform when its entry took
    // it). The layer covers the paint's scissor: a container knows no
    // bounds of its own, and its children's filters reach past theirs.
    // "alpha" and "erase" outside every group draw nothing.
    const uint8_t groupKind = pushed ? state.blendStack.kinds[state.blendStack.depth - 1] : 0;
    const bool grouped =
        gpu && mode == 0 && raster && groupKind >= kBlendLayer && groupKind != kBlendShader &&
        !((groupKind == kBlendAlpha || groupKind == kBlendErase) && !parentState.gpuGroups) &&
        gpu->beginBlendGroup();
    ColorTransform groupTransform;
    groupTransform.setIdentity();
    const uint8_t groupDepth = state.blendStack.depth;
    if (grouped) {
        if (ownsTransform) {
            groupTransform = state.colorTransform;
            state.colorTransform.setIdentity();
        }
        state.blendStack.depth = 0;
        ++state.gpuGroups;
    }

    // Over a hardware target, what software painted so far reaches it
    // before a surface is drawn over it, and a blending subtree draws
    // under its own layer state.
    HardwareTarget* target = mode == 0 && !gpu ? hardwareTargetOf(raster) : nullptr;
    const void* outerLayer = raster ? raster->targetLayer : nullptr;
    if (target && usesOwnSurface() && record->surfaceState->surfaceActive) flushAndReclip(raster, innerClip);
    if (target && record && record->blendMode > kBlendNormal) {
        if (!RColor::isFill(innerClip)) flushAndReclip(raster, nullptr);
        raster->targetLayer = &state;
    }
    // The node a bitmap draw paints has its surface laid out where the
    // stage shows it: in the draw it is drawn directly.
    const bool setAside = usesOwnSurface() && surfaceSetAsideInDraw(*this);
    const bool surfaceLive = usesOwnSurface() && record->surfaceState->surfaceActive && !setAside;
    const bool softwareSurface =
        !gpuList || (!gpu && record && record->surfaceState && record->surfaceState->drawOnly);
    const bool cached = mode == 0 && raster && surfaceLive &&
                        (softwareSurface ? drawCachedSurface(raster, state, innerClip) != 0
                                         : gpu && drawCachedSurfaceOnGpu(gpu, raster, state) != 0);
    if (!cached && usesOwnSurface() && !surfaceLive) {
        // Drawn without its surface: a scroll rectangle still moves the
        // content, as the dirty walk placed it.
        RenderStateRecord* own = record->surfaceState;
        // Set aside in a draw: its background covers its bounds in the draw.
        const SRECT stageBounds = own->targetBounds;
        if (setAside) own->targetBounds = subtreeBounds(parentState.matrix, false, false, false, false);
        MATRIX scrolled, scroll = own->scrollMatrix;
        MATRIX::concat(scroll, state.matrix, scrolled);
        if (mode == 0 && raster && (own->features & RenderStateRecord::kScrollRect)) {
            if (gpu)
                gpu->pushScrollClip(own->clipRect, state.matrix);
            else
                applyScrollClip(raster, state, innerClip);
        }
        if (mode == 0 && raster && (own->features & RenderStateRecord::kOpaqueBackground) &&
            !state.matrix.isOffAxis() && raster->intersectsDirty(own->targetBounds)) {
            if (!gpu) {
                own->drawBackground(raster, innerClip, state.blendStack.depth ? &state.blendStack : nullptr);
            } else if (gpu->setTextFill(MATRIX{}, 0xFF000000u | (own->backgroundColor & 0xFFFFFF))) {
                const SRECT& b = own->targetBounds;
                gpu->fillTextRect(float(b.xmin), float(b.ymin), float(b.xmax), float(b.ymax));
            }
            flags |= kDrawn;
        }
        own->targetBounds = stageBounds;
        state.matrix = scrolled;
    }
    // On the GPU a filtered node draws into a layer, which its filters then
    // draw from.
    bool filtering = false;
    const RenderStateRecord* surface = record ? record->surfaceState : nullptr;
    if (!cached && mode == 0 && gpu && raster && surface &&
        (surface->features & RenderStateRecord::kFilters) && surface->filterList.count > 0 &&
        !boundsCache.isEmpty()) {
        // The pixels the node's samples touch.
        SRECT pixels = boundsCache;
        if (raster->aaFactor > 1) {
            pixels.xmax += raster->aaFactor - 1;
            pixels.ymax += raster->aaFactor - 1;
            pixels.scaleDownBySamples(raster->aaFactor);
        }
        filtering = gpu->beginFilters(pixels);
    }
    // What a filtered node draws into its layer draws in normal mode; its
    // blend levels apply to the filtered image.
    const uint8_t blendDepth = state.blendStack.depth;
    if (filtering) state.blendStack.depth = 0;
    RenderRegions* regions = mode == 0 && raster && host_ ? host_->renderRegions() : nullptr;
    const uint64_t start = regions ? regions->regionTime() : 0;
    if (!cached) renderUpdate(raster, state, innerClip, direct, mapper, mode);
    // The node's paint, its children's within it, for a profiling tool;
    // not for a node left undrawn, nor one shown through its own surface
    // (that surface reports itself). A node whose surface was not drawn
    // (always so on the GPU, which draws cached nodes as they stand) is
    // reported as any other; a text field's paint is told apart.
    if (regions && !((flags & kDrawn) == 0 && !boundsCache.isEmpty()) && !cached) {
        const char* name = kind == kEditTextChar  ? ".rend.update.object.text"
                           : mapper == &ownMapper ? ".rend.update.object.scale9"
                                                  : ".rend.update.object";
        sendPaintRegion(regions, name, raster, start);
    }
    if (filtering) {
        state.blendStack.depth = blendDepth;
        FilterScale scale;
        surface->viewScale(scale.x, scale.y);
        gpu->endFilters(surface->filterList, scale, blendDepth ? &state.blendStack : nullptr);
    }

    // "alpha" keeps what the group does not cover: the group's coverage is
    // its subtree drawn once more, fully opaque.
    if (grouped && groupKind == kBlendAlpha && gpu->beginGroupCoverage()) {
        if (cached) {
            // A cached node's texture covers its whole rectangle.
            const RenderStateRecord* own = record->surfaceState;
            const int32_t factor = std::max(1, own->sampleFactor()),
                          samples = std::max(1, int32_t(raster->aaFactor));
            const float x0 = float(own->originX / factor * samples),
                        y0 = float(own->originY / factor * samples);
            if (gpu->setTextFill(MATRIX{}, 0xFF000000u))
                gpu->fillTextRect(x0, y0, x0 + float(own->surfaceWidth * samples),
                                  y0 + float(own->surfaceHeight * samples));
        } else {
            DrawState opaque;
            DrawState::copy(opaque, state, raster);
            opaque.gpuGroups = state.gpuGroups;
            opaque.colorTransform.aMul = 0;
            opaque.colorTransform.aAdd = 255;
            opaque.colorTransform.updateFlags();
            renderUpdate(raster, opaque, innerClip, direct, mapper, mode);
        }
        gpu->endGroupCoverage();
    }
    if (grouped) {
        state.blendStack.depth = groupDepth;
        gpu->endBlendGroup(groupKind, groupTransform);
    }
    if (pushed && ownsTransform) {
        // Fills added under the layer use its transform until the paint.
        BlendStack& stack = state.blendStack;
        LayerTransform*& own = stack.transforms[stack.depth - 1];
        DisplayList* list = displayList();
        if (list && mode == 0) {
            list->retireLayerTransform(own);
            own = nullptr;
        } else {
            freeBlendEntry(stack, stack.depth - 1, raster);
        }
    }
    if (target) raster->targetLayer = outerLayer;
    if (mode == 0 && gpu)
        for (int32_t level = gpu->clipDepth(); level > clipLevels; --level) gpu->popClip();
}

void SObject::sendPaintRegion(RenderRegions* regions, const char* name, const RasterContext* raster,
                              uint64_t start) {
    SRECT rect = boundsCache;
    if (!rect.isEmpty()) {
        const SPOINT origin = surfaceOffsetSum();
        rect.xmin += origin.x;
        rect.xmax += origin.x;
        rect.ymin += origin.y;
        rect.ymax += origin.y;
    }
    regions->sendRegion(name, this, rect, std::max(1, int32_t(raster->aaFactor)), start,
                        regions->changedSinceRender(this));
}

int32_t SObject::renderUpdate(RasterContext* raster, DrawState& state, RColor* clip, void* direct,
                              const Scale9Mapper* scale9, int32_t mode) {
    IGPUCompositing* gpu = gpuInterfaceOf(this);
    bool draw = raster && raster->intersectsDirty(boundsCache);
    // A shape stretched by its parent's scale-9 grid may draw outside its
    // own bounds: the parent's whole area decides.
    if (!draw && raster && parent && (kind == kShapeChar || kind == kMorphShapeChar)) {
        const SObjectAuxiliaryData* up = parent->auxRead();
        if (up && !up->scale9Grid.isEmpty()) {
            DrawState parentState;
            parent->parentChainState(parentState, nullptr, false);
            parentState.concatNode(parent->matrix, nullptr);
            SRECT device;
            const SRECT area = parent->edgeBoundsWithChildren();
            if (!area.isEmpty()) parentState.matrix.transformRect(area, device);
            draw = raster->intersectsDirty(device);
        }
    }

    // On the GPU "alpha" and "erase" only act inside a "layer" parent.
    const BlendStack& stack = state.blendStack;
    if (gpu && stack.depth) {
        const uint8_t top = stack.kinds[stack.depth - 1];
        if ((top == kBlendAlpha || top == kBlendErase) &&
            !(stack.depth >= 2 && stack.kinds[stack.depth - 2] == kBlendLayer))
            return 1;
    }

    if (mode == 0) {
        if (draw) {
            if (kind == kEditTextChar) {
                renderTextNode(raster, state, clip, static_cast<SurfaceDrawingContext*>(direct), scale9);
                if (host_ && host_->contentError()) return 1;
                flags |= kDrawn;
            } else {
                const ColorTransform& cx = state.colorTransform;
                // A 3D container's own content lies flat where it stands in
                // its surface.
                const SObjectAuxiliaryData* own = auxRead();
                const bool flatInContainer =
                    own && own->surfaceState && raster == &own->surfaceState->raster && is3DContainer();
                DrawState placed;
                if (flatInContainer) {
                    DrawState::copy(placed, state, raster);
                    placed.matrix = containerContentMatrix(state.matrix);
                }
                const DrawState& drawn = flatInContainer ? placed : state;
                // A node faded out entirely builds nothing yet counts as drawn.
                if ((cx.aMul != 0 || cx.aAdd != 0) &&
                    !(kind == kScriptBitmapChar &&
                      (gpu ? drawBitmapOnGpu(gpu, state) : drawBitmapDirect(raster, state, clip))) &&
                    !(gpu && (drawGraphicsOnGpu(*this, gpu, drawn, scale9) ||
                              ((kind == kShapeChar || kind == kMorphShapeChar) &&
                               drawShapeOnGpu(*this, gpu, drawn, scale9))))) {
                    buildEdges(drawn, scale9, false, false);
                    if (host_ && host_->contentError()) return 1;
                    // A video's stream or source may show it itself; over a
                    // hardware target solid rectangles are filled by the
                    // target.
                    const bool filled = (kind == kVideoChar && renderVideoNode(raster, state, clip, true)) ||
                                        (!gpu && edges && hardwareTargetOf(raster) &&
                                         (!RColor::isFill(clip) || rectangularClip(clip, nullptr, true)) &&
                                         drawAsRectangles(raster, clip, state));
                    if (!gpu && raster && edges && !filled)
                        raster->addShape(static_cast<REdge*>(edges), colors, clip,
                                         state.blendStack.depth ? &state.blendStack : nullptr);
                    // On the GPU the picture is a bitmap-filled rectangle.
                    if (gpu && kind == kVideoChar && !filled) drawVideoOnGpu(gpu, state);
                } else if (kind == kVideoChar && cx.aMul == 0 && cx.aAdd == 0) {
                    // Its stream keeps its state while nothing is drawn.
                    renderVideoNode(raster, state, clip, false);
                }
                flags |= kDrawn;
            }
        } else if (firstChild && !gpu && raster && state.blendStack.depth >= 1 &&
                   state.blendStack.depth <= BlendStack::kMaxLevels) {
            // The children's fills group under a fresh layer number.
            raster->nextShape(&state.blendStack);
        }
    }

    // Into a 3D node's own surface goes its own content only when its
    // children are projected on their own.
    const SObjectAuxiliaryData* own = auxRead();
    const bool ownContentOnly =
        raster && own && own->surfaceState && raster == &own->surfaceState->raster && holds3DChildren();
    for (SObject* child = firstChild; child;) {
        if (ownContentOnly) break;
        const SObjectAuxiliaryData* childRecord = child->auxRead();
        if (childRecord && childRecord->clipDepth != 0) {
            child = child->updateClipBracket(raster, state, clip, direct, mode);
        } else {
            if (host_ && host_->actionsHook()) return 1;
            child->updateTree(raster, state, clip, direct, scale9, mode);
            child = child->nextSibling;
        }
        if (host_ && host_->contentError()) return 1;
    }
    return 0;
}

} // namespace player
