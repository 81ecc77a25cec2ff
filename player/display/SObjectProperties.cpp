// The setters of a node's auxiliary properties (each a no-op when the value
// is already there), the mask link, the cache-as-bitmap matrix and the
// legacy blend-mode property.
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/FilterList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/PlayerMath.h"
#include "player/geometry/GeometryMath.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/render/soft/raster/BlendKinds.h"

namespace player {

namespace {
constexpr uint32_t kInvalidateMask = kMaskChange | kNodeChanged;
constexpr uint32_t kFocusRectUnset = 0x2;
constexpr uint32_t kFocusRectBits = 0x3;
constexpr uint32_t kSmoothChildren = 0x8;
constexpr uint32_t kRedrawWholeSurface = 0x20;
constexpr uint32_t kScriptCompatOwnSurfaceMask = 0x1000;
constexpr uint32_t kFeatureCache = 0x2;
constexpr uint32_t kFeatureFilters = 0x10;

// The legacy names are those of the kinds below the shader blend.
constexpr const char* const* kBlendModeNames = kBlendKindNames;
constexpr int32_t kBlendModeCount = kBlendShader;

// The node's own surface needs a whole redraw.
void markOwnSurface(SObject* node) {
    if (!node->usesOwnSurface()) return;
    RenderStateRecord* state = node->auxRead()->surfaceState;
    state->needsFullRedraw = 1;
    state->surfaceFlags |= kRedrawWholeSurface;
}

bool sameColorTransform(const ColorTransform& x, const ColorTransform& y) {
    return x.flags == y.flags && x.aMul == y.aMul && x.aAdd == y.aAdd && x.rMul == y.rMul &&
           x.rAdd == y.rAdd && x.gMul == y.gMul && x.gAdd == y.gAdd && x.bMul == y.bMul && x.bAdd == y.bAdd;
}
} // namespace

template <class T>
bool SObject::setAuxValue(T SObjectAuxiliaryData::*field, T value) {
    const SObjectAuxiliaryData* current = auxRead();
    if (current && current->*field == value) return false;
    SObjectAuxiliaryData* record = makeAuxPrivate();
    if (!record) return false;
    record->*field = value;
    return true;
}

bool SObject::setMaskLink(SObject* node) {
    const SObjectAuxiliaryData* current = auxRead();
    if (current && current->maskLink == node) return false;
    SObjectAuxiliaryData* record = makeAuxPrivate();
    if (!record) return false;
    collector()->barrierStore(record, &record->maskLink, node);
    return true;
}

bool SObject::setFirstChildCache(SObject* child) {
    const SObjectAuxiliaryData* current = auxRead();
    if (current && current->firstChildCache == child) return false;
    SObjectAuxiliaryData* record = makeAuxPrivate();
    if (!record) return false;
    collector()->barrierStore(record, &record->firstChildCache, child);
    return true;
}

bool SObject::setRichEdit(RichEdit* engine) {
    return setAuxValue(&SObjectAuxiliaryData::richEdit, engine);
}

RichEdit* SObject::richEdit() const {
    const SObjectAuxiliaryData* data = auxRead();
    return data ? data->richEdit : nullptr;
}

bool SObject::textOrigin(SRECT& out) const {
    const RichEdit* engine = kind == kEditTextChar ? richEdit() : nullptr;
    return engine && engine->textOrigin(out);
}
bool SObject::setClipDepth(uint16_t value) {
    return setAuxValue(&SObjectAuxiliaryData::clipDepth, value);
}
bool SObject::setBlendMode(uint8_t mode) {
    return setAuxValue(&SObjectAuxiliaryData::blendMode, mode);
}
bool SObject::setTabIndex(int32_t index) {
    return setAuxValue(&SObjectAuxiliaryData::tabIndex, index);
}
bool SObject::setRatio(uint16_t value) {
    return setAuxValue(&SObjectAuxiliaryData::ratio, value);
}
bool SObject::setGraphics(void* list) {
    return setAuxValue(&SObjectAuxiliaryData::graphics, list);
}
bool SObject::setVideoFrame(void* bitmap) {
    return setAuxValue(&SObjectAuxiliaryData::videoFrame, bitmap);
}
bool SObject::setTextRenderSettings(NodeTextSettings* settings) {
    const SObjectAuxiliaryData* current = auxRead();
    NodeTextSettings* old = current ? current->textRenderSettings : nullptr;
    if (old == settings) return false;
    if (!setAuxValue(&SObjectAuxiliaryData::textRenderSettings, settings)) return false;
    delete old;
    return true;
}
bool SObject::setDropTarget(char* text) {
    return setAuxValue(&SObjectAuxiliaryData::dropTarget, text);
}
bool SObject::setBlendShader(void* shader) {
    return setAuxValue(&SObjectAuxiliaryData::blendShader, shader);
}

bool SObject::setAuxRecord(RenderStateRecord* state) {
    const SObjectAuxiliaryData* current = auxRead();
    if (current && current->surfaceState == state) return false;
    SObjectAuxiliaryData* record = makeAuxPrivate();
    if (!record) return false;
    RenderStateRecord::countedAssign(record->surfaceState, state);
    return true;
}

bool SObject::setScale9Grid(const SRECT& grid) {
    const SObjectAuxiliaryData* current = auxRead();
    if (current && SRECT::nearlyEqual(current->scale9Grid, grid, 0)) return false;
    SObjectAuxiliaryData* record = makeAuxPrivate();
    if (!record) return false;
    record->scale9Grid = grid;
    return true;
}

bool SObject::setColorTransform(const ColorTransform& transform) {
    const SObjectAuxiliaryData* current = auxRead();
    if (current && sameColorTransform(current->colorTransform, transform)) return false;
    SObjectAuxiliaryData* record = makeAuxPrivate();
    if (!record) return false;
    record->colorTransform = transform;
    return true;
}

bool SObject::setMetadata(void* object) {
    const SObjectAuxiliaryData* current = auxRead();
    if (current && current->metadata == object) return false;
    SObjectAuxiliaryData* record = makeAuxPrivate();
    if (!record) return false;
    collector()->barrierStoreMixed(record, &record->metadata, object);
    return true;
}

bool SObject::setDropTargetObject(void* object) {
    const SObjectAuxiliaryData* current = auxRead();
    if (current && current->dropTargetObject == object) return false;
    SObjectAuxiliaryData* record = makeAuxPrivate();
    if (!record) return false;
    collector()->barrierStoreMixed(record, &record->dropTargetObject, object);
    return true;
}

bool SObject::setVideoDecoder(VideoDecoderRef* decoder) {
    const SObjectAuxiliaryData* current = auxRead();
    if (current && current->videoDecoder == decoder) return false;
    SObjectAuxiliaryData* record = makeAuxPrivate();
    if (!record) return false;
    if (decoder) decoder->addRef();
    VideoDecoderRef* old = record->videoDecoder;
    record->videoDecoder = decoder;
    if (old) old->dropRef();
    return true;
}

bool SObject::setPerspectiveProjection(PerspectiveProjection* projection) {
    const SObjectAuxiliaryData* current = auxRead();
    if (current && current->perspectiveProjection == projection) return false;
    SObjectAuxiliaryData* record = makeAuxPrivate();
    if (!record) {
        delete projection;
        return false;
    }
    delete record->perspectiveProjection;
    record->perspectiveProjection = projection;
    return true;
}

bool SObject::legacyCacheAsBitmap() const {
    const SObjectAuxiliaryData* current = auxRead();
    return current && current->surfaceState &&
           (current->surfaceState->features & (kFeatureCache | kFeatureFilters));
}

void SObject::setLegacyCacheAsBitmap(bool on) {
    const SObjectAuxiliaryData* current = auxRead();
    RenderStateRecord* state = current ? current->surfaceState : nullptr;
    if (!state) {
        state = new (std::nothrow) RenderStateRecord();
        if (!state) return;
        state->displayList = displayList();
        state->addRef();
        const bool stored = setAuxRecord(state);
        state->release();
        if (!stored) return;
    }
    const uint32_t before = state->features;
    if (on) {
        state->features |= kFeatureCache;
        if (host_) host_->setSurfacesPresent();
    } else {
        state->features &= ~kFeatureCache;
    }
    if (state->features != before) {
        invalidate(kNodeChanged);
        state->needsFullRedraw = 1;
    }
    if (contentVersion() >= contentversion::kScriptTouchedFlag) flags |= kScriptTouched;
}

void SObject::legacyFilters(LegacyPlayer& player, ScriptThread* scope, ScriptAtom* result) const {
    const SObjectAuxiliaryData* current = auxRead();
    if (current && current->surfaceState) {
        current->surfaceState->filterList.toLegacyArray(player, scope, result);
        return;
    }
    if (ScriptObject* empty = player.createArray(4))
        ScriptAtom::assignCounted(result, ScriptAtom::fromObjectPointer(empty));
}

void SObject::setLegacyFilters(LegacyPlayer& player, ScriptAtom value) {
    if (!value.unboxed().asObject()) return;
    const SObjectAuxiliaryData* current = auxRead();
    RenderStateRecord* state = current ? current->surfaceState : nullptr;
    if (!state) {
        state = new (std::nothrow) RenderStateRecord();
        if (!state) return;
        state->displayList = displayList();
        state->addRef();
        const bool stored = setAuxRecord(state);
        state->release();
        if (!stored) return;
    }
    // What the old filters drew beyond the node is drawn over.
    invalidateSubtreeArea();
    state->filterList.fromLegacyArray(player, value);
    if (state->filterList.count > 0) {
        state->features |= kFeatureFilters;
        if (host_) host_->setSurfacesPresent();
    } else {
        state->features &= ~kFeatureFilters;
    }
    state->surfaceFlags |= RenderStateRecord::kFiltersChanged;
    invalidate(kNodeChanged);
    if (contentVersion() >= contentversion::kScriptTouchedFlag) flags |= kScriptTouched;
}

void SObject::setVideoStream(VideoSlot* stream) {
    if (SObjectAuxiliaryData* record = makeAuxPrivate()) record->videoStream = stream;
}

void SObject::setSmoothChildBitmaps(bool on) {
    SObjectAuxiliaryData* record = makeAuxPrivate();
    if (!record) return;
    if (on)
        record->auxFlags |= kSmoothChildren;
    else
        record->auxFlags &= ~kSmoothChildren;
}

uint32_t SObject::renderFlags() const {
    const SObjectAuxiliaryData* current = auxRead();
    return current ? current->renderFlags : 0;
}

bool SObject::addRenderFlags(uint32_t bits) {
    if ((renderFlags() & bits) == bits) return true;
    SObjectAuxiliaryData* record = makeAuxPrivate();
    if (!record) return false;
    record->renderFlags |= bits;
    return true;
}

bool SObject::setFocusRect(int32_t value) {
    // Compared as read: the unset default (2) and a stored -1 (3) both read -1.
    if (auxRead() && focusRect() == value) return false;
    const uint32_t bits = uint32_t(value) & kFocusRectBits;
    SObjectAuxiliaryData* record = makeAuxPrivate();
    if (!record) return false;
    record->auxFlags = (record->auxFlags & ~kFocusRectBits) | bits;
    return true;
}

int32_t SObject::focusRect() const {
    const SObjectAuxiliaryData* current = auxRead();
    const uint32_t bits = current ? current->auxFlags & kFocusRectBits : kFocusRectUnset;
    if (bits & kFocusRectUnset) return -1;
    return int32_t(bits & 1);
}

bool SObject::hasScale9Grid() const {
    const SObjectAuxiliaryData* own = auxRead();
    if (own && !own->scale9Grid.isEmpty()) return true;
    if ((kind == kShapeChar || kind == kMorphShapeChar) && parent) {
        const SObjectAuxiliaryData* up = parent->auxRead();
        return up && !up->scale9Grid.isEmpty();
    }
    return false;
}

void SObject::setTimeline(DisplayTimeline* line) {
    timeline = line;
    if (!line) return;
    if (line->runsQvmScripts())
        flags |= kQvmTimeline;
    else
        flags &= ~uint32_t(kQvmTimeline);
}

int32_t SObject::setMask(SObject* mask) {
    if (mask == this) return 0;
    if (usesOwnSurface()) {
        markOwnSurface(this);
        // The mask's own surface is redrawn as well when the running script
        // asks for it.
        if (mask && host_ && (host_->scriptCompatibilityFlags() & kScriptCompatOwnSurfaceMask))
            markOwnSurface(mask);
    }
    const SObjectAuxiliaryData* current = auxRead();
    if (SObject* old = current ? current->maskLink : nullptr) {
        old->setMaskLink(nullptr);
        old->flags &= ~uint32_t(kIsMask);
        old->invalidate(kInvalidateMask);
        markOwnSurface(old);
    }
    setMaskLink(nullptr);
    flags &= ~uint32_t(kIsMask);
    setClipDepth(0);
    if (mask) {
        const SObjectAuxiliaryData* maskRecord = mask->auxRead();
        if (SObject* masked = maskRecord ? maskRecord->maskLink : nullptr) {
            masked->setMaskLink(nullptr);
            masked->flags &= ~uint32_t(kIsMask);
            masked->invalidate(kInvalidateMask);
        }
        mask->setMaskLink(this);
        mask->flags |= kIsMask;
        mask->setClipDepth(0);
        mask->invalidate(kInvalidateMask);
        setMaskLink(mask);
    }
    flags &= ~uint32_t(kIsMask);
    setClipDepth(0);
    invalidate(kInvalidateMask);
    return 1;
}

namespace {
constexpr int32_t kLegacyXScale = 2;
constexpr int32_t kLegacyYScale = 3;
constexpr int32_t kLegacyRotation = 10;

// A script's scale or angle in 16.16: out of range it saturates, NaN is 0.
int32_t fixedOf(double v) {
    return truncToInt32(v);
}
} // namespace

void SObject::updateCachedTransformProperties() {
    if (host_ && host_->usesFloatMatrices()) {
        matrix.toFloatInPlace();
        const double a = matrix._fp.a, b = matrix._fp.b, c = matrix._fp.c, d = matrix._fp.d;
        xScale = std::sqrt(a * a + b * b) * 100;
        yScale = std::sqrt(c * c + d * d) * 100;
        xAxisAngle =
            fixedAtan2Degrees(roundToInt32(double(b) * 65536), roundToInt32(double(a) * 65536), 16, 16);
        yAxisAngle =
            fixedAtan2Degrees(roundToInt32(-double(c) * 65536), roundToInt32(double(d) * 65536), 16, 16);
    } else {
        matrix.toFixedInPlace();
        const float a = float(matrix._fixed.a), b = float(matrix._fixed.b);
        const float c = float(matrix._fixed.c), d = float(matrix._fixed.d);
        xScale = double(int32_t(std::sqrt(a * a + b * b))) * 100 / 65536;
        yScale = double(int32_t(std::sqrt(c * c + d * d))) * 100 / 65536;
        xAxisAngle = fixedAtan2Degrees(matrix._fixed.b, matrix._fixed.a, 16, 16);
        yAxisAngle = fixedAtan2Degrees(-matrix._fixed.c, matrix._fixed.d, 16, 16);
    }
    rotation = xAxisAngle / 65536.0;
}

bool SObject::setTransformProperty(int32_t index, double value) {
    if (index == kLegacyXScale)
        xScale = value;
    else if (index == kLegacyYScale)
        yScale = value;
    else if (index == kLegacyRotation)
        rotation = value;
    else
        return false;
    const int32_t sx = fixedOf(xScale / 100 * 65536);
    const int32_t sy = fixedOf(yScale / 100 * 65536);
    const int32_t r = fixedOf(rotation * 65536);
    const int32_t s = int32_t(uint32_t(r) + uint32_t(yAxisAngle) - uint32_t(xAxisAngle));
    const int32_t a = fixedMul(sx, fixedCosDegrees(r, 16, 16));
    const int32_t b = fixedMul(sx, fixedSinDegrees(r, 16, 16));
    const int32_t c = -fixedMul(sy, fixedSinDegrees(s, 16, 16));
    const int32_t d = fixedMul(sy, fixedCosDegrees(s, 16, 16));
    const int32_t tx = matrix.tx, ty = matrix.ty;
    if (host_ && host_->usesFloatMatrices())
        matrix = MATRIX::floating(a / 65536.0f, b / 65536.0f, c / 65536.0f, d / 65536.0f, tx, ty);
    else
        matrix = MATRIX::fixed(a, b, c, d, tx, ty);
    return true;
}

void SObject::setMatrix(const MATRIX& m) {
    matrix = m;
    if (contentVersion() < contentversion::kScriptTouchedFlag) return;
    matrix.toFloatInPlace();
    const float a = matrix._fp.a, b = matrix._fp.b;
    float c = matrix._fp.c, d = matrix._fp.d;
    rotation = 0;
    xAxisAngle = yAxisAngle = 0;
    xScale = yScale = 100;
    if (b == 0 && c == 0 && d == 1) {
        xScale = a * 100.0f;
    } else if (b != 0 || a != 1 || c != 0) {
        xScale = std::sqrt(double(a) * a + double(b) * b) * 100;
        yScale = std::sqrt(double(c) * c + double(d) * d) * 100;
        if (double(a) * d - double(b) * c < 0) {
            yScale = -yScale;
            c = -c;
            d = -d;
        }
        rotation = std::atan2(double(b), double(a)) * 180 / std::numbers::pi;
        xAxisAngle = fixedAtan2Degrees(int(b * 65536.0f), int(a * 65536.0f), 16, 16);
        yAxisAngle = fixedAtan2Degrees(int(-c * 65536.0f), int(d * 65536.0f), 16, 16);
    } else {
        yScale = d * 100.0f;
    }
}

const MATRIX* SObject::storedCacheAsBitmapMatrix() const {
    const SObjectAuxiliaryData* current = auxRead();
    return current && current->cacheAsBitmapMatrix ? &current->cacheAsBitmapMatrix->matrix : nullptr;
}

void SObject::setCacheAsBitmapMatrix(const MATRIX* matrix) {
    const SObjectAuxiliaryData* current = auxRead();
    if (!matrix && !(current && current->cacheAsBitmapMatrix)) return;
    SObjectAuxiliaryData* record = makeAuxPrivate();
    if (!record) return;
    if (matrix) {
        float a, b, c, d;
        if (matrix->floatForm()) {
            a = matrix->_fp.a, b = matrix->_fp.b, c = matrix->_fp.c, d = matrix->_fp.d;
        } else {
            constexpr float kFixedOne = 1.0f / 65536.0f;
            a = float(matrix->_fixed.a) * kFixedOne, b = float(matrix->_fixed.b) * kFixedOne;
            c = float(matrix->_fixed.c) * kFixedOne, d = float(matrix->_fixed.d) * kFixedOne;
        }
        CacheAsBitmapMatrix* stored = record->cacheAsBitmapMatrix;
        if (stored && stored->matrix._fp.a == a && stored->matrix._fp.b == b && stored->matrix._fp.c == c &&
            stored->matrix._fp.d == d) {
            // Only the translation moved: nothing to redraw.
            stored->matrix.tx = matrix->tx;
            stored->matrix.ty = matrix->ty;
            return;
        }
        if (!stored) {
            stored = new (std::nothrow) CacheAsBitmapMatrix();
            if (!stored) return;
            record->cacheAsBitmapMatrix = stored;
        }
        stored->matrix = MATRIX::floating(a, b, c, d, matrix->tx, matrix->ty);
    } else {
        if (getScriptObject() && host_) host_->unregisterCacheMatrixObject(this);
        delete record->cacheAsBitmapMatrix;
        record->cacheAsBitmapMatrix = nullptr;
    }
    if (record->surfaceState) {
        invalidate(kNodeChanged);
        record->surfaceState->needsFullRedraw = 1;
    }
    if (record->cacheAsBitmapMatrix && !record->cacheAsBitmapMatrix->registered && getScriptObject() &&
        displayList() && host_)
        host_->registerCacheMatrixObject(this, record->cacheAsBitmapMatrix->registered);
}

const char* SObject::legacyBlendModeName() const {
    const SObjectAuxiliaryData* current = auxRead();
    const uint8_t mode = current ? current->blendMode : 1;
    if (mode >= 1 && mode < kBlendModeCount) return kBlendModeNames[mode];
    return nullptr;
}

namespace {
// The legacy setters' common end: store a change, mark an own surface.
void storeLegacyBlendMode(SObject* node, uint8_t mode) {
    if (node->setBlendMode(mode)) {
        node->invalidate(kNodeChanged);
        if (node->usesOwnSurface()) node->flags |= kRestackedOrRecomposed;
    }
    if (node->contentVersion() >= contentversion::kScriptTouchedFlag) node->flags |= kScriptTouched;
}
} // namespace

void SObject::setLegacyBlendModeDefault() {
    storeLegacyBlendMode(this, 1);
}

void SObject::setLegacyBlendModeByName(const char* text) {
    for (int32_t i = 0; text && i < kBlendModeCount; ++i) {
        if (std::strcmp(text, kBlendModeNames[i]) == 0) {
            storeLegacyBlendMode(this, uint8_t(i));
            return;
        }
    }
    if (contentVersion() >= contentversion::kScriptTouchedFlag) flags |= kScriptTouched;
}

void SObject::setLegacyBlendModeByNumber(double number) {
    if (number >= 1 && number <= kBlendModeCount) {
        storeLegacyBlendMode(this, uint8_t(number));
        return;
    }
    if (contentVersion() >= contentversion::kScriptTouchedFlag) flags |= kScriptTouched;
}

} // namespace player
