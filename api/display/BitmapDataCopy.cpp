// The natives of BitmapData that combine the bitmap with another bitmap or
// a display object: pixel copies (with an alpha bitmap), channel copies,
// merges, colour transforms and draws. Each checks its arguments in order,
// works out the rectangles and hands the pixel work to the renderer's core.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "api/display/BitmapDataObject.h"
#include "api/display/DisplayObject.h"
#include "api/geom/RectangleClass.h"
#include "api/geom/TransformConversions.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/UrlAccessError.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerTelemetry.h"
#include "player/display/DisplayList.h"
#include "player/display/NodeDrawable.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapDraw.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/security/SecurityContext.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

using player::BitmapDataCore;
using player::SPOINT;
using player::SRECT;

namespace {

// Copies of more source pixels than this may be cut into bands that run at
// the same time.
constexpr int64_t kBandedCopyArea = 65536;

int32_t truncatedCoordinate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return int32_t(-2147483647 - 1);
    return int32_t(v);
}

// A script Point's coordinates truncated toward zero.
SPOINT bitmapCopyPoint(ScriptObject* point) {
    Toplevel* t = point->toplevel();
    QvmCore* c = point->core();
    auto field = [&](const char* name) {
        return truncatedCoordinate(
            c->atomToNumber(t->getPublicProperty(point->atom(), c->internStaticLatin1(name))));
    };
    return SPOINT{field("x"), field("y")};
}

// The rectangle at the destination point with the size of the source
// rectangle, its ends in order.
SRECT copyDestinationRect(const SRECT& source, SPOINT at) {
    const int64_t w = int64_t(source.xmax) - source.xmin, h = int64_t(source.ymax) - source.ymin;
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX - 1)); };
    int32_t l = at.x, r = clamp(at.x + w), t = at.y, b = clamp(at.y + h);
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    return SRECT{l, r, t, b};
}

// Whether a bitmap can serve as the alpha bitmap of a copy: valid with
// pixels of its own, not empty, and transparent. Never raises.
BitmapDataCore* usableAlphaCore(BitmapDataObject* bitmap) {
    if (!bitmap) return nullptr;
    BitmapDataCore* core = bitmap->core();
    if (!core) return nullptr;
    if (core->sharedSource()) core->ensureOwnPixels();
    player::BitmapSurface* s = core->surface();
    if (!s || !s->hasPixels() || !core->topRow()) return nullptr;
    if (core->width() <= 0 || core->height() <= 0 || s->format() != 2) return nullptr;
    return core;
}

// The core of a bitmap argument that may be drawn, or null for a disposed
// one. Never raises.
BitmapDataCore* drawableBitmapCore(BitmapDataObject* bitmap) {
    BitmapDataCore* core = bitmap->core();
    if (!core) return nullptr;
    if (core->sharedSource()) return core->sharedStore() ? core : nullptr;
    return core->surface() && core->surface()->hasPixels() && core->topRow() ? core : nullptr;
}

// Draw qualities by name: the sample factor and the best and linear modes.
struct DrawQuality {
    const char* name;
    int32_t factor;
    bool best;
    bool linear;
};
constexpr DrawQuality kDrawQualities[] = {
    {"low", 1, false, false},    {"medium", 2, false, false},      {"high", 4, false, false},
    {"best", 4, true, false},    {"8x8", 8, false, false},         {"8x8linear", 8, false, true},
    {"16x16", 16, false, false}, {"16x16linear", 16, false, true},
};

const DrawQuality* drawQualityNamed(String* text) {
    const int32_t n = text->length();
    for (const DrawQuality& q : kDrawQualities) {
        const int32_t len = int32_t(std::strlen(q.name));
        if (len != n) continue;
        bool same = true;
        for (int32_t i = 0; i < n && same; ++i) same = text->codeUnitAt(i) == char16_t(q.name[i]);
        if (same) return &q;
    }
    return nullptr;
}

constexpr int32_t kNormalBlendMode = 1;

} // namespace

void BitmapDataObject::checkCopyArguments(BitmapDataObject* source, RectangleObject* sourceRect,
                                          ScriptObject* destPoint) {
    checkValid(true);
    player::checkNullArgumentForObject(this, source, "sourceBitmapData");
    player::checkNullArgumentForObject(this, sourceRect, "sourceRect");
    player::checkNullArgumentForObject(this, destPoint, "destPoint");
    source->checkValid(true);
}

// ---- Copies

void BitmapDataObject::copyPixels(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                  ScriptObject* destPoint, BitmapDataObject* alphaBitmapData,
                                  ScriptObject* alphaPoint, bool mergeAlpha) {
    checkCopyArguments(sourceBitmapData, sourceRect, destPoint);
    player::PlayerTelemetry* telemetry = playerTelemetry();
    const uint64_t spanStart =
        telemetry && telemetry->bitmapTelemetryEnabled() ? telemetry->session()->currentTime() : 0;
    SRECT rect;
    sourceRect->toSRECT(rect);
    SPOINT dest = bitmapCopyPoint(destPoint);
    const SPOINT asked = dest;
    SPOINT alphaAt = alphaPoint ? bitmapCopyPoint(alphaPoint) : SPOINT{0, 0};
    BitmapDataCore* alphaCore = usableAlphaCore(alphaBitmapData);
    BitmapDataCore* from = sourceBitmapData->core();
    if (rect.isEmpty() || rect.xmax <= rect.xmin || rect.ymax <= rect.ymin) return;

    // Only the part inside the source can be copied: the points move with
    // what the bounds cut off the rectangle's top-left corner.
    SRECT inside{std::max(rect.xmin, 0), std::min(rect.xmax, from->width()), std::max(rect.ymin, 0),
                 std::min(rect.ymax, from->height())};
    if (inside.xmax <= inside.xmin || inside.ymax <= inside.ymin) return;
    const int32_t cutX = inside.xmin - rect.xmin, cutY = inside.ymin - rect.ymin;
    dest = SPOINT{truncatedCoordinate(double(dest.x) + cutX), truncatedCoordinate(double(dest.y) + cutY)};
    alphaAt =
        SPOINT{truncatedCoordinate(double(alphaAt.x) + cutX), truncatedCoordinate(double(alphaAt.y) + cutY)};

    // A copy within one bitmap reads from a copy of the source rectangle
    // when the rows it writes come before the rows it reads (down, or right
    // on the same rows), and whenever the two rectangles meet in a copy
    // large enough to be cut into bands, whatever its direction.
    BitmapDataCore* temporary = nullptr;
    if (from == core_) {
        const SRECT& s = inside;
        const bool forward = s.ymin <= dest.y && dest.y <= s.ymax && s.xmin <= dest.x && dest.x <= s.xmax &&
                             (s.ymin < dest.y || (s.ymin == dest.y && s.xmin < dest.x));
        const SRECT d = copyDestinationRect(s, dest);
        const bool meets = d.xmin <= s.xmax && s.xmin <= d.xmax && d.ymin <= s.ymax && s.ymin <= d.ymax;
        const int64_t area = int64_t(s.xmax - s.xmin) * (s.ymax - s.ymin);
        if (forward || (meets && area > kBandedCopyArea)) {
            const int32_t w = s.xmax - s.xmin, h = s.ymax - s.ymin;
            temporary = new BitmapDataCore(core_->player(), w, h, core_->surface()->format() == 2, 0, false);
            if (temporary->surface()) {
                const player::CopySource whole(core_->surface());
                player::copyPixelsCore(whole, *temporary->surface(), s, SPOINT{0, 0}, nullptr, nullptr, true,
                                       nullptr);
            } else {
                // The core reads an overlapping source from a snapshot of
                // its own, so the copy stays right without this one.
                temporary->release(nullptr);
                temporary = nullptr;
            }
        }
    }
    struct TemporaryRelease {
        BitmapDataCore* core;
        ~TemporaryRelease() {
            if (core) core->release(nullptr);
        }
    } releaseTemporary{temporary};

    const player::CopySource source(temporary ? temporary->surface() : from->surface());
    const SRECT copied =
        temporary ? SRECT{0, inside.xmax - inside.xmin, 0, inside.ymax - inside.ymin} : inside;
    SRECT changed;
    player::copyPixelsCore(source, *core_->surface(), copied, dest,
                           alphaCore ? alphaCore->surface() : nullptr, alphaCore ? &alphaAt : nullptr,
                           !mergeAlpha, &changed, player::BandRequest{core_->player(), 0});
    if (!changed.isEmpty() && changed.xmax > changed.xmin && changed.ymax > changed.ymin)
        core_->markDirty(changed, true);
    if (spanStart)
        telemetry->sendBitmapDataRegion(".rend.bitmapdata.copypixels", spanStart, asked.x,
                                        asked.x + (rect.xmax - rect.xmin), asked.y,
                                        asked.y + (rect.ymax - rect.ymin), telemetryId_);
}

void BitmapDataObject::copyChannel(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                   ScriptObject* destPoint, uint32_t sourceChannel, uint32_t destChannel) {
    checkCopyArguments(sourceBitmapData, sourceRect, destPoint);
    SRECT rect;
    sourceRect->toSRECT(rect);
    const SPOINT dest = bitmapCopyPoint(destPoint);
    BitmapDataCore::copyChannel(*core_, sourceBitmapData->core()->surface(), rect, dest,
                                int32_t(sourceChannel), int32_t(destChannel));
    if (!rect.isEmpty()) core_->markDirty(copyDestinationRect(rect, dest), true);
}

void BitmapDataObject::merge(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                             ScriptObject* destPoint, uint32_t redMultiplier, uint32_t greenMultiplier,
                             uint32_t blueMultiplier, uint32_t alphaMultiplier) {
    checkCopyArguments(sourceBitmapData, sourceRect, destPoint);
    SRECT rect;
    sourceRect->toSRECT(rect);
    const SPOINT dest = bitmapCopyPoint(destPoint);
    BitmapDataCore::merge(*core_, sourceBitmapData->core()->surface(), rect, dest, redMultiplier,
                          greenMultiplier, blueMultiplier, alphaMultiplier);
    if (!rect.isEmpty()) core_->markDirty(copyDestinationRect(rect, dest), true);
}

void BitmapDataObject::colorTransform(RectangleObject* rect, ScriptObject* colorTransform) {
    checkValid(true);
    player::checkNullArgumentForObject(this, rect, "rect");
    player::checkNullArgumentForObject(this, colorTransform, "colorTransform");
    SRECT area;
    rect->toSRECT(area);
    const player::ColorTransform transform =
        TransformConversions::colorTransformFromScript(toplevel(), colorTransform);
    if (!area.isEmpty())
        player::colorTransformRect(*core_->surface(), area, transform,
                                   player::BandRequest{core_->player(), 0});
    core_->markDirty(area, true);
}

// ---- Drawing

void BitmapDataObject::draw(ScriptObject* source, ScriptObject* matrix, ScriptObject* colorTransform,
                            String* blendMode, RectangleObject* clipRect, bool smoothing) {
    drawRoutine(source, matrix, colorTransform, blendMode, clipRect, smoothing, nullptr, "BitmapData.draw");
}

void BitmapDataObject::drawWithQuality(ScriptObject* source, ScriptObject* matrix,
                                       ScriptObject* colorTransform, String* blendMode,
                                       RectangleObject* clipRect, bool smoothing, String* quality) {
    drawRoutine(source, matrix, colorTransform, blendMode, clipRect, smoothing, quality,
                "BitmapData.drawWithQuality");
}

void BitmapDataObject::drawRoutine(ScriptObject* source, ScriptObject* matrix, ScriptObject* colorTransform,
                                   String* blendMode, RectangleObject* clipRect, bool smoothing,
                                   String* quality, const char* operation) {
    checkValid(true);
    player::PlayerTelemetry* telemetry = playerTelemetry();
    const uint64_t spanStart =
        telemetry && telemetry->bitmapTelemetryEnabled() ? telemetry->session()->currentTime() : 0;
    Toplevel* t = toplevel();
    QvmCore* c = ScriptObject::core();
    BitmapDataCore* bitmapSource = nullptr;
    DisplayObject* displaySource = nullptr;
    if (auto* bitmap = dynamic_cast<BitmapDataObject*>(source)) {
        bitmapSource = drawableBitmapCore(bitmap);
        if (!bitmapSource)
            t->raiseOfClassIndex(Toplevel::kClassArgumentError, 2005, c->internStaticLatin1("0"),
                                 c->internStaticLatin1("BitmapData"));
    } else if (auto* display = dynamic_cast<DisplayObject*>(source)) {
        displaySource = display;
    } else {
        t->raiseOfClassIndex(Toplevel::kClassArgumentError, 2005, c->internStaticLatin1("0"),
                             c->internStaticLatin1("IBitmapDrawable"));
    }

    player::CorePlayer* player = static_cast<player::PlayerQvmCore*>(c)->player();
    const bool floatMatrices = player && player->displayHost().usesFloatMatrices();
    player::DrawRecord record;
    record.matrix = player::MATRIX::identity(floatMatrices);

    int32_t factor = -1;
    bool best = false, linear = false;
    if (quality) {
        const DrawQuality* q = drawQualityNamed(quality);
        if (!q) t->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidParameterError);
        factor = q->factor;
        best = q->best;
        linear = q->linear;
        if (best) smoothing = true;
    } else if (bitmapSource) {
        factor = player::DisplayList::sampleFactor(player ? player->stageDisplayList() : nullptr,
                                                   player ? &player->displayHost() : nullptr);
    }

    if (matrix) record.matrix = TransformConversions::matrixFromScript(t, matrix, floatMatrices);
    if (colorTransform)
        record.colorTransform = TransformConversions::colorTransformFromScript(t, colorTransform);
    if (blendMode) {
        const int32_t code = player::blendModeFromName(t, blendMode);
        if (code != kNormalBlendMode) record.blend = uint8_t(code);
    }
    SRECT clip{0, core_->width(), 0, core_->height()};
    if (clipRect) clipRect->toSRECT(clip);
    // The span of a draw that happened: its clip in this bitmap's id.
    auto drawn = [&] {
        if (spanStart)
            telemetry->sendBitmapDataRegion(".rend.bitmapdata.draw", spanStart, clip.xmin, clip.xmax,
                                            clip.ymin, clip.ymax, telemetryId_);
    };

    if (bitmapSource) {
        core_->drawBitmap(*bitmapSource, record, clip, smoothing, factor);
        drawn();
        return;
    }
    player::SObject* node = displaySource->node();
    if (!node) return;
    player::SecurityContext* caller = player::currentSecurityContext(t);
    player::NodeDrawable drawable(node);
    player::DrawAccessError error;
    if (core_->drawDisplayObject(caller, drawable, record.matrix, clip, error, factor, best, linear) == -5) {
        const std::string callerUrl =
            error.securityContext ? error.securityContext->urlText() : std::string();
        player::throwUrlAccessError(t, error.kind, operation, callerUrl, error.url);
        // A refusal without an entry of its own is still a sandbox violation.
        player::throwUrlAccessError(t, 4, operation, callerUrl, error.url);
    }
    drawn();
}

} // namespace qvmplus
