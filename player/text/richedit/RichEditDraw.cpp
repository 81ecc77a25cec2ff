// Drawing a field: its background and border, then its visible lines run
// by run with underlines and list bullets, through the field's device.
// Embedded-font glyphs become the node's edges; device text is drawn into
// a surface of the field's own, which the rasterizer paints as a
// bitmap-filled rectangle.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/coregraphics/BitmapContext.h"
#include "player/display/GpuShapeDrawing.h"
#include "player/display/IGPUCompositing.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/ShapeEdges.h"
#include "player/display/TextGlyphRenderer.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/glyph/GlyphRun.h"
#include "player/render/soft/glyph/GpuGlyphTarget.h"
#include "player/render/soft/raster/EdgeBuilder.h"
#include "player/render/soft/raster/LayerRecord.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/vector/GraphicsEdges.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"

namespace player::richtext {

namespace {

constexpr int32_t kBulletOffset = 360;
constexpr int32_t kFirstWordPlacementVersion = 8;
constexpr int32_t kFirstBulletCharVersion = 6;
constexpr int32_t kFirstBulletColorVersion = 8;
constexpr uint16_t kBullet = 0x2022;
constexpr uint16_t kLegacyBullet = 149;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// Pixel grid fitting of the glyph renderer, and its subpixel form.
constexpr int32_t kPixelFit = 1;
constexpr int32_t kSubpixelFit = 2;
// The renderer's images may reach past the field's bounds by this much.
constexpr int32_t kRendererMargin = 60;

bool uprightPositive(const MATRIX& m) {
    return m.isUprightScale();
}

} // namespace

void RichEdit::maskPassword(std::vector<EChar>& run) const {
    std::u16string units(run.size(), u'*');
    for (size_t i = 0; i < run.size(); ++i) units[i] = char16_t(run[i].code);
    const bool masked = host_ && host_->fieldMaskPassword(owner_, units.data(), int32_t(units.size()));
    for (size_t i = 0; i < run.size(); ++i) run[i].code = masked ? uint16_t(units[i]) : uint16_t('*');
}

bool RichEdit::edgeTarget(bool field, EdgeTarget& out) {
    RasterContext* raster = owner_ ? owner_->rasterContext() : nullptr;
    out.player = raster ? raster->player : nullptr;
    out.displayList = nullptr;
    out.raster = raster;
    out.aaFactor = sampleFactor();
    if (field) {
        out.edges = &fieldEdges[0].edges;
        out.colors = &fieldEdges[0].colors;
        return true;
    }
    // The node's own lists: a pass without a target draws its glyphs there,
    // and the node frees them as it frees the edges it builds itself.
    if (!owner_) return false;
    if (!owner_->edgeReleaser) owner_->edgeReleaser = &defaultNodeEdgeReleaser();
    out.edges = reinterpret_cast<REdge**>(&owner_->edges);
    out.colors = &owner_->colors;
    return true;
}

bool RichEdit::targetPixelSize(int32_t& width, int32_t& height) const {
    RasterContext* raster = owner_ ? owner_->rasterContext() : nullptr;
    if (!raster || raster->bounds.isEmpty()) return false;
    width = raster->bounds.xmax - raster->bounds.xmin;
    height = raster->bounds.ymax - raster->bounds.ymin;
    return width > 0 && height > 0;
}

bool RichEdit::hasFieldEdges() const {
    return !fieldEdges[0].empty() || !fieldEdges[1].empty();
}

void RichEdit::releaseOffscreenSurface() {
    offscreen_.releasePixels();
}

void RichEdit::releaseDrawingCaches() {
    offscreen_.release();
    fieldEdges[0].clear();
    fieldEdges[1].clear();
}

void RichEdit::freeLineCaches() {
    for (ELine* l : lines_) l->clearCache();
    releaseDrawingCaches();
}

void RichEdit::draw(DeviceClipScope* target, bool prepare, const SRECT* clip, const SRECT* deviceRect) {
    device_->beginDraw(target);
    updateDeviceMatrix();
    const int32_t version = contentVersion();
    IGPUCompositing* gpu = gpuInterface();
    const bool embedded = (flags & kUseOutlines) != 0;
    // 1. Drawn through the GPU, the field's glyphs are laid out as advanced
    // text from now on.
    if (gpu && owner_ && renderer_ && !renderer_->usesAdvanced() &&
        !(owner_->renderFlags() & SObject::kForcedAdvancedText)) {
        owner_->addRenderFlags(SObject::kForcedAdvancedText);
        useAntiAliasedRenderer();
        if (useRenderer) {
            invalidateAllMetrics();
            relayout(0, 0);
        }
    }

    // 2. The glyph renderer for the pass. On the GPU its images go to the
    // GPU's glyph pages, so it needs a glyph target there.
    TextGlyphRenderer* glyphs = nullptr;
    RColor* rendered = nullptr;
    int32_t savedFit = -1;
    auto* onGpu = gpu ? dynamic_cast<GpuShapeDrawing*>(gpu) : nullptr;
    GpuGlyphTarget* glyphTarget = onGpu ? onGpu->glyphTarget() : nullptr;
    // A mask's glyphs are outlines: images cannot clip.
    if (useRenderer && renderer_ && (!gpu || glyphTarget) && drawingNodeEdges_ && !drawsAsMask()) {
        rendered = renderer_->prepare(false, prepare || gpu, false);
        if (rendered) {
            glyphs = renderer_;
            if (renderer_->gridFit() == kPixelFit &&
                (autoSize == kAutoSizeCenter || autoSize == kAutoSizeRight)) {
                savedFit = kPixelFit;
                renderer_->setGridFit(kSubpixelFit);
            }
        }
    }
    auto finish = [&] {
        device_->endDraw();
        if (gpu) {
            device_->endGpuClip(gpu);
            gpu->flushDeferred();
        }
        if (savedFit >= 0) renderer_->setGridFit(savedFit);
    };

    // 3. Device text is drawn only under an upright, positive scale.
    if (!embedded) {
        if (!uprightPositive(deviceMatrix)) {
            finish();
            return;
        }
        if (gpu) deviceMatrix.transformRect(autoBounds, device_->gpuClip);
        if (clip) device_->clipDeviceRect(*clip);
    }

    // 4. Background and border.
    const bool border = (flags & kBorder) != 0, background = (flags & kBackground) != 0;
    if (border || background) {
        SRECT rect = autoBounds;
        if (!embedded) {
            if (deviceRect)
                rect = *deviceRect;
            else
                deviceMatrix.transformRect(autoBounds, rect);
        }
        device_->drawBackgroundAndBorder(rect.xmin, rect.ymin, rect.xmax, rect.ymax, borderColor.argb,
                                         backgroundColor.argb, border, background);
    }

    // 5. The text, clipped to its area when it can reach past it.
    if ((flags & kEditorShown) || (!embedded && bounds.isEmpty())) {
        finish();
        return;
    }
    if (!embedded || maxScrollH() != 0) {
        if (gpu)
            device_->beginGpuClip(gpu, bounds);
        else if (!embedded)
            device_->clipDeviceRect(bounds);
        else
            addTextAreaClip();
    }

    // 6. The lines from scrollV down.
    scrollV = std::clamp(scrollV, 0, std::max(0, maxScrollV()));
    const bool password = isPasswordField();
    const bool justifyByWord = version >= kFirstWordPlacementVersion;
    std::vector<EChar> masked;
    int64_t visibleTop = 0, visibleBottom = 0;
    const bool clipped = visibleRows(target, visibleTop, visibleBottom);
    int64_t y = bounds.ymin;
    for (int32_t i = scrollV; i < lineCount(); ++i) {
        lineMetrics(i);
        const ELine* l = line(i);
        const int32_t ascent = l->ascent, descent = l->descent;
        if (i != scrollV && y + ascent + descent > bounds.ymax) break;
        // A line wholly above what the pass shows is passed over.
        if (clipped && y + ascent + descent <= visibleTop) {
            ++linesSkipped_;
            y += l->height;
            if (y > bounds.ymax) break;
            continue;
        }
        const EParaFormat& para = lineParaFormat(i);
        const EChar* chars = l->chars();
        int32_t n = l->charCount();
        if (n > 0 && chars[n - 1].endsParagraph()) --n;
        const bool wordByWord = justifyByWord && para.align == EParaFormat::kJustify;
        const float baseline = float(y + ascent);
        int32_t groupIndex = 0;
        int32_t firstFormat = -1, secondFormat = -1;
        double firstX = 0;
        for (int32_t a = 0; a < n;) {
            const bool tab = !password && chars[a].code == EChar::kTab;
            int32_t b = a + 1;
            while (b < n && chars[b].charFormat == chars[a].charFormat &&
                   (password || (chars[b].code == EChar::kTab) == tab) &&
                   !(wordByWord && chars[b - 1].code == ' '))
                ++b;
            if (tab) {
                a = b;
                continue;
            }
            const double x0 = xOfChar(i, a, nullptr, false);
            const double x1 = xOfChar(i, b, nullptr, false);
            const uint16_t f = chars[a].charFormat;
            const ECharFormat& format = f < charFormatCount() ? charFormat(f) : defaultCharFormat;
            device_->selectFormat(format, version);
            const EChar* run = chars + a;
            if (password) {
                masked.assign(run, run + (b - a));
                maskPassword(masked);
                run = masked.data();
            }
            const uint16_t* next = !password && b < l->charCount() ? &chars[b].code : nullptr;
            int32_t savedGroupFit = -1;
            if (glyphs && para.align != EParaFormat::kLeft && glyphs->gridFit() == kPixelFit) {
                savedGroupFit = kPixelFit;
                glyphs->setGridFit(kSubpixelFit);
            }
            device_->drawRun(float(x0 - scrollH), baseline, run, next, b - a, format.color.argb, glyphs,
                             rendered);
            if (savedGroupFit >= 0) glyphs->setGridFit(savedGroupFit);
            if (format.flags & ECharFormat::kUnderline) {
                const int32_t ly = int32_t(y + ascent + descent / 2);
                const int32_t from = int32_t(x0 - scrollH);
                const int32_t to = int32_t(std::min<double>(bounds.xmax, x1 - scrollH));
                if (gpu)
                    device_->drawGpuLine(gpu, 1, from, ly, to, ly, format.color.argb);
                else if (embedded)
                    device_->drawEmbeddedLine(from, ly, to, ly, format.color.argb, false);
                else
                    device_->drawLine(from, ly, to, ly, format.color.argb, false);
            }
            if (groupIndex == 0) {
                firstFormat = f;
                firstX = x0;
            } else if (groupIndex == 1) {
                secondFormat = f;
            }
            ++groupIndex;
            a = b;
        }
        // The bullet of a paragraph's first line, left of its text.
        if (para.bullet && lineStartsParagraph(i) && firstFormat >= 0) {
            uint32_t color = kOpaqueBlack;
            if (version >= kFirstBulletColorVersion) {
                const int32_t from = secondFormat >= 0 ? secondFormat : firstFormat;
                color = from < charFormatCount() ? charFormat(from).color.argb : defaultCharFormat.color.argb;
            }
            const ECharFormat& format =
                firstFormat < charFormatCount() ? charFormat(firstFormat) : defaultCharFormat;
            device_->selectFormat(format, version);
            const EChar bullet{version >= kFirstBulletCharVersion ? kBullet : kLegacyBullet, 0, 0};
            device_->drawRun(float(firstX - scrollH - toDeviceUnits(kBulletOffset, false)), baseline, &bullet,
                             nullptr, 1, color, glyphs, rendered);
        }
        y += l->height;
        if (y > bounds.ymax || (clipped && y >= visibleBottom)) break;
    }

    if (rendered && gpu) {
        // The images are drawn now, in the node's place in the painting
        // order and under the text's clip; the record goes with the pass.
        if (rendered->kind == RColor::kGlyphMask && rendered->data) {
            auto* run = static_cast<GlyphRun*>(rendered->data);
            if (run->glyphCount > 0) {
                drawGlyphRunGpu(*run, *glyphTarget);
                if (GpuGlyphCompositor* compositor = glyphTarget->glyphCompositor())
                    compositor->flushGlyphs();
            }
        }
        if (owner_) owner_->freeCaches();
        rendered = nullptr;
    }
    // The renderer's images are painted inside the field's bounds.
    if (rendered && drawingNodeEdges_ && owner_) {
        SRECT area = autoBounds;
        if (!area.isEmpty()) {
            area.xmin -= kRendererMargin, area.ymin -= kRendererMargin;
            area.xmax += kRendererMargin, area.ymax += kRendererMargin;
            RasterContext* raster = owner_->rasterContext();
            auto** head = reinterpret_cast<REdge**>(&owner_->edges);
            EdgeSink sink(raster ? raster->player : nullptr, nullptr, head);
            addRectEdges(area, deviceMatrix, rendered, sampleFactor(), sink, nullptr);
        }
    }
    finish();
}

bool RichEdit::visibleRows(const DeviceClipScope* target, int64_t& top, int64_t& bottom) const {
    if (!owner_) return false;
    for (const SObject* n = owner_; n; n = n->parent)
        if (n->is3D()) return false;
    if (!(flags & kUseOutlines)) {
        // Device text is laid out in the pixels it is drawn at: a surface
        // of its own (bounds moved onto it) or the raster's.
        if (target) {
            top = target->clip.ymin, bottom = target->clip.ymax;
            return !target->clip.isEmpty();
        }
        const RasterContext* raster = owner_->rasterContext();
        if (!raster || raster->bounds.isEmpty()) return false;
        top = raster->bounds.ymin, bottom = raster->bounds.ymax;
        return true;
    }
    // Embedded text: the raster's clip (samples) taken back through an
    // upright device matrix.
    const RasterContext* raster = owner_->rasterContext();
    if (!raster || raster->clip.isEmpty() || raster->clip.ymax < raster->clip.ymin) return false;
    if (deviceMatrix.getB() != 0 || deviceMatrix.getC() != 0 || !(deviceMatrix.getD() > 0)) return false;
    const double d = deviceMatrix.getD(), ty = deviceMatrix.ty;
    top = int64_t(std::floor((raster->clip.ymin - ty) / d));
    bottom = int64_t(std::ceil((raster->clip.ymax + 1 - ty) / d));
    return true;
}

void RichEdit::addTextAreaClip() {
    RasterContext* raster = owner_ ? owner_->rasterContext() : nullptr;
    if (!fieldEdges[1].empty()) return;
    RColor* fill = makeClipFill(raster, &fieldEdges[1].colors);
    EdgeSink sink(raster ? raster->player : nullptr, nullptr, &fieldEdges[1].edges);
    addRectEdges(bounds, deviceMatrix, fill, sampleFactor(), sink, nullptr);
}

bool RichEdit::renderOffscreen(RasterContext* raster) {
    if (!raster || !owner_) return false;
    updateDeviceMatrix();
    if (!uprightPositive(deviceMatrix)) return false;
    SRECT rect;
    const bool framed = (flags & (kBorder | kBackground)) != 0;
    if (framed) {
        deviceMatrix.transformRect(autoBounds, rect);
        rect.xmax += 1;
        rect.ymax += 1;
    } else {
        rect = bounds;
    }
    if (rect.isEmpty()) return false;
    SRECT visible = raster->bounds;
    SRECT::intersectionOf(rect, rect, visible);
    if (rect.isEmpty() || rect.xmax <= rect.xmin || rect.ymax <= rect.ymin) return false;
    const int32_t w = rect.xmax - rect.xmin, h = rect.ymax - rect.ymin;
    const int32_t ox = rect.xmin, oy = rect.ymin;

    // The surface, kept while its size stays.
    hostcg::BitmapContext* surface = offscreen_.prepare(owner_, w, h);
    if (!surface) return false;
    SRECT moved = bounds;
    const SRECT saved = bounds;
    moved.xmin -= ox, moved.xmax -= ox, moved.ymin -= oy, moved.ymax -= oy;
    bounds = moved;
    const SRECT whole{0, w, 0, h};
    SRECT deviceRect{0, w - 1, 0, h - 1};
    if (framed) {
        deviceMatrix.transformRect(autoBounds, deviceRect);
        deviceRect.xmin -= ox, deviceRect.xmax -= ox, deviceRect.ymin -= oy, deviceRect.ymax -= oy;
    }
    {
        DeviceClipScope scope(surface, whole);
        draw(&scope, false, nullptr, &deviceRect);
    }
    bounds = saved;

    return paintSurfaceThrough(owner_, raster, *surface, ox, oy, offscreen_.bitmap(), contentVersion());
}

SBitmapCore* storeSurfacePixels(RasterContext* raster, const hostcg::BitmapContext& surface,
                                std::unique_ptr<SBitmapCore>& store) {
    const int32_t w = surface.width(), h = surface.height();
    if (!raster || w <= 0 || h <= 0) return nullptr;
    if (!store) store = std::make_unique<SBitmapCore>(raster->player);
    SBitmapCore& bitmap = *store;
    if (bitmap.width() != w || bitmap.height() != h || !bitmap.bits()) {
        if (!bitmap.allocateBits(kBitmapArgb32, w, h, nullptr, false, true)) return nullptr;
    }
    // Text over a transparent surface: drawn with its alpha.
    bitmap.setHasAlpha(true);
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(bitmap.bits() + size_t(row) * size_t(bitmap.rowBytes()),
                    surface.data() + size_t(row) * size_t(w), size_t(w) * 4);
    return &bitmap;
}

bool paintSurfaceThrough(SObject* node, RasterContext* raster, const hostcg::BitmapContext& surface,
                         int32_t ox, int32_t oy, std::unique_ptr<SBitmapCore>& store,
                         int32_t contentVersion) {
    SBitmapCore* stored = node ? storeSurfacePixels(raster, surface, store) : nullptr;
    if (!stored) return false;
    SBitmapCore& bitmap = *stored;
    const int32_t w = surface.width(), h = surface.height();
    const int32_t f = std::max(1, raster->aaFactor);
    const MATRIX placed = MATRIX::floating(float(f) / 20.0f, 0, 0, float(f) / 20.0f, ox * f, oy * f);
    auto* fill = new RColor();
    const ColorTransform identity;
    fill->setBitmap(&identity, &bitmap, uint8_t(BitmapFillData::kClamp | BitmapFillData::kHardEdges),
                    MATRIX::fixed(20 << 16, 0, 0, 20 << 16), MATRIX::identity(false));
    GraphicsEdges::prepareBitmapFillMatrix(*fill, *raster, contentVersion, placed, nullptr);
    fill->blend = 1;
    fill->raster = raster;
    fill->orderKey = 0;
    fill->next = node->colors;
    node->colors = fill;
    fill->setup(raster);
    auto** head = reinterpret_cast<REdge**>(&node->edges);
    EdgeSink sink(raster->player, nullptr, head);
    addRectEdges(SRECT{0, w * 20, 0, h * 20}, placed, fill, f, sink, nullptr);
    return true;
}

// ---- What the render walk draws through

void RichEdit::drawEdges(const DrawState& state) {
    (void)state;
    if (!owner_ || owner_->edges || owner_->colors || hasFieldEdges()) return;
    RasterContext* raster = owner_->rasterContext();
    if (!(flags & kUseOutlines) && !gpuInterface() && !drawsAsMask()) {
        // In software device text goes through the field's own surface; the
        // GPU draws it through the device's text cache. A mask's device
        // glyphs are outlines among the node's edges.
        if (raster) renderOffscreen(raster);
        return;
    }
    drawingNodeEdges_ = true;
    draw(nullptr, false, nullptr, nullptr);
    drawingNodeEdges_ = false;
}

void RichEdit::buildGlyphEdges(RasterContext* raster, const DrawState& state, RColor* clip) {
    drawEdges(state);
    if (!raster || !owner_) return;
    const LayerRecord* layers = state.blendStack.depth ? &state.blendStack : nullptr;
    if (!fieldEdges[0].empty()) raster->addShape(fieldEdges[0].edges, fieldEdges[0].colors, clip, layers);
    RColor* textClip = clip;
    if (fieldEdges[1].colors) {
        raster->addShape(fieldEdges[1].edges, fieldEdges[1].colors, clip ? clip : RColor::chainEnd(), layers);
        textClip = fieldEdges[1].colors;
    }
    if (owner_->edges || owner_->colors)
        raster->addShape(static_cast<REdge*>(owner_->edges), owner_->colors, textClip, layers);
}

} // namespace player::richtext
