// The node's side of edge building: the cache rules and the dispatch on
// the kind of the character shown.
#include <cmath>
#include <cstdint>

#include "player/display/DisplayList.h"
#include "player/display/GpuShapeDrawing.h"
#include "player/display/IGPUCompositing.h"
#include "player/display/RenderSupport.h"
#include "player/display/RichEdit.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/Scale9Mapper.h"
#include "player/display/ShapeEdges.h"
#include "player/display/ShapeParser.h"
#include "player/foundation/ContentVersions.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/bitmap/GpuFrameSink.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/vector/GraphicsCommandList.h"
#include "player/render/soft/vector/GraphicsEdges.h"

namespace player {

namespace {

// Tags whose colours carry alpha, and the extended shape tags.
constexpr uint16_t kShapeTagAlpha = 32;
constexpr uint16_t kShapeTagExtended = 83;
constexpr uint16_t kMorphTagExtended = 84;
constexpr uint8_t kWindingRuleFlag = 0x04;
// The parent smooths the bitmaps of its children (auxiliary flag).
constexpr uint32_t kParentSmoothsBitmaps = 0x8;

// A fill over a decoder's frame, which lives in the decoder: the fill keeps
// the decoder until it has let go of the frame's pixels. In a sweep the
// node's record, the decoder's other holder, may be finalized first.
class VideoFrameFill final : public RColor {
public:
    explicit VideoFrameFill(VideoDecoderRef* decoder) : decoder_(decoder) { decoder_->addRef(); }
    ~VideoFrameFill() override {
        releasePaint();
        freeKindData();
        decoder_->dropRef();
    }

private:
    VideoDecoderRef* decoder_;
};

bool matrixCollapses(const MATRIX& m) {
    return (m.getA() == 0 && m.getB() == 0) || (m.getC() == 0 && m.getD() == 0);
}

bool bitmapNodeAlphaLowered(const ColorTransform& t) {
    return t.flags && (t.aMul < 256 || t.aAdd < 0);
}

} // namespace

namespace {
class NodeEdgeReleaser : public EdgeReleaser {
public:
    void releaseEdges(void* chain) override { REdge::freeList(static_cast<REdge*>(chain)); }
};
} // namespace

EdgeReleaser& defaultNodeEdgeReleaser() {
    // Never destroyed: nodes that static objects own are freed at exit,
    // after this function's own statics would have gone.
    static NodeEdgeReleaser* const releaser = new NodeEdgeReleaser;
    return *releaser;
}

bool bitmapMappingExact(const MATRIX& m, int32_t aaFactor) {
    if (m.isOffAxis() || m.getB() != 0 || m.getC() != 0) return false;
    const double want = double(aaFactor) / 20.0, slack = 10.0 / 65536.0;
    const double a = m.getA(), d = m.getD();
    return a > 0 && d > 0 && std::fabs(a - want) <= slack && std::fabs(d - want) <= slack;
}

RasterContext* SObject::rasterContext() const {
    DisplayList* list = displayList();
    return list ? list->raster : nullptr;
}

bool SObject::setDecodedVideoFrame(uint16_t frame) {
    const SObjectAuxiliaryData* record = auxRead();
    if (record && record->decodedVideoFrame == frame) return false;
    SObjectAuxiliaryData* own = makeAuxPrivate();
    if (!own) return false;
    own->decodedVideoFrame = frame;
    return true;
}

void SObject::buildEdges(const DrawState& state, const PointMapper* mapper, bool forHitTest, bool fillsOnly,
                         bool asClip) {
    // On the GPU shapes, morph shapes and drawings are meshes drawn at once
    // (mask geometry too: the interface captures it as a clip level); a
    // hit test still needs the edges.
    const auto* grid = dynamic_cast<const Scale9Mapper*>(mapper);
    if (!forHitTest && (!mapper || grid)) {
        if (IGPUCompositing* gpu = gpuInterfaceOf(this))
            if (drawGraphicsOnGpu(*this, gpu, state, grid) || drawShapeOnGpu(*this, gpu, state, grid)) return;
    }
    RasterContext* raster = rasterContext();
    if (colors && !colors->raster && raster) freeContent();
    // An embedded video's edges show one frame: another ratio rebuilds them.
    if (kind == kVideoChar && (edges || colors) && character && character->videoFrames && !forHitTest) {
        const SObjectAuxiliaryData* video = auxRead();
        if (video && !video->videoStream &&
            video->ratio % character->videoFrames + 1 != video->decodedVideoFrame)
            freeContent();
    }
    // Static text edges built for another matrix or other colours than
    // the state's are built again.
    if (kind == kStaticTextChar && textEdgeKey && textEdgeKey->valid && !forHitTest && !fillsOnly &&
        !asClip && !staticTextEdgesHold(state, false))
        freeContent();
    if (edges || colors) {
        if (!forHitTest && (flags & kHitTestEdges)) {
            freeContent();
            flags &= ~uint32_t(kHitTestEdges);
        }
    }
    if (!edges) {
        if (forHitTest)
            flags |= kHitTestEdges;
        else
            flags &= ~uint32_t(kHitTestEdges);
    }
    if (edges || colors) return;
    const SObjectAuxiliaryData* own = auxRead();
    RichEdit* engine = kind == kEditTextChar && own ? own->richEdit : nullptr;
    if (engine && engine->hasEdgeLists()) return;
    if (contentVersion() >= contentversion::kCollapsedMatrixDrawsNothing && matrixCollapses(state.matrix))
        return;
    if (kind == kEditTextChar) {
        // The field draws itself: its glyphs become the node's edges.
        if (engine && !forHitTest) {
            if (!edgeReleaser) edgeReleaser = &defaultNodeEdgeReleaser();
            engine->setDrawTransform(state.colorTransform);
            engine->drawEdges(state);
        }
        return;
    }
    const bool drawable =
        kind == kShapeChar || kind == kSpriteChar || kind == kMovieRootChar || kind == kTimelineRootChar;
    if (GraphicsCommandList* list = drawable ? graphicsList() : nullptr) {
        if (!edgeReleaser) edgeReleaser = &defaultNodeEdgeReleaser();
        REdge* listHead = nullptr;
        GraphicsEdgeTarget listTarget;
        listTarget.raster = raster;
        listTarget.player = raster ? raster->player : nullptr;
        listTarget.edges = &listHead;
        listTarget.colors = &colors;
        listTarget.clipMask = asClip || (own && own->clipDepth != 0);
        list->buildEdges(this, state.matrix, state.colorTransform, listTarget, forHitTest, fillsOnly, mapper,
                         false);
        edges = listHead;
        return;
    }
    if (kind == kScriptBitmapChar) {
        buildBitmapNodeEdges(state, forHitTest, asClip || (own && own->clipDepth != 0));
        return;
    }
    if (kind == kVideoChar) {
        buildEmbeddedVideoEdges(state, forHitTest);
        return;
    }
    if (kind == kStaticTextChar) {
        buildStaticTextEdges(state, mapper, forHitTest, fillsOnly, asClip);
        return;
    }
    if (!character || (kind != kShapeChar && kind != kMorphShapeChar)) return;
    CharacterRecord* record = character;
    if (!record->data) return;

    if (!edgeReleaser) edgeReleaser = &defaultNodeEdgeReleaser();
    REdge* head = nullptr;
    ShapeEdgeTarget target;
    target.raster = raster;
    target.player = raster ? raster->player : nullptr;
    target.edges = &head;
    target.colors = &colors;
    target.clipMask = asClip || (own && own->clipDepth != 0);

    ShapeParser parser(host(), record->content, this, static_cast<const uint8_t*>(record->data), 0,
                       record->dataLength, state.matrix);
    parser.colorTransform = state.colorTransform;
    parser.aaFactor = raster ? raster->aaFactor : DisplayList::sampleFactor(displayList(), host());
    const SObjectAuxiliaryData* up = parent ? parent->auxRead() : nullptr;
    parser.forceSmoothing = up && (up->auxFlags & kParentSmoothsBitmaps) ? 1 : 0;
    parser.scale9 = mapper;
    parser.prepareFills = forHitTest ? 0 : 1;
    bool built;
    if (kind == kShapeChar) {
        parser.hasAlpha =
            record->definitionCode == kShapeTagAlpha || record->definitionCode == kShapeTagExtended;
        parser.lineStyleForm = record->definitionCode == kShapeTagExtended ? 2 : 0;
        if (contentVersion() >= contentversion::kShapeWindingRule &&
            record->definitionCode == kShapeTagExtended)
            parser.windingRule = record->shapeFlags & kWindingRuleFlag ? 1 : 0;
        built = buildShapeEdges(parser, target, true, fillsOnly);
    } else {
        parser.hasAlpha = 1;
        parser.lineStyleForm = record->definitionCode == kMorphTagExtended ? 2 : 0;
        parser.ratio = own ? own->ratio : 0;
        built = buildMorphEdges(parser, target);
    }
    parser.prepareFills = 1;
    edges = head;
    if (!built || parser.failed()) host()->setContentError(true);
}

Scale9Record gpuScale9Record(const Scale9Mapper& mapper) {
    Scale9Record record;
    record.inner = mapper.grid;
    for (int32_t i = 0; i < 9; ++i) record.slices[i] = mapper.cellMatrices[i];
    record.toRoot = mapper.outerMatrix;
    record.composite = mapper.innerMatrix;
    return record;
}

bool drawShapeOnGpu(SObject& node, IGPUCompositing* gpu, const DrawState& state, const Scale9Mapper* mapper) {
    auto* shapes = dynamic_cast<GpuShapeDrawing*>(gpu);
    CharacterRecord* record = node.character;
    if ((node.kind != kShapeChar && node.kind != kMorphShapeChar) || !shapes || !record || !record->data)
        return false;
    const SObjectAuxiliaryData* up = node.parent ? node.parent->auxRead() : nullptr;
    const bool smoothBitmaps = up && (up->auxFlags & kParentSmoothsBitmaps);
    const LayerRecord* blends = state.blendStack.depth ? &state.blendStack : nullptr;
    Scale9Record grid;
    if (mapper) grid = gpuScale9Record(*mapper);
    if (node.kind == kMorphShapeChar) {
        const SObjectAuxiliaryData* own = node.auxRead();
        const float ratio = float(own ? own->ratio : 0) / 65536.0f;
        return shapes->drawMorphShape(record, ratio, state.matrix, state.colorTransform, blends,
                                      smoothBitmaps, node.contentVersion(), mapper ? &grid : nullptr);
    }
    return shapes->drawShape(record, state.matrix, state.colorTransform, blends, smoothBitmaps,
                             node.contentVersion(), mapper ? &grid : nullptr);
}

bool drawGraphicsOnGpu(SObject& node, IGPUCompositing* gpu, const DrawState& state,
                       const Scale9Mapper* mapper) {
    auto* shapes = dynamic_cast<GpuShapeDrawing*>(gpu);
    const bool drawable = node.kind == kShapeChar || node.kind == kSpriteChar ||
                          node.kind == kMovieRootChar || node.kind == kTimelineRootChar;
    GraphicsCommandList* list = drawable && shapes ? node.graphicsList() : nullptr;
    if (!list) return false;
    Scale9Record grid;
    if (mapper) grid = gpuScale9Record(*mapper);
    return shapes->drawGraphics(*list, state.matrix, state.colorTransform,
                                state.blendStack.depth ? &state.blendStack : nullptr,
                                mapper ? &grid : nullptr);
}

BitmapFillRef* SObject::shownBitmapRef() {
    return kind == kScriptBitmapChar && character ? static_cast<BitmapFillRef*>(character->bitmap) : nullptr;
}

// The character's rectangle filled with the bitmap of its fill reference,
// one bitmap pixel to 20 twips; nothing while the bitmap has no pixels.
SBitmapCore* SObject::shownBitmapStore() {
    auto* ref = character ? static_cast<BitmapFillRef*>(character->bitmap) : nullptr;
    BitmapDataCore* data = ref ? ref->bitmap : nullptr;
    if (!data) return nullptr;
    // An image still shared is drawn from its store; anything else from the
    // bitmap's own pixels (its surface).
    SBitmapCore* bitmap = data;
    if (!data->bits()) {
        SBitmapCore* shared = data->sharedStore();
        if (shared && shared->bits())
            bitmap = shared;
        else
            data->ensureOwnPixels();
    }
    if (bitmap == data && !data->hasPixels() && !data->bits()) return nullptr;
    return bitmap;
}

void SObject::buildBitmapNodeEdges(const DrawState& state, bool forHitTest, bool asClip) {
    auto* ref = character ? static_cast<BitmapFillRef*>(character->bitmap) : nullptr;
    SBitmapCore* bitmap = shownBitmapStore();
    if (!bitmap) return;
    RasterContext* raster = rasterContext();
    const int32_t aaFactor = raster ? raster->aaFactor : DisplayList::sampleFactor(displayList(), host());
    MATRIX m = state.matrix;
    bool snap = false;
    if (!asClip && !forHitTest && aaFactor >= 2) {
        snap = ref->pixelSnapping == 1 || (ref->pixelSnapping == 2 && bitmapMappingExact(m, aaFactor));
        if (snap) {
            const int32_t mask = -aaFactor;
            m.tx = (m.tx + aaFactor / 2) & mask;
            m.ty = (m.ty + aaFactor / 2) & mask;
        }
    }
    if (!edgeReleaser) edgeReleaser = &defaultNodeEdgeReleaser();
    RColor* fill;
    if (asClip) {
        fill = makeClipFill(raster, &colors);
    } else {
        fill = new RColor();
        const uint8_t style =
            uint8_t(BitmapFillData::kClamp | (ref->smoothing ? 0 : BitmapFillData::kHardEdges));
        fill->setBitmap(&state.colorTransform, bitmap, style, MATRIX::fixed(20 << 16, 0, 0, 20 << 16),
                        MATRIX::identity(false));
        if (raster) GraphicsEdges::prepareBitmapFillMatrix(*fill, *raster, contentVersion(), m, nullptr);
        if (bitmapNodeAlphaLowered(state.colorTransform) || bitmap->hasAlpha()) fill->blend = 1;
        fill->raster = raster;
        fill->orderKey = 0;
        fill->next = colors;
        colors = fill;
        if (raster && !forHitTest) fill->setup(raster);
    }
    REdge* head = nullptr;
    EdgeSink sink(raster ? raster->player : nullptr, nullptr, &head);
    addRectEdges(character->shapeBounds, m, fill, aaFactor, sink, nullptr);
    if (snap) snapRectEdges(head, aaFactor);
    edges = head;
}

void SObject::buildEmbeddedVideoEdges(const DrawState& state, bool forHitTest) {
    CharacterRecord* c = character;
    if (!c) return;
    const SObjectAuxiliaryData* aux = auxRead();
    // A stream or an attached source puts its pictures in the store it
    // gave the node (the record's decoder slot); nothing else draws then.
    const bool attached = aux && aux->videoStream;
    // A stage-video plane's node: its plane shows the pictures behind the
    // list.
    if (c->flags & CharacterRecord::kStageVideo) return;
    if (!attached && (!c->videoCodec || !c->videoFrames || !c->videoBlocks[0] || !c->videoBlocks[1])) return;
    VideoDecoderRef* decoder = aux ? aux->videoDecoder : nullptr;
    if (attached && !decoder) return;
    if (!decoder) {
        if (!host_) return;
        decoder = host_->createVideoDecoder(this, c->videoCodec);
        if (!decoder) return;
        decoder->addRef();
        const bool bound = setVideoDecoder(decoder);
        decoder->dropRef();
        if (!bound) return;
        aux = auxRead();
    }
    if (!forHitTest && aux && !attached) {
        // Frames decode in order: from the one after the last decoded (the
        // record keeps it plus one), or from the first when the node went
        // back.
        const int32_t target = aux->ratio % c->videoFrames;
        const int32_t decoded = aux->decodedVideoFrame;
        const int32_t first = decoded == 0 || target < decoded - 1 ? 0 : decoded;
        const uint8_t* const* data = c->videoFrameData();
        const int32_t* lengths = c->videoFrameLengths();
        // The frames before the target only bring the decoder up to it: the
        // picture shown is the walk's last, so only that one counts as shown
        // (a stopped video then holds its picture from the next walk on).
        bool passed = false;
        bool shown = false;
        for (int32_t f = first; f <= target; ++f) {
            if (!data[f] || lengths[f] <= 0) continue;
            if (!decoder->decodeGate(this, data[f], lengths[f])) continue;
            passed = true;
            shown = decoder->decodeFrame(this, data[f], lengths[f]);
        }
        if (passed) decoder->markFrameShown(shown);
        setDecodedVideoFrame(uint16_t(target + 1));
        aux = auxRead();
    }
    auto* bitmap =
        aux ? static_cast<SBitmapCore*>(attached ? decoder->storedPicture() : aux->videoFrame) : nullptr;
    // A frame kept on the GPU is drawn by the GPU; painted here (in
    // software, or into a bitmap), it needs its pixels back.
    if (bitmap && !attached && !bitmap->bits() && frameSinkOf(bitmap) && !forHitTest &&
        (!gpuInterfaceOf(this) || gpuSurfacesHeld()) && decoder->fallBackToBitmap(this)) {
        aux = auxRead();
        bitmap = aux ? static_cast<SBitmapCore*>(aux->videoFrame) : nullptr;
    }
    if (!bitmap || !bitmap->bits() || bitmap->width() <= 0 || bitmap->height() <= 0) return;
    const SRECT& bounds = c->shapeBounds;
    if (bounds.isEmpty()) return;
    RasterContext* raster = rasterContext();
    const int32_t aaFactor = raster ? raster->aaFactor : DisplayList::sampleFactor(displayList(), host());
    if (!edgeReleaser) edgeReleaser = &defaultNodeEdgeReleaser();
    auto* fill = new VideoFrameFill(decoder);
    // The frame's pixels onto the character's bounds (twips).
    const MATRIX frame = MATRIX::fixed(
        int32_t((int64_t(bounds.xmax) - bounds.xmin) * 65536 / bitmap->width()), 0, 0,
        int32_t((int64_t(bounds.ymax) - bounds.ymin) * 65536 / bitmap->height()), bounds.xmin, bounds.ymin);
    const bool smoothing = c->videoFlags & 1;
    fill->setBitmap(&state.colorTransform, bitmap,
                    uint8_t(BitmapFillData::kClamp | (smoothing ? 0 : BitmapFillData::kHardEdges)), frame,
                    MATRIX::identity(false));
    if (raster)
        GraphicsEdges::prepareBitmapFillMatrix(*fill, *raster, contentVersion(), state.matrix, nullptr);
    if (bitmapNodeAlphaLowered(state.colorTransform) || bitmap->hasAlpha()) fill->blend = 1;
    fill->raster = raster;
    fill->orderKey = 0;
    fill->next = colors;
    colors = fill;
    if (raster && !forHitTest) fill->setup(raster);
    REdge* head = nullptr;
    EdgeSink sink(raster ? raster->player : nullptr, nullptr, &head);
    addRectEdges(bounds, state.matrix, fill, aaFactor, sink, nullptr);
    edges = head;
}

} // namespace player
