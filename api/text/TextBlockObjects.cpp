#include "api/text/TextBlockObjects.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "api/system/shared/ApiRoutines.h"
#include "api/text/ContentElementObjects.h"
#include "api/text/TextEngineFormats.h"
#include "host/coregraphics/BitmapContext.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventObject.h"
#include "player/core/InputEventObjects.h"
#include "player/core/PlayerCompatibilityFlags.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/GpuShapeDrawing.h"
#include "player/display/IGPUCompositing.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/ShapeEdges.h"
#include "player/display/SurfaceDrawingContext.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/glyphs/Cinnabar.h"
#include "player/fonts/glyphs/SCinnabarRenderer.h"
#include "player/fonts/glyphs/TextEngineContext.h"
#include "player/fonts/glyphs/TextRenderSettings.h"
#include "player/fonts/layout/GlyphBuffer.h"
#include "player/fonts/layout/LineFitting.h"
#include "player/fonts/layout/LineStream.h"
#include "player/fonts/layout/Shaping.h"
#include "player/fonts/layout/TextAnalysis.h"
#include "player/fonts/layout/UnicodeData.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/glyph/GlyphRun.h"
#include "player/render/soft/glyph/GpuGlyphTarget.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/text/device/PlatformEDevice.h"
#include "player/text/richedit/RichEdit.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/RCList.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF16StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/BuiltinClassIndex.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kLineInvalid = 2160;
constexpr int32_t kNullElementFormat = 2175;
constexpr int32_t kUnpairedSurrogate = 2192;
// The character id of the definition text-line nodes are bound to.
constexpr uint16_t kTextLineCharacterId = 0xFFF1;

const char* const kValidityNames[] = {"valid", "possiblyInvalid", "invalid", "static"};
const char* const kRotationNames[] = {"rotate0", "rotate270", "rotate180", "rotate90"};
const char* const kBaselineNames[] = {
    "ideographicTop", "ideographicCenter", "ideographicBottom", "roman", "ascent", "descent"};

int32_t lengthIn2048(double value) {
    return int32_t(value * 2048 + 0.5);
}

int32_t nameIndex(String* value, const char* const* names, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (value->matchesLatin1(names[i], -1)) return i;
    return -1;
}

player::TextEngineContext* engineContextOf(Toplevel* t) {
    auto* c = dynamic_cast<player::PlayerQvmCore*>(t->core());
    player::CorePlayer* p = c ? c->player() : nullptr;
    return p ? player::getTextEngineContext(p->globals(), player::scriptCallerErrors()) : nullptr;
}

player::CTGlobals* globalsOf(Toplevel* t) {
    auto* c = dynamic_cast<player::PlayerQvmCore*>(t->core());
    player::CorePlayer* p = c ? c->player() : nullptr;
    return p ? p->globals() : nullptr;
}

// Set while line creation makes a line: script cannot construct one.
thread_local bool gMakingLine = false;

// A box of a line's own space (y down) turned by a line rotation code: a
// quarter counter-clockwise a step.
void turnBox(int32_t r, int32_t& left, int32_t& right, int32_t& top, int32_t& bottom) {
    const int32_t l = left, rt = right, t = top, b = bottom;
    switch (r & 3) {
    case 1:
        left = t, right = b, top = -rt, bottom = -l;
        break;
    case 2:
        left = -rt, right = -l, top = -b, bottom = -t;
        break;
    case 3:
        left = -b, right = -t, top = l, bottom = rt;
        break;
    default:
        break;
    }
}

// A box (left, right, top, bottom; y up) turned about its origin a quarter
// counter-clockwise a step, as the engine turns an object's box.
void quarterTurned(int32_t box[4], int32_t rotation) {
    for (int32_t r = 0; r < (rotation & 3); ++r) {
        const int32_t left = box[0], right = box[1], top = box[2], bottom = box[3];
        box[0] = -top;
        box[1] = -bottom;
        box[2] = right;
        box[3] = left;
    }
}

player::SRECT turned(int32_t r, player::SRECT box) {
    if (box.isEmpty()) return box;
    turnBox(r, box.xmin, box.xmax, box.ymin, box.ymax);
    return box;
}

// Whether the calling content's compatibility record lacks the switch of
// the current text-line rendering.
bool lacksTextLineRendering(QvmCore* core) {
    auto* flags = dynamic_cast<player::PlayerCompatibilityFlags*>(core->currentCompatibilityFlags());
    return flags && !flags->isRecordBitSet(player::PlayerCompatibilityFlags::kTextLineRendering);
}

bool isBreakingSpace(char16_t c) {
    return c == 0x20 || c == 0x09 || c == 0x3000 || c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029;
}

} // namespace

// ---- The paragraph

EngineParagraph::~EngineParagraph() {
    if (buffer) buffer->destroy();
    if (policy) ::fonts::releasePolicy(policy);
}

int32_t EngineParagraph::length() const {
    return (buffer ? buffer->length : 0) + 1;
}

int32_t EngineParagraph::textIndexOf(int32_t p) const {
    if (!buffer || p >= buffer->length) return int32_t(text.size());
    return int32_t(buffer->offset(std::max(p, 0)));
}

// ---- The text-line node: draws the line's glyphs. Device-font glyphs are
// drawn by the line's text device onto a surface of the node, painted as a
// bitmap; engine-font glyphs become glyph images of the glyph renderer.
// Glyphs too large for images, and every glyph of a mask or on the GPU, are
// drawn as outline edges.

namespace {

// Through a glyph renderer context: the largest glyph height in device
// twips, and how far its images may reach past the line's bounds (twips).
constexpr float kLargestContextGlyph = 2000;
constexpr int32_t kContextMargin = 60;
// How far the glyphs of a synthetic italic lean: x moves by this much of y.
constexpr float kSyntheticSlant = 0.2f;

bool maskedOrMask(const player::SObject* node) {
    for (const player::SObject* p = node; p; p = p->parent) {
        if (p->flags & player::kIsMask) return true;
        const player::SObjectAuxiliaryData* aux = p->auxRead();
        if (aux && aux->clipDepth) return true;
    }
    return false;
}

uint32_t premultiplied(uint32_t argb) {
    const uint32_t a = argb >> 24;
    if (a == 255) return argb;
    auto pm = [&](int shift) { return ((argb >> shift & 0xFF) * (a + 1)) >> 8; };
    return a << 24 | pm(16) << 16 | pm(8) << 8 | pm(0);
}

class TextLineNode : public player::SObject {
public:
    explicit TextLineNode(player::DisplayHost* host) : SObject(host) {}
    // The fills go before the bitmap one of them paints, and before the
    // font definitions their glyphs name.
    ~TextLineNode() override {
        freeCaches();
        for (const ContextFont& f : contextFonts_) {
            player::FontEngine* engine = f.record->engine;
            void* font = f.record->font;
            f.record->content = nullptr;
            player::freeFontDefinition(f.record);
            if (engine && font) engine->destroyFont(font);
        }
    }

    static TextLineNode* make(HXgc::GC* gc, player::DisplayHost* host) {
        void* memory = SObject::allocateNode(gc, sizeof(TextLineNode));
        return memory ? new (memory) TextLineNode(host) : nullptr;
    }

    int32_t renderUpdate(player::RasterContext* raster, player::DrawState& state, player::RColor* clip,
                         void* direct, const player::Scale9Mapper* scale9, int32_t mode) override {
        if (mode == 0 && raster) {
            // The glyphs are laid out along the line's own direction: its
            // rotation goes before the node's matrix.
            auto* line = static_cast<TextLineObject*>(static_cast<ScriptObject*>(getScriptObject()));
            const int32_t r = line ? line->rotationCode() & 3 : 0;
            player::DrawState along = state;
            if (r != 0) {
                static const float kTurns[4][4] = {
                    {1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};
                const player::MATRIX turn =
                    player::MATRIX::floating(kTurns[r][0], kTurns[r][1], kTurns[r][2], kTurns[r][3]);
                player::MATRIX turnCopy = turn, placed = state.matrix;
                player::MATRIX::concat(turnCopy, placed, along.matrix);
            }
            if (player::IGPUCompositing* gpu = player::gpuInterfaceOf(this)) {
                drawOnGpu(raster, along, gpu);
            } else {
                auto* target = static_cast<player::SurfaceDrawingContext*>(direct);
                const bool straight = drawsStraight(raster, state, clip, target);
                // Device glyphs built for the other way are built again.
                if (builtDevice_ && straight != builtStraight_) freeCaches();
                if (!edges && !colors) buildGlyphs(raster, along, straight);
                if (straight && !straightGlyphs_.empty() && raster->intersectsDirty(boundsCache))
                    drawStraight(raster, along, *target);
            }
        }
        return SObject::renderUpdate(raster, state, clip, direct, scale9, mode);
    }

    // The content file whose text settings and tables its glyphs follow.
    void setOwnerContent(player::CharacterContent* content) { ownerContent_ = content; }

    // Lets the node build its edges again at its next update.
    void lineChanged() {
        runsBuilt_ = false;
        freeContent();
        invalidate(player::kNodeChanged);
    }

private:
    // The font definition a face's glyphs are drawn through: the one its
    // font was defined by, or one made for a device face and kept with it.
    static player::CharacterRecord* fontOf(player::TextEngineContext* context, ::fonts::FontFace* face) {
        return player::richtext::engineFontOfFace(context, face);
    }

    // The font definition a face's glyphs go through the node's glyph
    // renderer context by: one of the node's own, naming the content file
    // whose settings and tables the glyphs follow (the face's shared one
    // names none, as faces outlive content files).
    player::CharacterRecord* contextFontOf(::fonts::FontFace* face) {
        for (const ContextFont& f : contextFonts_)
            if (f.face == face) return f.record;
        void* engineFont = context_->fontForFace(face);
        if (!engineFont) return nullptr;
        auto* record = new player::CharacterRecord();
        record->initEngineFont(context_, engineFont);
        // Keyed by the face in the caches, as every node drawing it is.
        const auto bits = uint64_t(reinterpret_cast<uintptr_t>(face));
        record->shapeHash = uint32_t(bits >> 4) ^ uint32_t(bits >> 36) ^ 0x9E3779B9u;
        record->content = ownerContent_;
        contextFonts_.push_back({face, record});
        return record;
    }

    player::CorePlayer* corePlayer(TextLineObject* line) const {
        auto* c = dynamic_cast<player::PlayerQvmCore*>(line->core());
        return c ? c->player() : nullptr;
    }

    // Run pixels (y down) to device pixels, from the node's matrix at the
    // raster's anti-alias factor f.
    static player::FMATRIX runToDevice(const player::FMATRIX& m, int32_t f) {
        return {m.a * 20.0f / float(f), m.b * 20.0f / float(f), m.c * 20.0f / float(f),
                m.d * 20.0f / float(f), m.tx / float(f),        m.ty / float(f)};
    }

    // Device glyphs go straight into the paint's surface when the walk
    // hands a drawing context over the surface being painted that takes
    // them, outside masks, clips and blend layers (which need the glyphs as
    // a bitmap of their own).
    bool drawsStraight(player::RasterContext* raster, const player::DrawState& state, player::RColor* clip,
                       const player::SurfaceDrawingContext* target) const {
        if (!target || !target->surface() || target->surface() != raster->surface ||
            target->refusesDirectDrawing() || !raster->pixels)
            return false;
        return state.blendStack.depth == 0 && !player::RColor::isFill(clip) && !maskedOrMask(this);
    }

    // straight: device glyphs are kept for drawStraight instead of being
    // drawn into the node's surface.
    void buildGlyphs(player::RasterContext* raster, const player::DrawState& state, bool straight) {
        builtDevice_ = false;
        builtStraight_ = straight;
        straightGlyphs_.clear();
        auto* line = static_cast<TextLineObject*>(static_cast<ScriptObject*>(getScriptObject()));
        if (!line || line->glyphs().empty()) return;
        if (!context_) context_ = engineContextOf(line->toplevel());
        if (!context_) return;
        if (!edgeReleaser) edgeReleaser = &player::defaultNodeEdgeReleaser();
        const std::vector<LineGlyph>& glyphs = runsOf(*line);
        player::CorePlayer* p = corePlayer(line);
        const int32_t f = std::max(1, raster->aaFactor);
        player::FMATRIX m;
        state.matrix.toFloat(m);
        const player::FMATRIX placement = runToDevice(m, f);
        // Images only in software, never for masks, and only for glyphs the
        // matrix keeps small.
        const bool images = p && !player::gpuInterfaceOf(this) && !maskedOrMask(this);
        // Device glyphs go through the surface when the line stays upright
        // at one scale.
        const bool upright = m.b == 0 && m.c == 0 && m.a > 0 && m.a == m.d;
        std::vector<const LineGlyph*> outlines;
        std::vector<const LineGlyph*> device;
        // The glyph fill of the engine-font glyph images and the box they
        // cover (device pixels).
        player::RColor* imageRecord = nullptr;
        player::SRECT inked;
        // The glyph renderer context of lines made for older content, and
        // the fill its images go into.
        std::unique_ptr<player::SCinnabarRenderer> context;
        player::RColor* contextRecord = nullptr;
        size_t i = 0;
        while (i < glyphs.size()) {
            const size_t j = runEnd(i);
            const LineGlyph& first = glyphs[i];
            const bool small = player::richtext::glyphRendererTakes(m, f, first.size / 2048.0);
            player::TextEngineFontSet* set = context_->fontSet();
            const bool isDevice = set && set->isDeviceFace(first.face);
            if (images && small && isDevice && upright && first.rotation == 0) {
                for (size_t k = i; k < j; ++k) device.push_back(&glyphs[k]);
            } else if (images && !isDevice && line->rendersThroughContext() && first.rotation == 0) {
                if (!drawThroughContext(raster, state, nullptr, glyphs, i, j, context, contextRecord,
                                        outlines))
                    for (size_t k = i; k < j; ++k) outlines.push_back(&glyphs[k]);
            } else if (!(images && small && !isDevice &&
                         drawImages(state, placement, glyphs, i, j, imageRecord, inked))) {
                for (size_t k = i; k < j; ++k) outlines.push_back(&glyphs[k]);
            }
            i = j;
        }
        if (imageRecord && !inked.isEmpty()) {
            // The record paints its images inside the box they cover.
            const player::MATRIX toSamples =
                player::MATRIX::floating(float(f) / 20.0f, 0, 0, float(f) / 20.0f);
            auto** head = reinterpret_cast<player::REdge**>(&edges);
            player::EdgeSink sink(raster->player, nullptr, head);
            player::addRectEdges(player::SRECT{(inked.xmin - 1) * 20, (inked.xmax + 1) * 20,
                                               (inked.ymin - 1) * 20, (inked.ymax + 1) * 20},
                                 toSamples, imageRecord, f, sink, nullptr);
        }
        if (contextRecord && !line->glyphBounds().isEmpty()) {
            // The context's record paints its images inside the line's bounds.
            player::SRECT area = line->glyphBounds();
            area.xmin -= kContextMargin;
            area.ymin -= kContextMargin;
            area.xmax += kContextMargin;
            area.ymax += kContextMargin;
            auto** head = reinterpret_cast<player::REdge**>(&edges);
            player::EdgeSink sink(raster->player, nullptr, head);
            player::addRectEdges(area, state.matrix, contextRecord, f, sink, nullptr);
        }
        if (!device.empty()) {
            builtDevice_ = true;
            if (straight)
                for (const LineGlyph* g : device) straightGlyphs_.push_back(size_t(g - glyphs.data()));
            else
                drawDeviceGlyphs(raster, state, placement, device, p);
        }
        for (const LineGlyph* g : outlines) addOutline(raster, state, *g);
    }

    // The device glyphs kept by buildGlyphs, drawn by the line's text device
    // straight into the surface being painted, within the areas painted.
    // What the raster holds so far is painted first; what is drawn after
    // composes over the text.
    void drawStraight(player::RasterContext* raster, const player::DrawState& state,
                      const player::SurfaceDrawingContext& target) {
        auto* line = static_cast<TextLineObject*>(static_cast<ScriptObject*>(getScriptObject()));
        if (!line || !ensureDevice(corePlayer(line))) return;
        const std::vector<LineGlyph>& all = runsOf(*line);
        std::vector<const LineGlyph*> glyphs;
        for (size_t i : straightGlyphs_)
            if (i < all.size()) glyphs.push_back(&all[i]);
        if (glyphs.empty()) return;
        const int32_t f = std::max(1, raster->aaFactor);
        player::FMATRIX m;
        state.matrix.toFloat(m);
        const player::FMATRIX placement = runToDevice(m, f);
        player::SRECT box = deviceBox(placement, glyphs);
        player::SRECT::intersectionOf(box, box, raster->bounds);
        player::SRECT::intersectionOf(box, box, target.clip());
        if (box.isEmpty() || box.xmax <= box.xmin || box.ymax <= box.ymin) return;
        player::BitmapSurface* surface = target.surface();
        int64_t stride = 0;
        auto* origin = reinterpret_cast<uint32_t*>(surface->pixelAddress(0, 0, stride));
        if (!origin || stride <= 0 || stride % 4 != 0) return;
        // The painted areas the glyphs reach; nothing is painted ahead
        // when there are none.
        std::vector<player::SRECT> areas;
        for (int32_t i = 0; i < raster->dirtyCount; ++i) {
            player::SRECT area = raster->dirtyRects[i];
            if (area.isEmpty()) continue;
            if (f != 1) area.scaleDownBySamples(f);
            player::SRECT::intersectionOf(area, area, box);
            if (!area.isEmpty() && area.xmax > area.xmin && area.ymax > area.ymin) areas.push_back(area);
        }
        if (areas.empty()) return;
        player::paintBits(*raster);
        raster->reset();
        raster->composite = 1;
        hostcg::BitmapContext pixels =
            hostcg::BitmapContext::over(origin, surface->width(), surface->height(), size_t(stride / 4));
        for (const player::SRECT& area : areas) {
            player::richtext::DeviceClipScope scope(&pixels, area);
            drawDeviceRuns(pixels, state, placement, glyphs, 0, 0);
        }
        raster->setDisplayFlag();
    }

    // One run of engine-font glyphs through the node's glyph renderer
    // context (made on the first run): advanced anti-aliasing, grid fitted
    // to subpixels on the GPU or with horizontal-stem hinting, else not at
    // all. False when the run is drawn as outlines instead: a turned, skewed
    // or mirrored matrix, a glyph too large for images, or the "normal"
    // rendering mode in software.
    bool drawThroughContext(player::RasterContext* raster, const player::DrawState& state,
                            player::IGPUCompositing* gpu, const std::vector<LineGlyph>& glyphs, size_t from,
                            size_t to, std::unique_ptr<player::SCinnabarRenderer>& context,
                            player::RColor*& record, std::vector<const LineGlyph*>& outlines) {
        const LineGlyph& first = glyphs[from];
        if (first.mode != 0 && !gpu) return false;
        auto* line = static_cast<TextLineObject*>(static_cast<ScriptObject*>(getScriptObject()));
        player::CorePlayer* p = corePlayer(line);
        player::Cinnabar* renderer = p ? p->getCinnabar() : nullptr;
        player::CharacterRecord* font = contextFontOf(first.face);
        if (!renderer || !font || !font->content) return false;
        player::FMATRIX m;
        state.matrix.toFloat(m);
        if (m.b != 0 || m.c != 0 || m.a <= 0 || m.d <= 0) return false;
        if (player::TextRenderSettings* settings = player::TextRenderSettings::refresh(this)) {
            settings->antiAliasType = player::TextRenderSettings::kAdvanced;
            settings->gridFitType = gpu || first.hinting == 1 ? player::TextRenderSettings::kFitSubpixel
                                                              : player::TextRenderSettings::kFitNone;
        }
        if (!context)
            context = std::make_unique<player::SCinnabarRenderer>(
                renderer, this, nullptr, state.matrix, &state.matrix, std::max(1, raster->aaFactor));
        const int32_t heightTwips = int32_t(first.size / 2048.0 * 20);
        if (context->scaleY * float(heightTwips) > kLargestContextGlyph) return false;
        if (!record) record = context->prepare(false, false, false);
        if (!record) return false;
        uint32_t color = state.colorTransform.applyToColor(first.argb);
        if (!gpu) color = premultiplied(color);
        const int32_t fontId = int32_t(font->shapeHash & 0x7FFFFFFF);
        for (size_t k = from; k < to; ++k) {
            // The renderer takes a glyph by the character it stands for, or
            // one no character maps to (a ligature, an alternate form) by
            // its index.
            const uint16_t code = font->charForGlyph(uint16_t(glyphs[k].glyph));
            const int32_t x = int32_t(std::lround(glyphs[k].x * 20.0 / 2048.0));
            const int32_t y = int32_t(std::lround(-glyphs[k].y * 20.0 / 2048.0));
            const bool placed =
                code != player::CharacterRecord::kNoGlyph
                    ? context->placeGlyph(font, record, fontId, code, color, heightTwips, x, y, false)
                    : context->placeIndexedGlyph(font, record, fontId, uint16_t(glyphs[k].glyph), color,
                                                 heightTwips, x, y);
            if (!placed) outlines.push_back(&glyphs[k]);
        }
        return true;
    }

    // On the GPU every glyph is a glyph image, drawn now through the GPU's
    // glyph pages in the node's place in the painting order.
    void drawOnGpu(player::RasterContext* raster, const player::DrawState& state,
                   player::IGPUCompositing* gpu) {
        auto* line = static_cast<TextLineObject*>(static_cast<ScriptObject*>(getScriptObject()));
        if (!line || line->glyphs().empty() || !raster->intersectsDirty(boundsCache)) return;
        const player::ColorTransform& cx = state.colorTransform;
        if ((cx.aMul == 0 && cx.aAdd == 0) || maskedOrMask(this)) return;
        auto* onGpu = dynamic_cast<player::GpuShapeDrawing*>(gpu);
        player::GpuGlyphTarget* target = onGpu ? onGpu->glyphTarget() : nullptr;
        player::CorePlayer* p = corePlayer(line);
        player::Cinnabar* renderer = p ? p->getCinnabar() : nullptr;
        if (!target || !renderer) return;
        if (!context_) context_ = engineContextOf(line->toplevel());
        if (!context_) return;
        const int32_t f = std::max(1, raster->aaFactor);
        player::FMATRIX m;
        state.matrix.toFloat(m);
        const player::FMATRIX placement = runToDevice(m, f);
        bool lcd = false;
        player::SRECT area;
        std::unique_ptr<player::RColor> record(
            renderer->prepareDeviceGlyphs(nullptr, player::SRECT{}, true, lcd, area));
        const std::vector<LineGlyph>& glyphs = runsOf(*line);
        std::vector<player::EngineGlyphItem> items;
        // Device glyphs go through the line's surface when it stays upright
        // at one scale, as in software.
        const bool upright = m.b == 0 && m.c == 0 && m.a > 0 && m.a == m.d;
        player::TextEngineFontSet* set = context_->fontSet();
        std::vector<const LineGlyph*> device;
        std::unique_ptr<player::SCinnabarRenderer> context;
        player::RColor* contextRecord = nullptr;
        std::vector<const LineGlyph*> left;
        for (size_t i = 0, j = 0; i < glyphs.size(); i = j) {
            j = runEnd(i);
            const bool isDevice = set && set->isDeviceFace(glyphs[i].face);
            if (upright && isDevice && glyphs[i].rotation == 0) {
                for (size_t k = i; k < j; ++k) device.push_back(&glyphs[k]);
                continue;
            }
            player::CharacterRecord* font = fontOf(context_, glyphs[i].face);
            if (!font) continue;
            items.clear();
            left.clear();
            if (!isDevice && line->rendersThroughContext() && glyphs[i].rotation == 0 &&
                drawThroughContext(raster, state, gpu, glyphs, i, j, context, contextRecord, left)) {
                // What the context could not take goes as the engine's images.
                for (const LineGlyph* g : left) items.push_back({g->x, -g->y, g->glyph});
            } else {
                for (size_t k = i; k < j; ++k) items.push_back({glyphs[k].x, -glyphs[k].y, glyphs[k].glyph});
            }
            if (items.empty()) continue;
            const float size = float(glyphs[i].size / 2048.0);
            const player::MATRIX glyphMatrix =
                turnedGlyphs(glyphs[i].rotation, leaning(glyphs[i].face, placement, size));
            // The GPU's glyph program takes the colour unpremultiplied.
            const uint32_t color = cx.applyToColor(glyphs[i].argb);
            renderer->drawEngineGlyphs(
                record.get(), font, items.data(), int32_t(items.size()), placement, glyphMatrix, color,
                placement.b == 0 && placement.c == 0 && glyphs[i].rotation == 0, false, nullptr, true);
        }
        for (player::RColor* drawn : {contextRecord, record.get()}) {
            auto* run = drawn && drawn->kind == player::RColor::kGlyphMask
                            ? static_cast<player::GlyphRun*>(drawn->data)
                            : nullptr;
            if (!run || !run->glyphCount) continue;
            player::drawGlyphRunGpu(*run, *target);
            if (player::GpuGlyphCompositor* compositor = target->glyphCompositor()) compositor->flushGlyphs();
        }
        // The context's record was linked to the node: it goes with the pass.
        if (contextRecord) {
            context.reset();
            freeCaches();
        }
        if (!device.empty()) drawDeviceGlyphs(raster, state, placement, device, p, gpu);
    }

    // A glyph matrix (em to device, y down) turned first by a run's turn.
    static player::MATRIX turnedGlyphs(int32_t turn, const player::MATRIX& glyphMatrix) {
        if ((turn & 3) == 0) return glyphMatrix;
        static const float kTurns[4][4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};
        player::MATRIX t = player::MATRIX::floating(kTurns[turn & 3][0], kTurns[turn & 3][1],
                                                    kTurns[turn & 3][2], kTurns[turn & 3][3]);
        player::MATRIX g = glyphMatrix, out;
        player::MATRIX::concat(t, g, out);
        return out;
    }

    // How far a face's glyphs lean: a fifth of their height when the face
    // slants them itself (italic asked of a family without one), else 0.
    static float slantOf(::fonts::FontFace* face) {
        return face && ::fonts::faceSyntheticItalic(face) ? kSyntheticSlant : 0.0f;
    }

    // The glyph matrix (em to device pixels, y down) of a run at size
    // pixels: the placement scaled, leaning x by the face's slant of y up.
    static player::MATRIX leaning(::fonts::FontFace* face, const player::FMATRIX& placement, float size) {
        const float lean = slantOf(face);
        return player::MATRIX::floating(placement.a * size, placement.b * size,
                                        (placement.c - lean * placement.a) * size,
                                        (placement.d - lean * placement.b) * size);
    }

    // The line's glyphs in runs of one key, as the line's glyph stream
    // gives them (enumerated once a line), and the first glyph of each run.
    const std::vector<LineGlyph>& runsOf(TextLineObject& line) {
        if (runsBuilt_) return runGlyphs_;
        runsBuilt_ = true;
        runGlyphs_.clear();
        runStarts_.clear();
        struct Collect : player::richtext::TextRunSink {
            TextLineNode* node;
            void drawRun(const player::richtext::TextRunKey& key,
                         const player::richtext::TextGlyphItem* items, int32_t count) override {
                node->runStarts_.push_back(node->runGlyphs_.size());
                for (int32_t k = 0; k < count; ++k) {
                    LineGlyph g{const_cast<::fonts::FontFace*>(key.face),
                                items[k].glyph,
                                key.size,
                                key.argb,
                                items[k].x,
                                items[k].y};
                    g.hinting = key.hinting;
                    g.mode = key.mode;
                    g.rotation = key.turn();
                    node->runGlyphs_.push_back(g);
                }
            }
        } collect;
        collect.node = this;
        // The line's own turn is the node's matrix's (renderUpdate), so the
        // runs start unturned.
        player::richtext::enumerateRuns(line.lineSource(), player::richtext::TextRunMode::kAll, collect, 0);
        return runGlyphs_;
    }

    // One past the last glyph of the run from i.
    size_t runEnd(size_t i) const {
        auto next = std::upper_bound(runStarts_.begin(), runStarts_.end(), i);
        return next == runStarts_.end() ? runGlyphs_.size() : *next;
    }

    // One run of engine-font glyphs as glyph images into the node's glyph
    // fill (made on the first run), inked widened by their boxes; false when
    // the run cannot be drawn so.
    bool drawImages(const player::DrawState& state, const player::FMATRIX& placement,
                    const std::vector<LineGlyph>& glyphs, size_t from, size_t to, player::RColor*& record,
                    player::SRECT& inked) {
        auto* line = static_cast<TextLineObject*>(static_cast<ScriptObject*>(getScriptObject()));
        player::CorePlayer* p = corePlayer(line);
        player::Cinnabar* renderer = p ? p->getCinnabar() : nullptr;
        player::CharacterRecord* font = fontOf(context_, glyphs[from].face);
        // The "normal" rendering mode keeps outlines in software.
        if (!renderer || !font || glyphs[from].mode != 0) return false;
        if (!record) {
            bool lcd = false;
            player::SRECT area;
            record = renderer->prepareDeviceGlyphs(this, player::SRECT{}, true, lcd, area);
        }
        if (!record) return false;
        std::vector<player::EngineGlyphItem> items;
        items.reserve(to - from);
        for (size_t k = from; k < to; ++k) items.push_back({glyphs[k].x, -glyphs[k].y, glyphs[k].glyph});
        const float size = float(glyphs[from].size / 2048.0);
        const player::MATRIX glyphMatrix =
            turnedGlyphs(glyphs[from].rotation, leaning(glyphs[from].face, placement, size));
        const uint32_t color = premultiplied(state.colorTransform.applyToColor(glyphs[from].argb));
        const bool snap = placement.b == 0 && placement.c == 0 && glyphs[from].rotation == 0;
        renderer->drawEngineGlyphs(record, font, items.data(), int32_t(items.size()), placement, glyphMatrix,
                                   color, snap, false, &inked);
        return true;
    }

    bool ensureDevice(player::CorePlayer* p) {
        if (!device_) {
            player::richtext::DeviceFontHost* host = p ? p->deviceFontHost() : nullptr;
            if (!host) return false;
            device_ = std::make_unique<player::richtext::PlatformEDevice>(host);
        }
        return true;
    }

    // The box (device pixels) the device glyphs may cover: each face's box
    // at the glyph's size, a pixel wider each way; an em each way around
    // the origin for a face without one.
    static player::SRECT deviceBox(const player::FMATRIX& placement,
                                   const std::vector<const LineGlyph*>& glyphs) {
        const float scale = placement.a;
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const LineGlyph* g : glyphs) {
            const double size = g->size / 2048.0 * scale;
            const ::fonts::FontFace* face = g->face;
            const bool boxed = face->unitsPerEm > 0 && face->xMax > face->xMin && face->yMax > face->yMin;
            const double u = boxed ? size / face->unitsPerEm : 0;
            const double x = placement.a * (g->x / 2048.0) + placement.tx;
            const double y = placement.d * (-g->y / 2048.0) + placement.ty;
            x0 = std::min(x0, (boxed ? x + face->xMin * u : x - size) - 1);
            x1 = std::max(x1, (boxed ? x + face->xMax * u : x + size) + 1);
            y0 = std::min(y0, (boxed ? y - face->yMax * u : y - size) - 1);
            y1 = std::max(y1, (boxed ? y - face->yMin * u : y + size) + 1);
        }
        return player::SRECT{int32_t(std::floor(x0)), int32_t(std::ceil(x1)), int32_t(std::floor(y0)),
                             int32_t(std::ceil(y1))};
    }

    // The device glyphs drawn by the line's text device into pixels whose
    // origin lies at (ox, oy) device pixels, run by run.
    void drawDeviceRuns(hostcg::BitmapContext& pixels, const player::DrawState& state,
                        const player::FMATRIX& placement, const std::vector<const LineGlyph*>& glyphs,
                        int32_t ox, int32_t oy) {
        const float scale = placement.a;
        std::vector<player::richtext::DevicePlacedGlyph> placed;
        size_t i = 0;
        while (i < glyphs.size()) {
            size_t j = i + 1;
            while (j < glyphs.size() && glyphs[j]->face == glyphs[i]->face &&
                   glyphs[j]->size == glyphs[i]->size && glyphs[j]->argb == glyphs[i]->argb)
                ++j;
            placed.clear();
            for (size_t k = i; k < j; ++k) {
                const LineGlyph& g = *glyphs[k];
                const float x = float(placement.a * (g.x / 2048.0) + placement.tx) - float(ox);
                const double y = placement.d * (-g.y / 2048.0) + placement.ty - oy;
                placed.push_back({x, int32_t(std::lround(y)), uint16_t(g.glyph)});
            }
            const uint32_t argb = state.colorTransform.applyToColor(glyphs[i]->argb);
            device_->drawEngineGlyphs(&pixels, glyphs[i]->face, float(glyphs[i]->size / 2048.0 * scale), argb,
                                      placed.data(), int32_t(placed.size()), slantOf(glyphs[i]->face));
            i = j;
        }
    }

    // The device-font glyphs: drawn by the line's text device on the node's
    // surface over the box they may cover, then painted as a bitmap.
    void drawDeviceGlyphs(player::RasterContext* raster, const player::DrawState& state,
                          const player::FMATRIX& placement, const std::vector<const LineGlyph*>& glyphs,
                          player::CorePlayer* p, player::IGPUCompositing* gpu = nullptr) {
        if (!ensureDevice(p)) return;
        player::SRECT box = deviceBox(placement, glyphs);
        const player::SRECT visible = raster->bounds;
        player::SRECT::intersectionOf(box, box, visible);
        if (box.isEmpty() || box.xmax <= box.xmin || box.ymax <= box.ymin) return;
        const int32_t w = box.xmax - box.xmin, h = box.ymax - box.ymin;
        hostcg::BitmapContext* surface = offscreen_.prepare(this, w, h);
        if (!surface) return;
        {
            player::richtext::DeviceClipScope scope(surface);
            drawDeviceRuns(*surface, state, placement, glyphs, box.xmin, box.ymin);
        }
        if (!gpu) {
            player::richtext::paintSurfaceThrough(this, raster, *surface, box.xmin, box.ymin,
                                                  offscreen_.bitmap(), contentVersion());
            return;
        }
        // On the GPU the surface is drawn as a bitmap one pixel to a pixel.
        player::SBitmapCore* stored =
            player::richtext::storeSurfacePixels(raster, *surface, offscreen_.bitmap());
        if (!stored) return;
        const int32_t f = std::max(1, raster->aaFactor);
        const player::MATRIX placed =
            player::MATRIX::floating(float(f) / 20.0f, 0, 0, float(f) / 20.0f, box.xmin * f, box.ymin * f);
        gpu->drawBitmap(stored, player::SRECT{0, surface->width() * 20, 0, surface->height() * 20}, placed,
                        player::ColorTransform(), nullptr, false);
    }

    void addOutline(player::RasterContext* raster, const player::DrawState& state, const LineGlyph& g) {
        player::CharacterRecord* font = fontOf(context_, g.face);
        if (!font) return;
        const uint32_t argb = state.colorTransform.applyToColor(g.argb);
        player::RColor* fill = fillFor(argb, raster);
        // The outline comes at 1024 pixels an em in twips, y down.
        const double scale = double(g.size) / 2048.0 / 1024.0;
        player::MATRIX at = player::MATRIX::identity(state.matrix.floatForm());
        if (const float lean = slantOf(g.face)) {
            at = player::MATRIX::floating(float(scale), 0, -lean * float(scale), float(scale));
        } else if (at.floatForm()) {
            at._fp.a = at._fp.d = float(scale);
        } else {
            at._fixed.a = at._fixed.d = int32_t(scale * 65536.0);
        }
        if (g.rotation != 0) at = turnedGlyphs(g.rotation, at);
        at.tx = int32_t(std::lround(g.x * 20.0 / 2048.0));
        at.ty = int32_t(std::lround(-g.y * 20.0 / 2048.0));
        player::MATRIX device, placed = state.matrix;
        player::MATRIX::concat(at, placed, device);
        font->glyphEdges(raster->player, nullptr, fill, reinterpret_cast<player::REdge**>(&edges),
                         uint16_t(g.glyph), device);
    }

    player::RColor* fillFor(uint32_t argb, player::RasterContext* raster) {
        uint32_t highest = 0;
        for (player::RColor* f = colors; f; f = f->next) {
            if (f->kind == player::RColor::kSolid && f->cacheKey == argb) return f;
            highest = std::max(highest, f->orderKey);
        }
        auto* fill = new player::RColor();
        fill->setSolid(nullptr, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
        fill->cacheKey = argb;
        fill->orderKey = highest + 1;
        fill->raster = raster;
        fill->next = colors;
        colors = fill;
        fill->setup(raster);
        return fill;
    }

    player::TextEngineContext* context_ = nullptr;
    struct ContextFont {
        ::fonts::FontFace* face;
        player::CharacterRecord* record;
    };
    std::vector<ContextFont> contextFonts_;
    player::CharacterContent* ownerContent_ = nullptr;
    std::unique_ptr<player::richtext::PlatformEDevice> device_;
    // What the last build did with device glyphs: whether it found any,
    // whether it kept them to draw straight, and which (indices into the
    // line's glyphs).
    bool builtDevice_ = false;
    bool builtStraight_ = false;
    std::vector<size_t> straightGlyphs_;
    // The device glyphs' surface and its bitmap.
    player::richtext::OffscreenTextSurface offscreen_;
    // The line's runs (runsOf).
    bool runsBuilt_ = false;
    std::vector<LineGlyph> runGlyphs_;
    std::vector<size_t> runStarts_;
};

} // namespace

// ---- TextBlock

TextBlockObject::~TextBlockObject() {
    delete paragraph_;
    paragraph_ = nullptr;
    userData_ = 0;
    baselineFontDescription_.clear();
    content_.clear();
    firstInvalidCache_.clear();
    firstLine_.clear();
    lastLine_.clear();
    textJustifier_.clear();
    tabStops_.clear();
    textLineCreationResult_.clear();
}

ScriptObject* TextBlockObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(TextBlockObject)))
        TextBlockObject(cls->ivtable(), cls->prototype());
}

bool TextBlockObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        baselineFontDescription_.trace(gc);
        content_.trace(gc);
        firstInvalidCache_.trace(gc);
        firstLine_.trace(gc);
        lastLine_.trace(gc);
        textJustifier_.trace(gc);
        tabStops_.trace(gc);
        textLineCreationResult_.trace(gc);
        userData_.trace(gc);
    }
    return more;
}

void TextBlockObject::setResult(const char* name) {
    textLineCreationResult_ = name ? core()->internStaticLatin1(name) : nullptr;
}

void TextBlockObject::set_baselineFontSize(double value) {
    if (value < 0) toplevel()->raiseArgumentError(kInvalidParameterError);
    baselineFontSize_ = value;
}

String* TextBlockObject::get_baselineZero() {
    return core()->internStaticLatin1(kBaselineNames[baselineZero_]);
}

void TextBlockObject::set_baselineZero(String* value) {
    Toplevel* t = toplevel();
    if (!value) t->raiseNullArgumentError("baselineZero");
    const int32_t code = nameIndex(value, kBaselineNames, 6);
    if (code < 0) t->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "baselineZero");
    baselineZero_ = code;
}

void TextBlockObject::set_content(ContentElementObject* value) {
    Toplevel* t = toplevel();
    if (value && (value->groupElement() ||
                  !(dynamic_cast<TextElementObject*>(value) || dynamic_cast<GraphicElementObject*>(value) ||
                    dynamic_cast<GroupElementObject*>(value))))
        t->raiseArgumentError(kInvalidParameterError);
    if (ContentElementObject* old = content_) old->setTextBlock(nullptr);
    content_ = value;
    if (value) value->setTextBlock(this);
    invalidateLines(firstLine_, lastLine_, true);
}

void TextBlockObject::set_bidiLevel(int32_t value) {
    if (value < 0) toplevel()->raiseArgumentError(kInvalidParameterError);
    bidiLevel_ = value;
    invalidateLines(firstLine_, lastLine_, true);
}

String* TextBlockObject::get_lineRotation() {
    return core()->internStaticLatin1(kRotationNames[lineRotation_ & 3]);
}

void TextBlockObject::set_lineRotation(String* value) {
    Toplevel* t = toplevel();
    if (!value) t->raiseNullArgumentError("lineRotation");
    const int32_t code = nameIndex(value, kRotationNames, 4);
    if (code < 0) t->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "lineRotation");
    lineRotation_ = code;
    invalidateLines(firstLine_, lastLine_, true);
}

TextLineObject* TextBlockObject::get_firstInvalidLine() {
    if (firstInvalidStale_) {
        firstInvalidStale_ = 0;
        TextLineObject* found = nullptr;
        for (TextLineObject* l = firstLine_; l; l = l->nextLine())
            if (l->validity() != TextLineObject::kValid) {
                found = l;
                break;
            }
        firstInvalidCache_ = found;
    }
    return firstInvalidCache_;
}

void TextBlockObject::setTextJustifier(TextJustifierObject* value) {
    Toplevel* t = toplevel();
    if (!value) t->raiseNullArgumentError("textJustifier");
    if (!dynamic_cast<SpaceJustifierObject*>(value) && !dynamic_cast<EastAsianJustifierObject*>(value))
        t->raiseArgumentError(kInvalidParameterError);
    textJustifier_ = value;
    invalidateLines(firstLine_, lastLine_, true);
}

namespace {

ObjectVectorObject* vectorOfAtom(Atom value) {
    ScriptObject* object = atomKind(value) == kObjectType ? QvmCore::atomToScriptObject(value)
                                                          : reinterpret_cast<ScriptObject*>(value);
    return dynamic_cast<ObjectVectorObject*>(object);
}

} // namespace

Atom TextBlockObject::getTabStops() {
    ObjectVectorObject* v = tabStops_;
    return v ? v->atom() : nullObjectAtom;
}

void TextBlockObject::setTabStops(Atom value) {
    ObjectVectorObject* v = atomIsNull(value) || value == 0 ? nullptr : vectorOfAtom(value);
    if (v) {
        double last = 0;
        for (uint32_t i = 0, n = v->getVectorLength(); i < n; ++i) {
            const Atom a = v->getUnchecked(i);
            auto* stop = atomKind(a) == kObjectType
                             ? dynamic_cast<TabStopObject*>(QvmCore::atomToScriptObject(a))
                             : nullptr;
            if (!stop || stop->position < 0 || stop->position < last)
                toplevel()->raiseArgumentError(kInvalidParameterError);
            last = stop->position;
        }
    }
    tabStops_ = v;
    invalidateLines(firstLine_, lastLine_, true);
}

// ---- Invalidation and lookups

void TextBlockObject::invalidateLines(TextLineObject* first, TextLineObject* last, bool contentChange) {
    if (first && last) {
        TextLineObject* from = contentChange && first->previousLine() ? first->previousLine() : first;
        bool after = false;
        for (TextLineObject* l = from; l; l = l->nextLine()) {
            if (!after) {
                l->setValidityQuietly(TextLineObject::kInvalid);
                if (l == last) after = true;
                continue;
            }
            const int32_t v = l->validity();
            if (contentChange)
                l->setValidityQuietly(TextLineObject::kInvalid);
            else
                l->setValidityQuietly(v == TextLineObject::kValid || v == TextLineObject::kPossiblyInvalid
                                          ? TextLineObject::kPossiblyInvalid
                                          : TextLineObject::kInvalid);
        }
        lineValidityChanged();
    }
    if (contentChange) {
        lineCreationState_ = 0;
        textLineCreationResult_ = nullptr;
    }
}

void TextBlockObject::invalidateRange(int32_t index, int32_t length, bool contentChange) {
    TextLineObject* first = lineAtCharIndex(index, true);
    TextLineObject* last = lineAtCharIndex(length == 0 ? index : index + length - 1, true);
    if (!last) last = lastLine_;
    invalidateLines(first, last, contentChange);
}

void TextBlockObject::invalidateFrom(int32_t index) {
    invalidateLines(lineAtCharIndex(index, true), lastLine_, true);
}

TextLineObject* TextBlockObject::lineAtCharIndex(int32_t index, bool quiet) {
    ContentElementObject* content = content_;
    if (!content) return nullptr;
    if (index < 0 || index >= content->rawTextLength()) {
        if (quiet) return nullptr;
        toplevel()->raiseRangeError(kIndexOutOfBoundsError);
    }
    int32_t sum = 0;
    for (TextLineObject* l = firstLine_; l; l = l->nextLine()) {
        sum += l->rawTextLength();
        if (sum > index) return l;
    }
    return quiet ? nullptr : static_cast<TextLineObject*>(lastLine_);
}

void TextBlockObject::unlinkQuietly(TextLineObject* line) {
    if (!line || line->get_textBlock() != this) return;
    bool listed = false;
    for (TextLineObject* l = firstLine_; l; l = l->nextLine())
        if (l == line) listed = true;
    if (!listed) return;
    releaseLines(line, line);
}

void TextBlockObject::releaseLines(TextLineObject* first, TextLineObject* last) {
    Toplevel* t = toplevel();
    if (!first) t->raiseNullArgumentError("firstLine");
    if (!last) t->raiseNullArgumentError("lastLine");
    int32_t firstAt = -1, lastAt = -1, i = 0;
    for (TextLineObject* l = firstLine_; l; l = l->nextLine(), ++i) {
        if (l == first) firstAt = i;
        if (l == last) lastAt = i;
    }
    if (firstAt < 0 || lastAt < 0) t->raiseArgumentError(kInvalidParameterError);
    if (lastAt < firstAt) std::swap(first, last);
    // Keep them while they are unlinked.
    TextLineObject* before = first->previousLine();
    TextLineObject* after = last->nextLine();
    for (TextLineObject* l = first; l; l = l->nextLine()) l->setValidityQuietly(TextLineObject::kInvalid);
    for (TextLineObject* l = first; l;) {
        TextLineObject* next = l == last ? nullptr : l->nextLine();
        l->setTextBlock(nullptr);
        l->setNext(nullptr);
        l->setPrevious(nullptr);
        l = next;
    }
    if (before) before->setNext(after);
    if (after) after->setPrevious(before);
    if (!before) firstLine_ = after;
    if (!after) lastLine_ = before;
    lineValidityChanged();
}

// ---- The paragraph

void TextBlockObject::releaseLineCreationData() {
    delete paragraph_;
    paragraph_ = nullptr;
    lineCreationState_ = 0;
}

namespace {

struct ParagraphBuilder {
    Toplevel* toplevel;
    EngineParagraph* paragraph;
    player::TextEngineContext* context;
    TextBlockObject* block;

    // Typographic cases: "default", "title" and "caps" ask the font for
    // their forms; "smallCaps" for small capitals of the lower case letters
    // (the font's small-caps forms); the last three change the characters.
    static constexpr int32_t kTitle = 1, kCaps = 2, kSmallCaps = 3, kUppercase = 4, kCapsAndSmallCaps = 6;
    // The shaper's case variant that asks for small capitals of lower case.
    static constexpr uint32_t kSmallCapsVariant = 4;

    // Applies format to positions [first, end); the end after a change of
    // case.
    int32_t applyFormat(ElementFormatObject* format, int32_t first, int32_t end) {
        const int32_t code = format->typographicCase;
        const uint32_t caseVariant = code == kSmallCaps                ? kSmallCapsVariant
                                     : code == kTitle || code == kCaps ? uint32_t(code)
                                                                       : 0;
        ::fonts::GlyphBuffer* b = paragraph->buffer;
        const double size = format->fontSize == 0 ? 12.0 : format->fontSize;
        FontDescriptionObject* description = format->get_fontDescription();
        ::fonts::FontFace* face = description ? resolveFontDescription(toplevel, description)
                                              : context->fallbackFace(player::scriptCallerErrors());
        const ::fonts::LocaleRecord* locale = format->engineLocale();
        const int32_t alignment =
            format->alignmentBaseline == 6 ? format->dominantBaseline : format->alignmentBaseline;
        const uint32_t baselines = uint32_t(alignment & 0xFF) | uint32_t(format->dominantBaseline & 0xFF)
                                                                    << 8;
        const uint32_t argb = (format->color & 0xFFFFFF) | uint32_t(int32_t(format->alpha * 255)) << 24;
        for (int32_t i = first; i < end; ++i) {
            ::fonts::GlyphEntry& e = b->entry(i);
            e.font = face;
            e.fontSize = lengthIn2048(size);
            if (b->isText(i)) e.payload = const_cast<::fonts::LocaleRecord*>(locale);
            e.format[0] = argb;
            e.format[1] = description ? uint32_t(description->cffHinting) : 1;
            e.format[2] = description ? uint32_t(description->renderingMode) : 0;
            b->setBaselineShift(i, -lengthIn2048(format->baselineShift), baselines);
            b->setTracking(i, int32_t(format->trackingLeft / size * 2048 + 0.5),
                           int32_t(format->trackingRight / size * 2048 + 0.5));
            b->setLigatureMask(i, format->ligatureLevel & 0xF);
            b->setBreakOpportunity(i, format->breakOpportunity & 3);
            b->setKerning(i, format->kerning & 3);
            if (b->isText(i)) {
                e.flags2 = (e.flags2 & ~(7u << 2 | 3u << 6 | 3u << 8)) | caseVariant << 2 |
                           uint32_t(format->digitCase & 3) << 6 | uint32_t(format->digitWidth & 3) << 8;
                // "auto" (4) is settled once the characters' clusters are
                // known, by the line's own rotation.
                b->setRotation(i, format->textRotation & 7);
            }
        }
        // Upper and lower case, and capitals with small capitals, change the
        // characters themselves (a character may become several).
        if (format->typographicCase >= kUppercase && format->typographicCase <= kCapsAndSmallCaps)
            end = ::fonts::applyTypographicCase(b, first, end, format->typographicCase - kUppercase + 1);
        return end;
    }

    // The positions from first of an element turned by its text rotation
    // become one embedded run, laid out along the turned direction and
    // never broken: its metrics give its baselines and its extent across.
    void turnRange(ContentElementObject* element, int32_t first) {
        ::fonts::GlyphBuffer* b = paragraph->buffer;
        const int32_t r = element->textRotation() & 3;
        if (r == 0 || b->length <= first) return;
        // Characters of a turned element stand as the element turns them.
        for (int32_t i = first; i < b->length; ++i)
            if (b->rotation(i) == 4) b->setRotation(i, 0);
        int32_t m[8];
        block->runMetrics(first, b->length, m);
        // Graphics inside widen the run's ascent and descent, standing on
        // their alignment baselines.
        for (int32_t i = first; i < b->length; ++i) {
            if (b->kind(i) != ::fonts::kGlyphGraphic || !b->entry(i).payload) continue;
            const auto* graphic = static_cast<const int32_t*>(b->entry(i).payload);
            // Its box (y up, hanging from 0) turned by its own rotation.
            int32_t box[4] = {0, graphic[1], 0, -graphic[2]};
            quarterTurned(box, b->rotation(i));
            const int32_t y0 = box[2], y1 = box[3];
            const ::fonts::GlyphAttributes& a = b->attributes(i);
            const int32_t k = int32_t(a.baselines & 0xFF);
            int32_t e = k == 2 || k == 3 ? -y1 : k == 1 ? -(y0 + y1) / 2 : k == 0 ? -y0 : 0;
            if (k >= 0 && k < 6) e += m[k];
            e += a.baselineShift;
            m[6] = std::max(m[6], y0 + e);
            m[7] = std::min(m[7], y1 + e);
        }
        auto* box = static_cast<int32_t*>(b->allocator->alloc(b->allocator, 9 * sizeof(int32_t)));
        if (!box) player::raiseTextEngineError(1, player::scriptCallerErrors());
        b->makeGroup(first, b->length);
        if (b->error) {
            b->allocator->free(b->allocator, box);
            const int32_t code = b->error;
            b->error = 0;
            player::raiseTextEngineError(code, player::scriptCallerErrors());
        }
        // The positioning block: the rotation, then the eight metrics (its
        // ascent and descent in words 7 and 8); the format words hold the
        // baselines its content is placed on.
        box[0] = r;
        for (int32_t k = 0; k < 8; ++k) box[k + 1] = m[k];
        ::fonts::GlyphEntry& e = b->entry(first);
        e.font = box;
        for (int32_t k = 0; k < 4; ++k) e.format[k] = uint32_t(m[k]);
        b->setRotation(first, r);
    }

    void append(ContentElementObject* element) {
        ::fonts::GlyphBuffer* b = paragraph->buffer;
        if (element->get_eventMirror()) block->contentHasMirrors = 1;
        if (auto* text = dynamic_cast<TextElementObject*>(element)) {
            String* raw = text->rawTextOf();
            if (!raw || raw->length() == 0) return;
            ElementFormatObject* format = text->get_elementFormat();
            if (!format) toplevel->raiseIllegalOperationError(kNullElementFormat);
            UTF16StringCopy units(raw);
            const int32_t begin = element->get_textBlockBeginIndex();
            const int32_t first = b->length;
            b->appendText(units.units, 0, units.length, ::fonts::decodeUtf16Text, begin);
            if (b->error) {
                b->error = 0;
                toplevel->raiseError(kUnpairedSurrogate);
            }
            applyFormat(format, first, b->length);
            for (int32_t i = 0; i < units.length && !paragraph->softHyphens; ++i)
                if (units.units[i] == 0x00AD) paragraph->softHyphens = true;
            turnRange(element, first);
            return;
        }
        if (auto* group = dynamic_cast<GroupElementObject*>(element)) {
            const int32_t first = b->length;
            for (int32_t i = 0, n = group->count(); i < n; ++i)
                if (ContentElementObject* e = group->at(i)) append(e);
            turnRange(element, first);
            return;
        }
        if (auto* graphic = dynamic_cast<GraphicElementObject*>(element)) {
            ElementFormatObject* format = element->get_elementFormat();
            if (!format) toplevel->raiseIllegalOperationError(kNullElementFormat);
            // Without a graphic it takes no position.
            if (!graphic->get_graphic()) return;
            const uint16_t mark = ContentElementObject::kGraphicCharacter;
            const int32_t first = b->length;
            b->appendText(&mark, 0, 1, ::fonts::decodeUtf16Text, element->get_textBlockBeginIndex());
            auto* box = b->error
                            ? nullptr
                            : static_cast<int32_t*>(b->allocator->alloc(b->allocator, 4 * sizeof(int32_t)));
            if (!box) player::raiseTextEngineError(1, player::scriptCallerErrors());
            applyFormat(format, first, b->length);
            b->setRotation(first, element->textRotation() & 3);
            // Left, right, top and bottom, y up: the graphic stands on the baseline.
            box[0] = 0;
            box[1] = lengthIn2048(graphic->elementWidth);
            box[2] = lengthIn2048(graphic->elementHeight);
            box[3] = 0;
            ::fonts::GlyphEntry& e = b->entry(first);
            e.flags = (e.flags & ~7u) | ::fonts::kGlyphGraphic;
            e.payload = box;
            e.font = nullptr;
            e.code = uint32_t(paragraph->graphics.size());
            paragraph->graphics.push_back(graphic);
            return;
        }
        toplevel->raiseArgumentError(2005);
    }
};

} // namespace

void TextBlockObject::prepareLineCreationData() {
    releaseLineCreationData();
    Toplevel* t = toplevel();
    player::TextEngineContext* context = engineContextOf(t);
    if (!context) player::raiseTextEngineError(2, player::scriptCallerErrors());
    auto* paragraph = new EngineParagraph();
    paragraph_ = paragraph;
    int32_t err = 0;
    paragraph->buffer = ::fonts::GlyphBuffer::create(context->allocator(), &err, bidiLevel_);
    if (!paragraph->buffer) player::raiseTextEngineError(err ? err : 1, player::scriptCallerErrors());
    if (ContentElementObject* content = content_) {
        if (String* raw = content->rawTextOf()) {
            UTF16StringCopy units(raw);
            paragraph->text.assign(units.units, size_t(units.length));
        }
        ParagraphBuilder builder{t, paragraph, context, this};
        builder.append(content);
    }
    ::fonts::analyseText(paragraph->buffer, 0, paragraph->buffer->length);
    lineCreationState_ = 1;
}

void TextBlockObject::analyseParagraph() {
    EngineParagraph* p = paragraph_;
    player::TextEngineContext* context = engineContextOf(toplevel());
    ::fonts::GlyphBuffer* b = p->buffer;
    if (p->policy) ::fonts::releasePolicy(p->policy);
    p->policy = nullptr;
    int32_t err = 0;
    TextJustifierObject* justifier = textJustifier_;
    if (dynamic_cast<EastAsianJustifierObject*>(justifier)) {
        p->policy = ::fonts::createEastAsianPolicy(context->allocator(), &err);
    } else {
        const ::fonts::LocaleRecord* locale = ::fonts::parseLocale("en", 2);
        if (justifier && justifier->get_locale()) {
            std::string name;
            UTF16StringCopy units(justifier->get_locale());
            for (int32_t i = 0; i < units.length; ++i) name.push_back(char(units.units[i] & 0x7F));
            if (const ::fonts::LocaleRecord* r = ::fonts::parseLocale(name.c_str(), int32_t(name.size())))
                locale = r;
        }
        p->policy = ::fonts::createSpacePolicy(context->allocator(), &err, locale);
        if (auto* space = dynamic_cast<SpaceJustifierObject*>(justifier); space && p->policy) {
            ::fonts::setSpaceSpacing(p->policy, 1, lengthIn2048(space->minimumSpacing),
                                     lengthIn2048(space->optimumSpacing),
                                     lengthIn2048(space->maximumSpacing));
        }
    }
    if (!p->policy) player::raiseTextEngineError(err ? err : 1, player::scriptCallerErrors());
    if (justifier) ::fonts::setLineJustification(p->policy, justifier->lineJustification);
    // Break opportunities and spacing classes are read from the characters:
    // before shaping turns them into glyphs.
    if (!p->analysed) {
        // In a line turned a quarter clockwise, wide East Asian characters
        // whose rotation is "auto" stand upright (their vertical forms).
        ::fonts::applyAutoRotation(b, 0, b->length, lineRotation_ == 3 ? 1 : 0, 0);
        ::fonts::prepareLineBreaking(b, 0, b->length, p->policy);
        // A soft hyphen is no break of its own: the soft-hyphen breaker
        // offers its word broken there, with a hyphen shown.
        if (p->softHyphens)
            for (int32_t i = 0; i + 1 < b->length; ++i)
                if (b->isText(i) && b->code(i) == 0x00AD && b->breakOpportunity(i + 1) == 2)
                    b->setBreakOpportunity(i + 1, 1);
        ::fonts::shapeRuns(b, 0, b->length, context->fallbackRegistry(), 0);
        if (b->error) player::raiseTextEngineError(b->error, player::scriptCallerErrors());
    }
    p->analysed = true;
    lineCreationState_ = 2;
}

void TextBlockObject::lineMetrics(int32_t first, int32_t end, int32_t out[8]) {
    ::fonts::FontFace* face = nullptr;
    int32_t size = 0;
    if (FontDescriptionObject* d = baselineFontDescription_) {
        face = resolveFontDescription(toplevel(), d);
        size = lengthIn2048(baselineFontSize_);
    } else if (paragraph_ && paragraph_->buffer) {
        ::fonts::GlyphBuffer* b = paragraph_->buffer;
        for (int32_t i = std::max(first, 0); i < std::min(end, b->length); ++i) {
            if (!b->isText(i) || !b->entry(i).font) continue;
            if (!face || b->entry(i).fontSize > size) {
                face = static_cast<::fonts::FontFace*>(b->entry(i).font);
                size = b->entry(i).fontSize;
            }
        }
        // An empty range measures with the font of the text around it.
        if (!face)
            for (int32_t i = std::min(first, b->length) - 1; i >= 0 && !face; --i)
                if (b->isText(i) && b->entry(i).font) {
                    face = static_cast<::fonts::FontFace*>(b->entry(i).font);
                    size = b->entry(i).fontSize;
                }
    }
    int32_t v[6] = {};
    if (face) ::fonts::computeLineBaselines(face, size, baselineZero_, false, v);
    for (int32_t i = 0; i < 6; ++i) out[i] = v[i];
    const bool ideographic = baselineZero_ < 3;
    out[6] = ideographic ? v[0] : v[4];
    out[7] = ideographic ? v[2] : v[5];
}

namespace {

// The first of the sorted stops after index, or the last before it; -1 when
// there is none that way.
int32_t nearestStop(const std::vector<int32_t>& stops, int32_t index, bool forward) {
    if (forward) {
        for (int32_t s : stops)
            if (s > index) return s;
    } else {
        for (auto it = stops.rbegin(); it != stops.rend(); ++it)
            if (*it < index) return *it;
    }
    return -1;
}

} // namespace

int32_t TextBlockObject::boundary(int32_t index, bool forward, bool word) {
    Toplevel* t = toplevel();
    ContentElementObject* content = content_;
    if (!content || index < 0 || index >= content->rawTextLength())
        t->raiseRangeError(kIndexOutOfBoundsError);
    if (TextLineObject* line = lineAtCharIndex(index, false);
        line && line->validity() != TextLineObject::kValid)
        t->raiseIllegalOperationError(kLineInvalid);
    if (lineCreationState_ == 0) {
        QvmCore* c = core();
        TryFrame frame(c);
        try {
            player::TextEngineLockScope lock(globalsOf(t));
            prepareLineCreationData();
        } catch (const ScriptThrow& thrown) {
            frame.resumeAfterThrow();
            releaseLineCreationData();
            if (auto* playerCore = dynamic_cast<player::PlayerQvmCore*>(c))
                playerCore->reportUncaughtErrorFor(thrown.exception, this);
        }
    }
    // Without a paragraph there is nothing to ask.
    if (!paragraph_ || !paragraph_->buffer) t->raiseRangeError(kIndexOutOfBoundsError);
    const std::u16string& text = paragraph_->text;
    const int32_t n = int32_t(text.size());
    int32_t answer = -1;
    if (word) {
        // Word boundaries of the text; spaces count as words of their own.
        const ::fonts::BreakClassSource source{
            [](const void* data, int32_t i) {
                return ::fonts::wordBreakClass((*static_cast<const std::u16string*>(data))[size_t(i)]);
            },
            &text};
        std::vector<int32_t> stops;
        for (int32_t i = 0; i < n;) {
            stops.push_back(i);
            const int32_t next = ::fonts::nextWordBoundary(i, n, source);
            i = next > i ? next : n;
        }
        stops.push_back(n);
        answer = nearestStop(stops, index, forward);
    } else {
        // Atom boundaries: the grapheme clusters of the analysed buffer.
        ::fonts::GlyphBuffer* b = paragraph_->buffer;
        std::vector<int32_t> stops;
        for (int32_t i = 0; i < b->length; ++i)
            if (b->clusterStart(i) || i == 0) stops.push_back(int32_t(b->offset(i)));
        stops.push_back(n);
        std::sort(stops.begin(), stops.end());
        answer = nearestStop(stops, index, forward);
    }
    if (answer < 0) t->raiseArgumentError(kIndexOutOfBoundsError);
    return answer;
}

// ---- Line creation

namespace {

// The tab stops of a line for the fitter: the block's stops relative to the
// line's offset, then the default stops every 48 pixels from the origin.
struct LineTabs {
    std::vector<::fonts::TabStop> stops; // relative to the line, 1/2048 pixel
    double lineOffset = 0;

    static bool next(void* self, ::fonts::Fixed11 natural, ::fonts::TabStop* out) {
        auto* t = static_cast<LineTabs*>(self);
        for (const ::fonts::TabStop& stop : t->stops)
            if (stop.position > natural) {
                *out = stop;
                return true;
            }
        const double x = natural / 2048.0 + t->lineOffset;
        out->position = int32_t((std::floor(x / 48) * 48 + 48 - t->lineOffset) * 2048 + 0.5);
        out->alignment = 1;
        out->decimalCharacter = 0;
        return true;
    }
};

// The soft-hyphen breaker: the word that overflows a line offered broken at
// each of its soft hyphens in turn, as "prefix-" and the rest, with the
// styles of the characters they are made of.
struct SoftHyphens {
    static constexpr char16_t kSoftHyphen = 0x00AD;

    SoftHyphens(EngineParagraph* p, player::TextEngineContext* c, int32_t level,
                const ::fonts::JustificationPolicy* justification)
        : paragraph(p), context(c), bidiLevel(level), policy(justification) {}
    SoftHyphens(const SoftHyphens&) = delete;
    SoftHyphens& operator=(const SoftHyphens&) = delete;

    EngineParagraph* paragraph;
    player::TextEngineContext* context;
    int32_t bidiLevel;
    const ::fonts::JustificationPolicy* policy;
    int32_t wordStart = 0, wordEnd = 0;
    int32_t lookahead = -1, candidate = -1;
    ::fonts::GlyphBuffer* form = nullptr;
    // A form was taken: the break changed the paragraph.
    bool changed = false;
    // The text entries of the word offered: text index and entry.
    struct Source {
        int32_t offset, entry;
    };
    std::vector<Source> sources;
    ::fonts::ReplacementProvider provider{this, begin, next, current, produce, release, 0, true};

    // The first soft hyphen of the text at an index in [from, to], or -1.
    int32_t find(int32_t from, int32_t to) const {
        const std::u16string& t = paragraph->text;
        for (int32_t i = std::max(from, 0); i <= to && i < int32_t(t.size()); ++i)
            if (t[size_t(i)] == kSoftHyphen) return i;
        return -1;
    }
    static bool begin(void* self, uint32_t start, uint32_t end) {
        auto* h = static_cast<SoftHyphens*>(self);
        h->wordStart = int32_t(start);
        h->wordEnd = int32_t(end);
        h->candidate = -1;
        h->lookahead = h->find(h->wordStart + 1, h->wordEnd - 2);
        h->sources.clear();
        if (h->lookahead < 0) return false;
        // The word's text entries, once, for the styles of its forms.
        const ::fonts::GlyphBuffer* b = h->paragraph->buffer;
        for (int32_t i = 0; i < b->length; ++i)
            if (b->isText(i) && b->offset(i) >= start && b->offset(i) < end)
                h->sources.push_back({int32_t(b->offset(i)), i});
        return true;
    }
    static bool next(void* self) {
        auto* h = static_cast<SoftHyphens*>(self);
        if (h->lookahead < 0) return false;
        h->candidate = h->lookahead;
        h->lookahead = h->find(h->candidate + 2, h->wordEnd - 2);
        return true;
    }
    // The paragraph's text entry standing for text index (the nearest one
    // before it when shaping merged it into another).
    int32_t sourceOf(int32_t index) const {
        int32_t best = -1, bestOffset = 0;
        for (const Source& s : sources)
            if (s.offset <= index && (best < 0 || s.offset >= bestOffset)) {
                best = s.entry;
                bestOffset = s.offset;
            }
        return best;
    }
    static ::fonts::GlyphBuffer* current(void* self, int32_t* first, int32_t* end) {
        auto* h = static_cast<SoftHyphens*>(self);
        if (h->form) h->form->destroy();
        h->form = nullptr;
        int32_t err = 0;
        ::fonts::GlyphBuffer* f = ::fonts::GlyphBuffer::create(h->context->allocator(), &err, h->bidiLevel);
        if (!f) {
            h->provider.error = err ? err : 1;
            return nullptr;
        }
        const char16_t* t = h->paragraph->text.data();
        const char16_t dash = u'-';
        f->appendText(t, h->wordStart, h->candidate, ::fonts::decodeUtf16Text, h->wordStart);
        const int32_t hyphen = f->length;
        f->appendText(&dash, 0, 1, ::fonts::decodeUtf16Text, h->candidate);
        f->appendText(t, h->candidate + 1, h->wordEnd, ::fonts::decodeUtf16Text, h->candidate + 1);
        const ::fonts::GlyphBuffer* b = h->paragraph->buffer;
        for (int32_t i = 0; i < f->length && !f->error; ++i) {
            const int32_t from = h->sourceOf(int32_t(f->offset(i)));
            if (from < 0) continue;
            const ::fonts::GlyphEntry& src = b->entry(from);
            ::fonts::GlyphEntry& e = f->entry(i);
            for (int32_t w = 0; w < 4; ++w) e.format[w] = src.format[w];
            e.fontSize = src.fontSize;
            e.payload = src.payload;
            e.font = src.font;
            const ::fonts::GlyphAttributes& a = b->attributes(from);
            f->setBaselineShift(i, a.baselineShift, a.baselines);
            f->setTracking(i, a.trackingLeft, a.trackingRight);
            f->setLigatureMask(i, i == hyphen ? 0 : b->ligatureMask(from));
            f->setKerning(i, i == hyphen ? 0 : b->kerning(from));
            f->setRotation(i, b->rotation(from));
        }
        if (!f->error) {
            ::fonts::analyseText(f, 0, f->length);
            // Breaks from the characters, before shaping makes them glyphs.
            ::fonts::prepareLineBreaking(f, 0, f->length, h->policy);
            ::fonts::shapeRuns(f, 0, f->length, h->context->fallbackRegistry(), 0);
        }
        if (f->error) {
            h->provider.error = f->error;
            f->destroy();
            return nullptr;
        }
        h->form = f;
        *first = 0;
        *end = f->length;
        return f;
    }
    static void produce(void* self) { static_cast<SoftHyphens*>(self)->changed = true; }
    static void release(void* self) {
        auto* h = static_cast<SoftHyphens*>(self);
        if (h->form) h->form->destroy();
        h->form = nullptr;
    }
};

struct DecimalMatch {
    const std::u16string* text;
    static bool isDecimal(void* self, uint32_t offset, uint32_t decimalCharacter) {
        const std::u16string& t = *static_cast<DecimalMatch*>(self)->text;
        return offset < t.size() && t[offset] == decimalCharacter;
    }
};

} // namespace

TextLineObject* TextBlockObject::DoCreateTextLine(TextLineObject* previous, double width, double lineOffset,
                                                  bool fit, TextLineObject* reuse) {
    if (reuse && reuse->get_textBlock()) reuse->get_textBlock()->unlinkQuietly(reuse);
    QvmCore* c = core();
    TryFrame frame(c);
    try {
        player::TextEngineLockScope lock(globalsOf(toplevel()));
        return createLineLocked(previous, width, lineOffset, fit, reuse);
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        if (auto* playerCore = dynamic_cast<player::PlayerQvmCore*>(c))
            playerCore->reportUncaughtErrorFor(thrown.exception, this);
        return nullptr;
    }
}

TextBlockObject::LineBreak TextBlockObject::breakLine(int32_t start, double width, double lineOffset,
                                                      bool fit) {
    EngineParagraph* p = paragraph_;
    ::fonts::GlyphBuffer* b = p->buffer;
    int32_t lineEnd = start, visibleEnd = start, nextStart = start;
    int32_t natural = 0, justified = 0;
    bool emergency = false;
    bool hasTabs = false;
    bool breakChanged = false;
    if (start >= b->length) {
        nextStart = p->length();
    } else {
        ::fonts::LineResult r{};
        const int32_t w = width >= 1000000 ? ::fonts::kUnlimitedWidth : lengthIn2048(width);
        LineTabs tabs;
        tabs.lineOffset = lineOffset;
        if (ObjectVectorObject* v = tabStops_) {
            static const int32_t kKinds[] = {1, 2, 4, 3}; // start, center, end, decimal
            for (uint32_t i = 0, n = v->getVectorLength(); i < n; ++i) {
                auto* stop = dynamic_cast<TabStopObject*>(QvmCore::atomToScriptObject(v->getUnchecked(i)));
                if (!stop) continue;
                uint32_t decimal = '.';
                if (String* token = stop->get_decimalAlignmentToken(); token && token->length() > 0) {
                    UTF16StringCopy units(token);
                    decimal = units.units[0];
                }
                tabs.stops.push_back({lengthIn2048(stop->position) - lengthIn2048(lineOffset),
                                      kKinds[stop->alignment & 3], decimal});
            }
        }
        const ::fonts::TabProvider tabProvider{&tabs, LineTabs::next, false};
        DecimalMatch match{&p->text};
        const ::fonts::DecimalProvider decimalProvider{&match, DecimalMatch::isDecimal};
        SoftHyphens hyphens{p, engineContextOf(toplevel()), bidiLevel_, p->policy};
        ::fonts::ReplacementProvider* hyphenator = p->softHyphens ? &hyphens.provider : nullptr;
        auto fitTo = [&](int32_t to, bool something, bool withHyphens) {
            hyphens.changed = false;
            hyphens.provider.error = 0;
            const int32_t got = ::fonts::fitLine(b, start, to, w, something, false, p->policy, &tabProvider,
                                                 &decimalProvider, withHyphens ? hyphenator : nullptr, &r);
            breakChanged = hyphens.changed;
            if (b->error) {
                const int32_t code = b->error;
                b->error = 0;
                player::raiseTextEngineError(code, player::scriptCallerErrors());
            }
            return got;
        };
        lineEnd = fitTo(b->length, false, true);
        if (lineEnd <= start && w != ::fonts::kUnlimitedWidth) {
            // No break opportunity fits: an emergency break after the last
            // cluster that does, or with fit after the first cluster.
            int32_t fits = start;
            for (int32_t e = b->nextClusterStart(start, b->length); e > fits && e < b->length;
                 e = b->nextClusterStart(e, b->length)) {
                if (fitTo(e, false, false) != e) break;
                fits = e;
            }
            if (fits == start && fit) fits = b->nextClusterStart(start, b->length);
            lineEnd = fits > start ? fitTo(fits, true, false) : start;
        }
        if (lineEnd <= start) return LineBreak{start, start, start, 0, 0, false, false, breakChanged};
        natural = r.naturalWidth;
        justified = r.fitWidth;
        for (int32_t i = start; i < lineEnd; ++i)
            if (p->text[size_t(p->textIndexOf(i))] == u'\t') hasTabs = true;
        emergency = lineEnd < b->length && b->breakOpportunity(lineEnd) < 2;
        visibleEnd = lineEnd;
        while (visibleEnd > start && isBreakingSpace(p->text[size_t(p->textIndexOf(visibleEnd - 1))]))
            --visibleEnd;
        // A soft hyphen's form may have changed the paragraph's length.
        nextStart = lineEnd >= b->length ? p->length() : lineEnd;
    }

    return LineBreak{lineEnd, visibleEnd, nextStart, natural, justified, emergency, hasTabs, breakChanged};
}

void TextBlockObject::replayBreaks(TextLineObject* previous) {
    if (!previous) return;
    TextLineObject* last = nullptr;
    for (TextLineObject* l = firstLine_; l; l = l->nextLine())
        if (!last || l->creationSerial > last->creationSerial) last = l;
    if (!last || last == previous || previous->startPosition() <= last->startPosition()) return;
    bool again = false;
    for (TextLineObject* l = last->nextLine(); l && l->validity() == TextLineObject::kValid;
         l = l->nextLine()) {
        if (again || l->breakChangedParagraph()) {
            again = true;
            TextLineObject* before = l->previousLine();
            const LineBreak broken = breakLine(before ? before->endPosition() : 0, l->specifiedWidth(),
                                               l->lineOffset(), l->madeWithFit());
            l->setBreakPositions(broken.visibleEnd, broken.nextStart);
        }
        if (l == previous) break;
    }
}

TextLineObject* TextBlockObject::createLineLocked(TextLineObject* previous, double width, double lineOffset,
                                                  bool fit, TextLineObject* reuse) {
    if (lineCreationState_ == 0) prepareLineCreationData();
    if (lineCreationState_ == 1 || (paragraph_ && !paragraph_->policy)) analyseParagraph();
    EngineParagraph* p = paragraph_;
    ::fonts::GlyphBuffer* b = p->buffer;

    if (reuse && (!content_ || (width == 0 && !fit))) {
        TextLineObject::Layout empty{};
        empty.rotation = lineRotation_;
        lineMetrics(0, 0, empty.metrics);
        reuse->initialise(empty, nullptr);
        reuse->setTextBlock(this);
        reuse->setNext(nullptr);
        reuse->setPrevious(nullptr);
        reuse->setValidityQuietly(TextLineObject::kInvalid);
        if (width == 0) setResult("insufficientWidth");
        return nullptr;
    }

    replayBreaks(previous);
    const int32_t start = previous ? previous->endPosition() : 0;
    if (start >= p->length()) {
        setResult("complete");
        return nullptr;
    }
    const LineBreak broken = breakLine(start, width, lineOffset, fit);
    if (broken.lineEnd <= start && start < b->length) {
        setResult("insufficientWidth");
        return nullptr;
    }
    const int32_t lineEnd = broken.lineEnd, visibleEnd = broken.visibleEnd, nextStart = broken.nextStart;
    const int32_t natural = broken.natural, justified = broken.justified;
    const bool emergency = broken.emergency, hasTabs = broken.hasTabs, breakChanged = broken.breakChanged;

    TextLineObject::Layout layout{};
    layout.start = start;
    layout.visibleEnd = std::min(visibleEnd, b->length);
    layout.end = nextStart;
    layout.beginIndex = p->textIndexOf(start);
    layout.visibleEndIndex = p->textIndexOf(visibleEnd);
    layout.endIndex = nextStart >= p->length() ? int32_t(p->text.size()) : p->textIndexOf(nextStart);
    layout.breakChanged = breakChanged;
    layout.fit = fit;
    layout.lineOffset = lineOffset;
    layout.width = width;
    layout.unjustified = natural;
    layout.justified = justified;
    layout.hasTabs = hasTabs;
    layout.rotation = lineRotation_;
    layout.renderCompatibility = lacksTextLineRendering(core());
    lineMetrics(start, std::min(lineEnd, b->length), layout.metrics);
    if (b->length > 0 && lineEnd > start) {
        int32_t baselines[6];
        for (int32_t i = 0; i < 6; ++i) baselines[i] = layout.metrics[i];
        // The glyphs stand on the roman baseline of the block's zero.
        ::fonts::placeOnBaselines(b, start, lineEnd, baselines);
    }

    // The line after the new one, and the length of the lines before it.
    TextLineObject* following = lineAtCharIndex(layout.endIndex, true);
    if (following == reuse) following = nullptr;
    int32_t before = 0;
    for (TextLineObject* l = firstLine_; l && l != following; l = l->nextLine()) before += l->rawTextLength();
    invalidateRange(layout.beginIndex, layout.endIndex - layout.beginIndex, false);

    TextLineObject* line = reuse;
    if (!line) {
        auto* pc = dynamic_cast<player::PlayerQvmCore*>(core());
        ClassClosure* cls = pc ? pc->playerClass(toplevel(), "vantel.text.engine:TextLine") : nullptr;
        if (!cls) player::raiseTextEngineError(2, player::scriptCallerErrors());
        gMakingLine = true;
        try {
            Atom argv[1] = {nullObjectAtom};
            line = dynamic_cast<TextLineObject*>(QvmCore::atomToScriptObject(cls->construct(0, argv)));
        } catch (...) {
            gMakingLine = false;
            throw;
        }
        gMakingLine = false;
        if (!line) player::raiseTextEngineError(2, player::scriptCallerErrors());
    } else {
        if (TextLineObject* n = reuse->nextLine()) n->setPrevious(nullptr);
        if (TextLineObject* pr = reuse->previousLine()) pr->setNext(nullptr);
    }
    if (previous) {
        if (TextLineObject* old = previous->nextLine(); old && old != line) old->setPrevious(nullptr);
    }
    if (following) {
        if (TextLineObject* old = following->previousLine(); old && old != line) old->setNext(nullptr);
    }
    line->initialise(layout, p);
    line->creationSerial = ++creationSerial_;
    line->setTextBlock(this);
    line->setPrevious(previous);
    line->setNext(following);
    line->setValidityQuietly(TextLineObject::kValid);
    // A line of device-font glyphs flags the list that shows its
    // neighbour: the previous line, else the next.
    if (line->deviceGlyphCount() > 0) {
        player::DisplayList* shown = previous && previous->node() ? previous->node()->displayList() : nullptr;
        if (!shown && following && following->node()) shown = following->node()->displayList();
        if (shown) shown->showsDeviceText = 1;
    }
    if (previous)
        previous->setNext(line);
    else
        firstLine_ = line;
    if (following) {
        following->setPrevious(line);
        int32_t sum = 0;
        bool allValid = true;
        for (TextLineObject* l = firstLine_; l && l != following; l = l->nextLine()) {
            sum += l->rawTextLength();
            if (l->validity() != TextLineObject::kValid) allValid = false;
        }
        if (sum == before && allValid) {
            for (TextLineObject* l = following; l && l->validity() == TextLineObject::kPossiblyInvalid;
                 l = l->nextLine())
                l->setValidityQuietly(TextLineObject::kValid);
        } else if (sum != before) {
            following->setRawTextLength(following->rawTextLength() - (sum - before));
        }
    } else {
        lastLine_ = line;
    }
    if (contentHasMirrors && content_)
        line->buildMirrorRegions(content_, layout.beginIndex, layout.visibleEndIndex);
    lineValidityChanged();
    setResult(emergency ? "emergency" : "success");
    return line;
}

String* TextBlockObject::dump() {
    std::string out = "<?xml version='1.0' encoding='UTF-8'?>\n<block>\n";
    for (TextLineObject* l = firstLine_; l && l->validity() == TextLineObject::kValid; l = l->nextLine()) {
        String* line = l->dump();
        if (!line) continue;
        UTF16StringCopy units(line);
        std::u16string text(units.units, size_t(units.length));
        // The line's own text less its declaration, one level deeper.
        const size_t declaration = text.find(u'\n');
        size_t at = declaration == std::u16string::npos ? 0 : declaration + 1;
        while (at < text.size()) {
            size_t end = text.find(u'\n', at);
            if (end == std::u16string::npos) end = text.size();
            out += "  ";
            for (size_t i = at; i < end; ++i) out.push_back(char(text[i]));
            out += "\n";
            at = end + 1;
        }
    }
    out += "</block>\n";
    return core()->stringFromUTF8(out.data(), int32_t(out.size()));
}

// ---- TextLine

player::SRECT TextLineObject::LineSource::lineBounds() const {
    return line_->glyphs_.empty() ? line_->layoutBounds_ : line_->inkBounds_;
}

int32_t TextLineObject::LineSource::deviceGlyphCount() const {
    return line_->deviceGlyphs_;
}

int32_t TextLineObject::LineSource::engineGlyphCount() const {
    return int32_t(line_->glyphs_.size()) - line_->deviceGlyphs_;
}

bool TextLineObject::LineSource::rendersThroughContext() const {
    return line_->rendersThroughContext();
}

bool TextLineObject::LineSource::isDeviceFace(const ::fonts::FontFace* face) const {
    player::TextEngineContext* context = engineContextOf(const_cast<TextLineObject*>(line_)->toplevel());
    player::TextEngineFontSet* set = context ? context->fontSet() : nullptr;
    return set && set->isDeviceFace(face);
}

bool TextLineObject::LineSource::walkLine(const ::fonts::LineCallbacks& callbacks) const {
    return line_->stream_ && ::fonts::playLineStream(line_->stream_, callbacks);
}

TextLineObject::~TextLineObject() {
    freeStream();
    userData_ = 0;
    mirrorRegions_.clear();
    textBlock_.clear();
    nextLine_.clear();
    previousLine_.clear();
}

ScriptObject* TextLineObject::createFor(ClassClosure* cls) {
    if (!gMakingLine)
        cls->toplevel()->raiseArgumentErrorNamed(kCannotInstantiateClassError,
                                                 "vantel.text.engine::TextLine");
    TextLineObject* line = makeDisplayObject<TextLineObject>(cls);
    player::CorePlayer* player = line->corePlayer();
    TextLineNode* n = player ? TextLineNode::make(line->core()->gc(), &player->displayHost()) : nullptr;
    if (!n) cls->toplevel()->raiseError(kOutOfMemoryError);
    line->adoptOwnNode(n, player::kTextLineChar, kTextLineCharacterId);
    // The line's glyphs follow the settings of the content file making it.
    if (player::ScriptPlayer* file = player::currentScriptPlayer(cls->toplevel()))
        n->setOwnerContent(file->characterContent());
    return line;
}

bool TextLineObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ContainerObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        textBlock_.trace(gc);
        nextLine_.trace(gc);
        previousLine_.trace(gc);
        mirrorRegions_.trace(gc);
        userData_.trace(gc);
    }
    return more;
}

void TextLineObject::freeStream() {
    if (stream_) ::fonts::freeLineStream(stream_->allocator, stream_);
    stream_ = nullptr;
}

namespace {

struct LineWalk {
    std::vector<LineAtom>* atoms;
    std::vector<LineGlyph>* glyphs;
    std::vector<PlacedGraphic>* graphics;
    const ::fonts::GlyphBuffer* buffer;
    int32_t start, end;
    int32_t top, bottom;
    int32_t textLength;
    int32_t rotation; // the line's
    // Inside embedded runs: the origin (1/2048 pixel, y up) and turn of the
    // innermost, and those of the ones around it.
    struct Frame {
        int32_t x, y, turn;
    };
    Frame frame{0, 0, 0};
    std::vector<Frame> outer;

    // A run's point (y up) in the line's space.
    void place(int32_t x, int32_t y, int32_t& outX, int32_t& outY) const {
        player::richtext::turnAbout(frame.x, frame.y, frame.turn, x, y, outX, outY);
    }
};

void walkRunBegin(void* self, const int32_t* run, int32_t x, int32_t y, int32_t rotation, int32_t e,
                  int32_t f) {
    (void)run;
    (void)e;
    (void)f;
    auto* w = static_cast<LineWalk*>(self);
    int32_t ox = 0, oy = 0;
    w->place(x, y, ox, oy);
    w->outer.push_back(w->frame);
    w->frame = {ox, oy, (w->frame.turn + rotation) & 3};
}

void walkRunEnd(void* self) {
    auto* w = static_cast<LineWalk*>(self);
    if (w->outer.empty()) return;
    w->frame = w->outer.back();
    w->outer.pop_back();
}

void walkGlyph(void* self, void* font, uint32_t glyph, int32_t size, const uint32_t* format, int32_t x,
               int32_t y, int32_t rotation) {
    auto* w = static_cast<LineWalk*>(self);
    if (!font) return;
    int32_t lx = x, ly = y;
    w->place(x, y, lx, ly);
    LineGlyph g{static_cast<::fonts::FontFace*>(font), glyph, size, format ? format[0] : 0xFF000000u, lx, ly};
    if (format) {
        g.hinting = format[1];
        g.mode = format[2];
    }
    g.rotation = (w->frame.turn + rotation) & 3;
    w->glyphs->push_back(g);
}

void walkGraphic(void* self, uint32_t code, const uint32_t* format, int32_t x, int32_t y, int32_t rotation) {
    (void)format;
    auto* w = static_cast<LineWalk*>(self);
    int32_t lx = x, ly = y;
    w->place(x, y, lx, ly);
    w->graphics->push_back({code, lx, ly, w->frame.turn & 3, rotation & 3});
}

void walkCluster(void* self, int32_t left, int32_t center, int32_t right, int32_t start, int32_t end,
                 int32_t d, int32_t h, int32_t b) {
    (void)h;
    (void)b;
    auto* w = static_cast<LineWalk*>(self);
    // An embedded run is one atom of the line: its clusters are not.
    if (!w->outer.empty()) return;
    LineAtom a;
    a.left = left;
    a.right = right;
    a.center = center;
    a.top = w->top;
    a.bottom = w->bottom;
    a.begin = std::min(start, end);
    a.end = std::max(start, end);
    a.wordBoundaryOnLeft = d != 0;
    for (int32_t i = w->start; i < w->end; ++i)
        if (int32_t(w->buffer->offset(i)) == start) {
            a.bidiLevel = w->buffer->effectiveLevel(i);
            a.rotation = w->buffer->rotation(i) & 3;
            // Drawn right to left, the stream closes a cluster at the start
            // of the one drawn after it, its logical predecessor: the
            // cluster's own end is where the next one begins in the text.
            if (a.bidiLevel & 1) {
                const int32_t next = w->buffer->nextClusterStart(i, w->buffer->length);
                a.begin = start;
                a.end = next < w->buffer->length ? int32_t(w->buffer->offset(next)) : w->textLength;
            }
            break;
        }
    // The box in the line's space, turned with it.
    turnBox(w->rotation, a.left, a.right, a.top, a.bottom);
    if ((w->rotation & 3) == 1 || (w->rotation & 3) == 2) a.center = -a.center;
    w->atoms->push_back(a);
}

} // namespace

void TextLineObject::initialise(const Layout& layout, EngineParagraph* paragraph) {
    beginIndex_ = layout.beginIndex;
    rawTextLength_ = layout.endIndex - layout.beginIndex;
    specifiedWidth_ = layout.width;
    start_ = layout.start;
    visibleEnd_ = layout.visibleEnd;
    end_ = layout.end;
    unjustifiedTextWidth_ = layout.unjustified / kPixels;
    textWidth_ = layout.justified / kPixels;
    hasTabs_ = layout.hasTabs ? 1 : 0;
    for (int32_t i = 0; i < 8; ++i) metrics_[i] = layout.metrics[i];
    rotation_ = layout.rotation & 3;
    renderCompatibility_ = layout.renderCompatibility ? 1 : 0;
    breakChanged_ = layout.breakChanged ? 1 : 0;
    fit_ = layout.fit ? 1 : 0;
    lineOffset_ = layout.lineOffset;
    atoms_.clear();
    glyphs_.clear();
    freeStream();
    graphicsTop_ = graphicsBottom_ = 0;
    hasGraphics_ = 0;
    mirrorRegions_ = nullptr;
    // A reused line lets go of what it showed.
    if (get_numChildren() > 0) removeChildren(0, 0x7FFFFFFF);
    std::vector<PlacedGraphic> graphics;
    inkBounds_.setEmpty();
    validity_ = kValid;

    const int32_t w = int32_t(std::ceil(textWidth_ * 20));
    const int32_t top = int32_t(std::floor(-metrics_[6] / kPixels * 20));
    const int32_t bottom = int32_t(std::ceil(-metrics_[7] / kPixels * 20));
    layoutBounds_ = turned(rotation_, player::SRECT{std::min(0, w), std::max(0, w), std::min(top, bottom),
                                                    std::max(top, bottom)});

    ::fonts::GlyphBuffer* b = paragraph ? paragraph->buffer : nullptr;
    const int32_t end = b ? std::min(end_, b->length) : 0;
    if (b && end > start_) {
        const uint32_t words[2] = {0, 0};
        stream_ = ::fonts::buildLineStream(b, start_, std::min(visibleEnd_, end), end, words);
        LineWalk walk{&atoms_,
                      &glyphs_,
                      &graphics,
                      b,
                      start_,
                      end,
                      -metrics_[6],
                      -metrics_[7],
                      int32_t(paragraph->text.size()),
                      rotation_};
        ::fonts::LineCallbacks callbacks;
        callbacks.self = &walk;
        callbacks.glyph = walkGlyph;
        callbacks.cluster = walkCluster;
        callbacks.graphic = walkGraphic;
        callbacks.runBegin = walkRunBegin;
        callbacks.runEnd = walkRunEnd;
        if (stream_) ::fonts::playLineStream(stream_, callbacks);
    }
    placeGraphics(graphics, paragraph);
    deviceGlyphs_ = 0;
    if (player::TextEngineContext* context = glyphs_.empty() ? nullptr : engineContextOf(toplevel()))
        if (player::TextEngineFontSet* set = context->fontSet())
            for (const LineGlyph& g : glyphs_) deviceGlyphs_ += set->isDeviceFace(g.face) ? 1 : 0;
    // The ink box: each glyph's font box at its size, one pixel more to the
    // right and below.
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const LineGlyph& g : glyphs_) {
        const double em = g.face->unitsPerEm > 0 ? g.face->unitsPerEm : 2048;
        const double s = g.size / em;
        // The face's box turned with the glyph's run (y up).
        int32_t left = int32_t(std::floor(g.face->xMin * s)), right = int32_t(std::ceil(g.face->xMax * s));
        int32_t top = -int32_t(std::ceil(g.face->yMax * s)), bottom = -int32_t(std::floor(g.face->yMin * s));
        turnBox(g.rotation, left, right, top, bottom);
        const double x0 = g.x + left, x1 = g.x + right;
        const double y0 = g.y - bottom, y1 = g.y - top;
        if (!any) {
            minX = x0, maxX = x1, minY = y0, maxY = y1;
            any = true;
        } else {
            minX = std::min(minX, x0), maxX = std::max(maxX, x1);
            minY = std::min(minY, y0), maxY = std::max(maxY, y1);
        }
    }
    glyphBounds_.setEmpty();
    if (any)
        glyphBounds_ = player::SRECT{
            int32_t(std::floor(minX / kPixels * 20)), int32_t(std::ceil((maxX + 2048) / kPixels * 20)),
            int32_t(std::floor(-maxY / kPixels * 20)), int32_t(std::ceil((2048 - minY) / kPixels * 20))};
    inkBounds_ = turned(rotation_, glyphBounds_);
    if (player::SObject* n = node()) {
        if (n->character) {
            n->character->shapeBounds = any ? inkBounds_ : layoutBounds_;
            n->character->edgeBounds = n->character->shapeBounds;
        }
        if (auto* lineNode = dynamic_cast<TextLineNode*>(n)) lineNode->lineChanged();
    }
}

void TextLineObject::placeGraphics(const std::vector<PlacedGraphic>& graphics, EngineParagraph* paragraph) {
    for (const PlacedGraphic& g : graphics) {
        if (!paragraph || g.code >= paragraph->graphics.size()) continue;
        GraphicElementObject* element = paragraph->graphics[g.code];
        auto* container = dynamic_cast<DisplayObject*>(element->graphicContainer());
        if (!container) continue;
        const int32_t width = lengthIn2048(element->elementWidth);
        const int32_t height = lengthIn2048(element->elementHeight);
        // Its box from where the line put it (y up), turned by its own
        // rotation as the engine measured it, then by the run it is in; and
        // where its top left corner went.
        int32_t own[4] = {0, width, height, 0};
        quarterTurned(own, g.ownTurn);
        const int32_t extent = own[1] - own[0];
        const int32_t cornerX = g.ownTurn == 2 ? width : g.ownTurn == 3 ? height : 0;
        const int32_t cornerY = g.ownTurn == 0 ? height : g.ownTurn == 2 ? -height : 0;
        auto inRun = [&](int32_t x, int32_t y, int32_t& outX, int32_t& outY) {
            player::richtext::turnAbout(g.x, g.y, g.runTurn, x, y, outX, outY);
        };
        int32_t ax = 0, ay = 0, bx = 0, by = 0, cx = 0, cy = 0;
        inRun(0, own[3], ax, ay);
        inRun(extent, own[2], bx, by);
        inRun(cornerX, cornerY, cx, cy);
        const int32_t boxTop = std::max(ay, by), boxBottom = std::min(ay, by);
        graphicsTop_ = std::max(graphicsTop_, boxTop);
        graphicsBottom_ = std::min(graphicsBottom_, boxBottom);
        hasGraphics_ = 1;
        if (auto* parent = dynamic_cast<ContainerObject*>(container->get_parent()))
            parent->removeChild(container);
        // Its top left corner, and the container turned about it, with the
        // line.
        const int32_t r = rotation_ & 3;
        int32_t left = cx, right = cx, top = -cy, bottom = top;
        turnBox(r, left, right, top, bottom);
        static const double kDegrees[4] = {0, 270, 180, 90};
        container->setDisplayProperty(kPropX, left / kPixels);
        container->setDisplayProperty(kPropY, top / kPixels);
        container->setDisplayProperty(kPropRotation, kDegrees[(r + g.runTurn + g.ownTurn) & 3]);
        container->setScaleProperty(
            kPropAlpha, (element->get_elementFormat() ? element->get_elementFormat()->alpha : 1.0));
        addChild(container);
        // The atom of the graphic, as tall as the graphic.
        const int32_t index = element->get_textBlockBeginIndex();
        for (LineAtom& a : atoms_)
            if (a.begin == index) {
                // Widened in the line's own direction.
                a.graphicContainer = container;
                turnBox((4 - r) & 3, a.left, a.right, a.top, a.bottom);
                a.top = std::min(a.top, -boxTop);
                a.bottom = std::max(a.bottom, -boxBottom);
                turnBox(r, a.left, a.right, a.top, a.bottom);
            }
    }
}

String* TextLineObject::get_validity() {
    return core()->internStaticLatin1(kValidityNames[validity_ & 3]);
}

void TextLineObject::set_validity(String* value) {
    Toplevel* t = toplevel();
    if (!value) t->raiseNullArgumentError("validity");
    const int32_t v = nameIndex(value, kValidityNames, 4);
    if (v == validity_) return;
    // A name outside the four is refused as every refused change is.
    if (v < 0 || validity_ == kStatic || (validity_ == kInvalid && v != kStatic) ||
        (validity_ == kPossiblyInvalid && v == kValid) || (validity_ == kValid && v == kPossiblyInvalid))
        t->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "validity");
    validity_ = v;
    TextBlockObject* block = textBlock_;
    if (block) block->lineValidityChanged();
    if (v == kStatic) textBlock_ = nullptr;
}

void TextLineObject::stageToLine(double x, double y, double& lx, double& ly) {
    lx = x, ly = y;
    player::SObject* n = node();
    player::CorePlayer* player = corePlayer();
    if (!n || !player) return;
    player::SPOINT p{int32_t(x * 20), int32_t(y * 20)};
    player->coordinates().globalToLocalPoint(n, p, 0);
    lx = p.x / 20.0, ly = p.y / 20.0;
}

const LineAtom& TextLineObject::checked(int32_t atom) {
    if (atom < 0 || atom >= int32_t(atoms_.size())) toplevel()->raiseRangeError(kIndexOutOfBoundsError);
    return atoms_[size_t(atom)];
}

int32_t TextLineObject::getAtomIndexAtPoint(double x, double y) {
    if (std::isnan(x)) x = 0;
    if (std::isnan(y)) y = 0;
    // The stage point, as whole twips, into the line's space.
    double lx = x, ly = y;
    stageToLine(x, y, lx, ly);
    const int32_t px = int32_t(std::lround(lx * kPixels)), py = int32_t(std::lround(ly * kPixels));
    for (size_t i = 0; i < atoms_.size(); ++i) {
        const LineAtom& a = atoms_[i];
        if (px >= a.left && px <= a.right && py >= a.top && py <= a.bottom) return int32_t(i);
    }
    return -1;
}

int32_t TextLineObject::getAtomIndexAtCharIndex(int32_t index) {
    for (size_t i = 0; i < atoms_.size(); ++i)
        if (index >= atoms_[i].begin && index < atoms_[i].end) return int32_t(i);
    return -1;
}

ScriptObject* TextLineObject::getAtomBounds(int32_t atom) {
    const LineAtom& a = checked(atom);
    const double box[4] = {a.left / kPixels, a.top / kPixels, (a.right - a.left) / kPixels,
                           (a.bottom - a.top) / kPixels};
    return player::newRectangleOf(toplevel(), box);
}

String* TextLineObject::getAtomTextRotation(int32_t atom) {
    return core()->internStaticLatin1(kRotationNames[checked(atom).rotation & 3]);
}

DisplayObject* TextLineObject::getAtomGraphic(int32_t atom) {
    ScriptObject* container = checked(atom).graphicContainer;
    if (!container) return nullptr;
    // Only while the container is still one of the line's children.
    for (int32_t i = 0, n = get_numChildren(); i < n; ++i)
        if (childAt(i) == container) {
            auto* c = dynamic_cast<ContainerObject*>(childAt(i));
            return c && c->get_numChildren() > 0 ? c->childAt(0) : nullptr;
        }
    return nullptr;
}

double TextLineObject::getBaselinePosition(String* baseline) {
    Toplevel* t = toplevel();
    if (!baseline) t->raiseNullArgumentError("baseline");
    const int32_t k = nameIndex(baseline, kBaselineNames, 6);
    if (k < 0) t->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "dominantBaseline");
    return -metrics_[k] / kPixels;
}

String* TextLineObject::dump() {
    if (validity_ != kValid) return nullptr;
    ::fonts::TextDumpWriter w;
    w.init(0);
    w.owner = this;
    if (stream_) {
        w.dumpLine(stream_, metrics_[6], -metrics_[7], rotation_);
    } else {
        // An empty line: no elements and no clusters.
        w.appendIndented("<line ascent=\"" + ::fonts::formatFixed11(metrics_[6]) + "\" descent=\"" +
                         ::fonts::formatFixed11(-metrics_[7]) + "\">\n");
        w.appendIndented("</line>\n");
    }
    const std::string out = "<?xml version='1.0' encoding='UTF-8'?>\n" + w.text;
    return core()->stringFromUTF8(out.data(), int32_t(out.size()));
}

// ---- Mirror regions

namespace {

struct RegionWalk {
    TextLineObject* line;
    Toplevel* toplevel;
    const std::vector<LineAtom>* atoms;
    int32_t begin, end;
    struct Open {
        ContentElementObject* group;
        TextLineMirrorRegionObject* last;
    };
    std::vector<Open> stack;
    // The line's vector of regions, each stored as soon as it is made.
    ObjectVectorObject* vector;
    std::vector<TextLineMirrorRegionObject*> made;
    TextLineMirrorRegionObject* leafLast = nullptr;
    bool stopped = false;

    // The last region of element on the line before, while that line is valid.
    TextLineMirrorRegionObject* earlier(ContentElementObject* element) {
        TextLineObject* previous = line->previousLine();
        ObjectVectorObject* v = previous ? previous->mirrorRegions() : nullptr;
        if (!v || previous->validity() != TextLineObject::kValid) return nullptr;
        for (uint32_t i = v->getVectorLength(); i-- > 0;) {
            auto* r =
                dynamic_cast<TextLineMirrorRegionObject*>(QvmCore::atomToScriptObject(v->getUnchecked(i)));
            if (r && r->element == element) return r;
        }
        return nullptr;
    }

    TextLineMirrorRegionObject* region(ContentElementObject* element, TextLineMirrorRegionObject* last,
                                       const double box[4]) {
        auto* pc = dynamic_cast<player::PlayerQvmCore*>(toplevel->core());
        ClassClosure* cls =
            pc ? pc->playerClass(toplevel, "vantel.text.engine:TextLineMirrorRegion") : nullptr;
        if (!cls) return nullptr;
        gMakingLine = true;
        Atom argv[1] = {nullObjectAtom};
        TextLineMirrorRegionObject* r = nullptr;
        try {
            r = dynamic_cast<TextLineMirrorRegionObject*>(
                QvmCore::atomToScriptObject(cls->construct(0, argv)));
        } catch (...) {
            gMakingLine = false;
            throw;
        }
        gMakingLine = false;
        if (!r) return nullptr;
        const uint32_t at = vector->getVectorLength();
        vector->setVectorLength(at + 1);
        vector->setAt(at, r->atom());
        r->textLine = line;
        r->mirror = element->get_eventMirror();
        r->element = element;
        r->left = box[0], r->bottom = box[1], r->right = box[2], r->top = box[3];
        const double xywh[4] = {box[0], box[3], box[2] - box[0], box[1] - box[3]};
        r->bounds = player::newRectangleOf(toplevel, xywh);
        TextLineMirrorRegionObject* previous = last ? last : earlier(element);
        r->previousRegion = previous;
        if (previous) previous->nextRegion = r;
        made.push_back(r);
        return r;
    }

    // A box of the leaf (left, bottom, right, top in pixels, y down).
    void emit(ContentElementObject* leaf, const double box[4]) {
        for (Open& o : stack) o.last = region(o.group, o.last, box);
        if (leaf->get_eventMirror()) leafLast = region(leaf, leafLast, box);
    }

    void walk(ContentElementObject* element) {
        if (stopped) return;
        const int32_t c = element->get_textBlockBeginIndex();
        const int32_t d = c + element->rawTextLength();
        if (c >= end) {
            stopped = true;
            return;
        }
        if (c < begin && d <= begin) return;
        if (auto* group = dynamic_cast<GroupElementObject*>(element)) {
            const bool pushed = element->get_eventMirror() != nullptr;
            if (pushed) stack.push_back({element, nullptr});
            for (int32_t i = 0, n = group->count(); i < n && !stopped; ++i)
                if (ContentElementObject* e = group->at(i)) walk(e);
            if (pushed) stack.pop_back();
            return;
        }
        if (!element->get_eventMirror() && stack.empty()) return;
        leafLast = nullptr;
        const int32_t from = std::max(begin, c), to = std::min(end, d);
        bool pending = false;
        double box[4] = {};
        for (const LineAtom& a : *atoms) {
            const double l = a.left / 2048.0, r = a.right / 2048.0, t = a.top / 2048.0, b = a.bottom / 2048.0;
            if (a.begin < from || a.begin >= to) {
                if (pending) emit(element, box);
                pending = false;
                continue;
            }
            if (dynamic_cast<GraphicElementObject*>(element)) {
                // The graphic's box on whole twips.
                const double snapped[4] = {std::trunc(l * 20) / 20, std::trunc(b * 20) / 20,
                                           std::trunc(r * 20) / 20, std::trunc(t * 20) / 20};
                emit(element, snapped);
                continue;
            }
            // Kerned neighbours overlap: they touch as much as abutting ones.
            if (pending && std::fabs(box[0] - r) < 0.1) {
                box[0] = l;
            } else if (pending && (std::fabs(box[2] - l) < 0.1 || (l < box[2] && l > box[0]))) {
                box[2] = std::max(box[2], r);
            } else if (pending && std::fabs(box[3] - b) < 0.1) {
                box[3] = t;
            } else if (pending && std::fabs(box[1] - t) < 0.1) {
                box[1] = b;
            } else {
                if (pending) emit(element, box);
                box[0] = l, box[1] = b, box[2] = r, box[3] = t;
                pending = true;
                continue;
            }
            box[1] = std::max(box[1], b);
            box[3] = std::min(box[3], t);
        }
        if (pending) emit(element, box);
    }
};

} // namespace

void TextLineObject::buildMirrorRegions(ContentElementObject* content, int32_t begin, int32_t end) {
    Toplevel* t = toplevel();
    auto* pc = dynamic_cast<player::PlayerQvmCore*>(core());
    ClassClosure* regionClass = pc ? pc->playerClass(t, "vantel.text.engine:TextLineMirrorRegion") : nullptr;
    auto* vectorClass = static_cast<VectorClass*>(t->builtinClasses()->classAt(uint32_t(kClassVector)));
    auto* v = static_cast<ObjectVectorObject*>(vectorClass->newVector(regionClass, 0));
    mirrorRegions_ = v;
    RegionWalk walk{this, t, &atoms_, begin, end};
    walk.vector = v;
    walk.walk(content);
    if (walk.made.empty()) mirrorRegions_ = nullptr;
}

Atom TextLineObject::get_mirrorRegions() {
    ObjectVectorObject* v = mirrorRegions_;
    return v ? v->atom() : nullObjectAtom;
}

namespace {

TextLineMirrorRegionObject* regionAt(ObjectVectorObject* v, uint32_t i) {
    return dynamic_cast<TextLineMirrorRegionObject*>(QvmCore::atomToScriptObject(v->getUnchecked(i)));
}

EventDispatcherObject* dispatcherOf(TextLineMirrorRegionObject* r) {
    return r ? dynamic_cast<EventDispatcherObject*>(static_cast<ScriptObject*>(r->mirror)) : nullptr;
}

} // namespace

bool TextLineObject::hasListenerFor(String* type, bool checkAccess) {
    if (ObjectVectorObject* v = mirrorRegions_; v && type) {
        if (type->matchesLatin1("mouseMove", -1) || type->matchesLatin1("rollOut", -1)) return true;
        for (uint32_t i = 0, n = v->getVectorLength(); i < n; ++i)
            if (EventDispatcherObject* m = dispatcherOf(regionAt(v, i));
                m && m->hasListenerFor(type, checkAccess))
                return true;
    }
    return ContainerObject::hasListenerFor(type, checkAccess);
}

void TextLineObject::invokeListeners(EventObject* event, player::PlayerQvmCore* core, bool isStage) {
    ContainerObject::invokeListeners(event, core, isStage);
    ObjectVectorObject* v = mirrorRegions_;
    if (!v || validity_ != kValid || event->propagationStopped() || event->immediatePropagationStopped() ||
        event->currentTarget() != this)
        return;
    String* type = event->typeString();
    if (!type) return;
    std::vector<TextLineMirrorRegionObject*> targets, entered, left;
    const uint32_t n = v->getVectorLength();
    auto* mouse = dynamic_cast<MouseEventObject*>(event);
    double x = 0, y = 0;
    if (!mouse) {
        for (uint32_t i = 0; i < n; ++i) targets.push_back(regionAt(v, i));
    } else {
        if (event->target() == this) {
            x = mouse->get_localX(), y = mouse->get_localY();
        } else {
            stageToLine(mouse->getStageX(), mouse->getStageY(), x, y);
        }
        std::vector<TextLineMirrorRegionObject*> hit;
        for (uint32_t i = 0; i < n; ++i)
            if (TextLineMirrorRegionObject* r = regionAt(v, i);
                r && x >= r->left && x < r->right && y >= r->top && y < r->bottom)
                hit.push_back(r);
        const bool move = type->matchesLatin1("mouseMove", -1);
        const bool rollOut = type->matchesLatin1("rollOut", -1) && event->target() == this;
        if (move) {
            targets = hit;
            for (TextLineMirrorRegionObject* r : hit)
                if (!r->pointerOver) {
                    r->pointerOver = 1;
                    entered.push_back(r);
                }
            for (uint32_t i = 0; i < n; ++i)
                if (TextLineMirrorRegionObject* r = regionAt(v, i);
                    r && r->pointerOver && std::find(hit.begin(), hit.end(), r) == hit.end()) {
                    r->pointerOver = 0;
                    left.push_back(r);
                }
        } else if (rollOut) {
            for (uint32_t i = 0; i < n; ++i)
                if (TextLineMirrorRegionObject* r = regionAt(v, i); r && r->pointerOver) {
                    r->pointerOver = 0;
                    left.push_back(r);
                }
        } else if (!type->matchesLatin1("mouseOver", -1) && !type->matchesLatin1("mouseOut", -1) &&
                   !type->matchesLatin1("rollOver", -1) && !type->matchesLatin1("rollOut", -1)) {
            targets = hit;
        }
    }
    for (TextLineMirrorRegionObject* r : targets) {
        EventDispatcherObject* m = dispatcherOf(r);
        if (!m || !m->hasListenerFor(type, false)) continue;
        m->invokeListeners(event, core, false);
        if (event->immediatePropagationStopped()) return;
    }
    auto synthesise = [&](const char* name, const std::vector<TextLineMirrorRegionObject*>& regions) {
        String* what = core->internStaticLatin1(name);
        for (TextLineMirrorRegionObject* r : regions) {
            EventDispatcherObject* m = dispatcherOf(r);
            if (!m || !m->hasListenerFor(what, false)) continue;
            ClassClosure* cls = core->playerClass(toplevel(), "vantel.events:MouseEvent");
            if (!cls) return;
            Atom argv[7] = {nullObjectAtom,        what->atom(),          falseAtom, falseAtom,
                            core->doubleToAtom(x), core->doubleToAtom(y), atom()};
            auto* e = dynamic_cast<EventObject*>(QvmCore::atomToScriptObject(cls->construct(6, argv)));
            if (!e) return;
            HeldObjects<ScriptObject> keep(core->gc(), 1);
            keep.add(e);
            e->setTarget(this);
            e->setCurrentTarget(this);
            e->setPhase(EventObject::kAtTarget);
            m->invokeListeners(e, core, false);
        }
    };
    synthesise("mouseOut", left);
    synthesise("mouseOver", entered);
}

// ---- TextLineMirrorRegion

TextLineMirrorRegionObject::~TextLineMirrorRegionObject() {
    textLine.clear();
    nextRegion.clear();
    previousRegion.clear();
    mirror.clear();
    element.clear();
    bounds.clear();
}

ScriptObject* TextLineMirrorRegionObject::createFor(ClassClosure* cls) {
    if (!gMakingLine)
        cls->toplevel()->raiseArgumentErrorNamed(kCannotInstantiateClassError,
                                                 "vantel.text.engine::TextLineMirrorRegion");
    return new (allocate(cls->ivtable(), sizeof(TextLineMirrorRegionObject)))
        TextLineMirrorRegionObject(cls->ivtable(), cls->prototype());
}

bool TextLineMirrorRegionObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        textLine.trace(gc);
        nextRegion.trace(gc);
        previousRegion.trace(gc);
        mirror.trace(gc);
        element.trace(gc);
        bounds.trace(gc);
    }
    return more;
}

ContentElementObject* TextLineMirrorRegionObject::get_element() {
    TextLineObject* line = textLine;
    if (!line || line->validity() != TextLineObject::kValid)
        toplevel()->raiseIllegalOperationError(kLineInvalid);
    return element;
}

} // namespace qvmplus
