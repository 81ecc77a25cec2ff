// The software drawing of static text: glyph shapes of the fonts' offset
// tables become edges under each glyph's matrix, selected glyphs get a
// highlight rectangle, and with advanced anti-aliasing the glyphs that are
// small enough on the device go to the per-text glyph renderer as images.
#include <cmath>
#include <memory>
#include <new>

#include "bytes/ByteOrder.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/GpuShapeDrawing.h"
#include "player/display/IGPUCompositing.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/Scale9Mapper.h"
#include "player/display/ShapeEdges.h"
#include "player/display/ShapeParser.h"
#include "player/display/StaticText.h"
#include "player/render/soft/glyph/GlyphRun.h"
#include "player/render/soft/glyph/GpuGlyphTarget.h"
#include "player/render/soft/raster/LayerRecord.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {

namespace {
constexpr uint16_t kFineEmFontTag = 75;
// Glyphs of at most this many device twips go to the glyph renderer.
constexpr double kLargestRenderedGlyph = 5120;
// A highlight reaches this far past a glyph's layout box (twips).
constexpr int32_t kHighlightMargin = 32;
// The renderer's images may reach past the text's bounds by this much.
constexpr int32_t kRendererMargin = 60;
constexpr int32_t kMinAdvancedVersion = 6;

bool maskedAncestor(const SObject* node) {
    for (const SObject* p = node->parent; p; p = p->parent) {
        if (p->flags & kIsMask) return true;
        const SObjectAuxiliaryData* aux = p->auxRead();
        if (aux && aux->clipDepth) return true;
    }
    return false;
}

bool uprightPositive(const MATRIX& m) {
    if (m.floatForm()) return m._fp.b == 0 && m._fp.c == 0 && m._fp.a > 0 && m._fp.d > 0;
    return m._fixed.b == 0 && m._fixed.c == 0 && m._fixed.a > 0 && m._fixed.d > 0;
}

// The scale of the text matrix's y axis in device pixels a text pixel.
double deviceScaleY(const MATRIX& t, int32_t aaFactor) {
    FMATRIX f;
    t.toFloat(f);
    return std::sqrt(double(f.c) * f.c + double(f.d) * f.d) * 20.0 / (aaFactor < 1 ? 1 : aaFactor);
}

// Whether the text of node under t (text space to device) may draw with
// advanced anti-aliasing at all, whatever its renderer says.
bool advancedAllowed(SObject* node, DisplayHost* player, const MATRIX& t) {
    return player && node->contentVersion() >= kMinAdvancedVersion && !maskedAncestor(node) &&
           uprightPositive(t);
}

// The glyph renderer that draws the text of node under t with advanced
// anti-aliasing, when the node takes one; null otherwise.
std::unique_ptr<TextGlyphRenderer> advancedRenderer(SObject* node, DisplayHost* player, const MATRIX& t,
                                                    const MATRIX& stateMatrix) {
    std::unique_ptr<TextGlyphRenderer> renderer;
    if (!advancedAllowed(node, player, t)) return renderer;
    renderer.reset(player->createTextGlyphRenderer(node, nullptr, t, &stateMatrix));
    if (renderer && !renderer->usesAdvanced()) renderer.reset();
    return renderer;
}

} // namespace

bool StaticTextEdgeKey::matches(const MATRIX& m, const ColorTransform& c, int32_t factor) const {
    return valid && factor == aaFactor && c == colorTransform && m.sameBits(matrix);
}

bool SObject::staticTextEdgesHold(const DrawState& state, bool rendererAsked) {
    if (kind != kStaticTextChar || !textEdgeKey || !edges || quadEdges || (flags & kIsMask)) return false;
    const SObjectAuxiliaryData* own = auxRead();
    if (own && own->clipDepth) return false;
    const TextSelection* selection = textSelection();
    if (selection && selection->selected > 0) return false;
    const RasterContext* raster = rasterContext();
    if (!raster || !textEdgeKey->matches(state.matrix, state.colorTransform, raster->aaFactor)) return false;
    if (!rendererAsked) return true;
    // Kept edges are outlines: a text that would now draw through the
    // glyph renderer (its settings or a mask above it changed) builds again.
    TextRecordReader text;
    if (!text.begin(character)) return false;
    MATRIX t;
    {
        MATRIX textMatrix = text.textMatrix, stateMatrix = state.matrix;
        MATRIX::concat(textMatrix, stateMatrix, t);
    }
    DisplayHost* player = host();
    return !advancedAllowed(this, player, t) || !player->textTakesAdvancedRenderer(this, t, state.matrix);
}

void SObject::compactKeptTextEdges() {
    edges = REdge::compact(static_cast<REdge*>(edges));
}

int64_t glyphShapeOffset(const CharacterRecord* font, uint32_t glyph) {
    const bool wide = font->fontFlags & CharacterRecord::kWideOffsets;
    const size_t entry = wide ? 4 : 2;
    const size_t at = size_t(glyph) * entry;
    int64_t offset = 0;
    if (at + entry <= font->fontDataLength) {
        const uint8_t* p = font->fontData + at;
        offset = wide ? int64_t(int32_t(bytes::loadLe32(p))) : int64_t(bytes::loadLe16(p));
    }
    if (offset < 0 || offset >= int64_t(font->fontDataLength)) return -1;
    return offset;
}

bool addGlyphShapeEdges(DisplayHost* player, SObject* node, CharacterRecord* font, int64_t offset,
                        const MATRIX& glyphMatrix, const GlyphEdgeStyle& style,
                        const ShapeEdgeTarget& target) {
    ShapeParser parser(player, style.movie ? style.movie : font->content, node, font->fontData,
                       int32_t(offset), int32_t(font->fontDataLength), glyphMatrix);
    parser.colorTransform = style.colorTransform;
    parser.aaFactor = style.aaFactor;
    parser.scale9 = style.mapper;
    parser.useFillSlots(1);
    parser.setFill(1, style.fill);
    parser.windingRule = 1;
    parser.prepareFills = style.prepareFills ? 1 : 0;
    parser.node = node;
    const bool built = buildShapeEdges(parser, target, false, style.fillsOnly);
    return built && !parser.failed();
}

void SObject::buildStaticTextEdges(const DrawState& state, const PointMapper* mapper, bool forHitTest,
                                   bool fillsOnly, bool asClip) {
    if (!character) return;
    DisplayHost* player = host();
    TextRecordReader text;
    if (!text.begin(character)) {
        if (character->data && player) player->setContentError(true);
        return;
    }
    if (!edgeReleaser) edgeReleaser = &defaultNodeEdgeReleaser();
    RasterContext* raster = rasterContext();
    const int32_t aaFactor = raster ? raster->aaFactor : DisplayList::sampleFactor(displayList(), player);
    const bool floatForm = player && player->usesFloatMatrices();
    MATRIX t;
    {
        MATRIX textMatrix = text.textMatrix, stateMatrix = state.matrix;
        MATRIX::concat(textMatrix, stateMatrix, t);
    }
    const SObjectAuxiliaryData* own = auxRead();
    const bool clipMask = asClip || (own && own->clipDepth != 0);
    // On the GPU each glyph's outline is a cached mesh drawn at once (mask
    // geometry too), and a highlight a filled rectangle: no edges are kept.
    IGPUCompositing* gpu = forHitTest ? nullptr : gpuInterfaceOf(this);
    GpuShapeDrawing* onGpu = gpu ? dynamic_cast<GpuShapeDrawing*>(gpu) : nullptr;
    const LayerRecord* blends = state.blendStack.depth ? &state.blendStack : nullptr;
    const auto* gridMapper = dynamic_cast<const Scale9Mapper*>(mapper);
    Scale9Record grid;
    if (gridMapper) grid = gpuScale9Record(*gridMapper);

    REdge* head = nullptr;
    ShapeEdgeTarget target;
    target.raster = raster;
    target.player = raster ? raster->player : nullptr;
    target.edges = &head;
    target.colors = &colors;
    target.clipMask = clipMask;
    EdgeSink sink(target.player, nullptr, &head);
    int32_t order = 0;
    RColor* clipFill = clipMask && !onGpu ? makeClipFill(raster, &colors) : nullptr;

    const TextSelection* selection = textSelection();
    const bool useSelection = selection && selection->selected > 0;
    size_t nextSelected = 0;
    RColor* highlight = nullptr;
    if (useSelection && !clipMask && !onGpu) highlight = makeGlyphColorFill(selection->color, nullptr, order);

    // The glyph renderer for advanced anti-aliasing.
    std::unique_ptr<TextGlyphRenderer> renderer;
    RColor* rendered = nullptr;
    int32_t renderedGlyphs = 0;
    // On the GPU only where it draws the renderer's images.
    GpuGlyphTarget* glyphTarget = onGpu ? onGpu->glyphTarget() : nullptr;
    if ((!onGpu || glyphTarget) && !clipMask && !forHitTest) {
        renderer = advancedRenderer(this, player, t, state.matrix);
        if (renderer) rendered = renderer->prepare(false, false, false);
        if (!rendered) renderer.reset();
    }
    const double scaleY = deviceScaleY(t, aaFactor);

    CharacterRecord* font = nullptr;
    RColor* fill = clipFill;
    uint32_t color = 0xFF000000u, rendererColor = color;
    int32_t em = 1024, x = 0, y = 0, height = 0;
    MATRIX g = MATRIX::identity(floatForm);
    bool malformed = false;
    for (;;) {
        const int32_t step = text.nextRecord();
        if (step == 0) break;
        if (step < 0) {
            malformed = true;
            break;
        }
        if (text.flags & TextRecordReader::kHasFont) {
            CharacterRecord* c =
                character->content ? character->content->findCharacter(text.fontId) : nullptr;
            font = c && c->kind == kFontChar && c->tagCode != CharacterRecord::kCompactFontTag ? c : nullptr;
            em = font && font->tagCode == kFineEmFontTag ? 20480 : 1024;
        }
        if (text.flags & TextRecordReader::kHasColor) {
            color = text.color;
            if (renderer) {
                rendererColor = state.colorTransform.flags ? state.colorTransform.applyToColor(color) : color;
                const uint32_t a = rendererColor >> 24;
                // The GPU's glyph program takes the colour unpremultiplied.
                if (a < 255 && !onGpu) {
                    auto pm = [&](int shift) { return ((rendererColor >> shift & 0xFF) * (a + 1)) >> 8; };
                    rendererColor = a << 24 | pm(16) << 16 | pm(8) << 8 | pm(0);
                }
            }
            if (!clipMask && !onGpu) {
                fill = makeGlyphColorFill(color, &state.colorTransform, order);
                if (!fill) {
                    malformed = true;
                    break;
                }
            }
        } else if (!fill && !clipMask && !onGpu) {
            fill = makeGlyphColorFill(color, &state.colorTransform, order);
        }
        if (text.flags & TextRecordReader::kHasX) x = text.x;
        if (text.flags & TextRecordReader::kHasY) y = text.y;
        if (text.flags & TextRecordReader::kHasFont) {
            height = text.height;
            if (floatForm) {
                g._fp.a = g._fp.d = float(height) * (1.0f / float(em));
            } else {
                // The exact scale: (65536 / em) × height would draw the
                // glyphs of a 20480-unit em 6 % small.
                g._fixed.a = g._fixed.d = int32_t(((int64_t(height) << 16) + em / 2) / em);
            }
        }
        const double sizeTwips = height;
        for (int32_t i = 0; i < text.count; ++i) {
            // A glyph entry cut short by the data end is malformed.
            uint32_t index = 0;
            int32_t advance = 0;
            if (!text.nextGlyph(index, advance)) {
                malformed = true;
                break;
            }
            const uint8_t selected =
                useSelection && nextSelected < selection->bytes.size() ? selection->bytes[nextSelected++] : 0;
            if (font && (font->glyphCount == 0 || index < font->glyphCount)) {
                g.tx = x;
                g.ty = y;
                MATRIX gg = g, glyphMatrix;
                MATRIX::concat(gg, t, glyphMatrix);
                SRECT box;
                if (selected && (highlight || (onGpu && useSelection && !clipMask)) &&
                    glyphBox(font, index, box)) {
                    // The layout box in text twips, grown on every side.
                    const double s = double(height) / em;
                    SRECT r{int32_t(std::floor(box.xmin * s)) + x - kHighlightMargin,
                            int32_t(std::ceil(box.xmax * s)) + x + kHighlightMargin,
                            int32_t(std::floor(box.ymin * s)) + y - kHighlightMargin,
                            int32_t(std::ceil(box.ymax * s)) + y + kHighlightMargin};
                    if (onGpu)
                        onGpu->fillTextHighlight(r, t, selection->color, blends);
                    else
                        addRectEdges(r, t, highlight, aaFactor, sink, nullptr);
                }
                uint16_t code = 0;
                if (renderer && sizeTwips * scaleY <= kLargestRenderedGlyph &&
                    font->glyphCode(uint16_t(index), code)) {
                    renderer->placeGlyph(font, rendered, font->id, code, rendererColor, height, x, y, false);
                    ++renderedGlyphs;
                } else {
                    const int64_t offset = glyphShapeOffset(font, index);
                    if (offset < 0) {
                        malformed = true;
                        break;
                    }
                    if (onGpu) {
                        onGpu->drawGlyph(font, index, font->fontData + offset,
                                         int32_t(font->fontDataLength - size_t(offset)), glyphMatrix,
                                         state.colorTransform, blends, color, gridMapper ? &grid : nullptr);
                        x = int32_t(uint32_t(x) + uint32_t(advance));
                        continue;
                    }
                    GlyphEdgeStyle glyphStyle;
                    glyphStyle.movie = character->content;
                    glyphStyle.colorTransform = state.colorTransform;
                    glyphStyle.aaFactor = aaFactor;
                    glyphStyle.mapper = mapper;
                    glyphStyle.fill = fill;
                    glyphStyle.prepareFills = !forHitTest;
                    glyphStyle.fillsOnly = fillsOnly;
                    if (!addGlyphShapeEdges(player, this, font, offset, glyphMatrix, glyphStyle, target)) {
                        malformed = true;
                        break;
                    }
                }
            }
            // The pen wraps as a 32-bit position: a text's advances come
            // from the content and may add up past its range.
            x = int32_t(uint32_t(x) + uint32_t(advance));
        }
        if (malformed) break;
    }
    if (renderer && renderedGlyphs > 0 && onGpu) {
        // The run's images go to the GPU's glyph pages and are drawn now, in
        // the node's place in the painting order; the record goes.
        if (rendered->kind == RColor::kGlyphMask && rendered->data) {
            drawGlyphRunGpu(*static_cast<GlyphRun*>(rendered->data), *glyphTarget);
            if (GpuGlyphCompositor* compositor = glyphTarget->glyphCompositor()) compositor->flushGlyphs();
        }
    } else if (renderer && renderedGlyphs > 0) {
        // The renderer's record paints its images inside the text's bounds.
        SRECT bounds = character->shapeBounds;
        if (!bounds.isEmpty()) {
            bounds.xmin -= kRendererMargin;
            bounds.ymin -= kRendererMargin;
            bounds.xmax += kRendererMargin;
            bounds.ymax += kRendererMargin;
            addRectEdges(bounds, state.matrix, rendered, aaFactor, sink, nullptr);
        }
    }
    edges = head;
    if (onGpu) {
        renderer.reset();
        freeCaches();
    }
    // Plain software glyph edges are kept while the text is drawn again
    // under the same matrix and colours (see staticTextEdgesHold).
    const bool keyed = !onGpu && !forHitTest && !fillsOnly && !clipMask && !mapper && !useSelection &&
                       !renderer && !malformed && raster && edges;
    if (keyed) {
        if (!textEdgeKey) textEdgeKey.reset(new (std::nothrow) StaticTextEdgeKey);
        if (textEdgeKey) {
            textEdgeKey->matrix = state.matrix;
            textEdgeKey->colorTransform = state.colorTransform;
            textEdgeKey->aaFactor = aaFactor;
            textEdgeKey->valid = true;
        }
    } else if (textEdgeKey) {
        textEdgeKey->valid = false;
    }
    if (malformed && player) player->setContentError(true);
}

} // namespace player
