#include "api/display/BitmapDataObject.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "api/geom/RectangleClass.h"
#include "api/system/SymbolLookup.h"
#include "api/system/shared/ApiRoutines.h"
#include "bytes/ByteOrder.h"
#include "gc/GC.h"
#include "gc/IMemorySampler.h"
#include "player/core/PlayerBitmapHost.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerTelemetry.h"
#include "player/display/CharacterRecord.h"
#include "player/geometry/PixelOps.h"
#include "player/geometry/SRECT.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapTagRecord.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

using player::BitmapDataCore;
using player::SRECT;

namespace {

bool hasOwnSurface(const BitmapDataCore* core) {
    const player::BitmapSurface* s = core->surface();
    return s && s->hasPixels() && core->topRow();
}

// ⌊65280 / a⌋ for each alpha, entry 0 being 0.
struct UnpremultiplyTable {
    uint32_t r[256];
    constexpr UnpremultiplyTable() : r() {
        for (uint32_t a = 1; a < 256; ++a) r[a] = 65280u / a;
    }
};
constexpr UnpremultiplyTable kUnpremultiply;

// A stored transparent word as straight colour: 0 and opaque words stay,
// each colour channel c becomes (c · r + 127) >> 8.
inline uint32_t unpremultiplyStored(uint32_t p) {
    const uint32_t a = p >> 24;
    if (p == 0 || a == 255) return p;
    const uint32_t r = kUnpremultiply.r[a];
    return (p & 0xFF000000u) | ((((p >> 16) & 0xFF) * r + 127) >> 8) << 16 |
           ((((p >> 8) & 0xFF) * r + 127) >> 8) << 8 | (((p & 0xFF) * r + 127) >> 8);
}

// The stored word as scripts read it.
inline uint32_t scriptPixel(uint32_t stored, bool transparent) {
    return transparent ? unpremultiplyStored(stored) : stored;
}

// A script word (alpha in the top byte) as the bitmap stores it. Opaque
// and clear words, the common ones, need no call.
inline uint32_t storedScriptWord(uint32_t v, bool transparent) {
    if (!transparent || v >= 0xFF000000u) return v | 0xFF000000u;
    if (v < 0x01000000u) return 0;
    return player::premultiplyWithAlpha(v | 0xFF000000u, v >> 24);
}

// Whether (x, y) lies in a bitmap whose surface holds its pixels.
inline bool surfaceHolds(const player::BitmapSurface* s, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < s->width() && y < s->height();
}

// Whether a change of the pixels has someone to tell: nodes showing the
// bitmap, copies made from it, mip levels or a texture.
inline bool changeHasListeners(const BitmapDataCore* core) {
    return core->observerCount() > 0 || core->scaledCopyValid() || core->existingNextLevel() ||
           core->texture();
}

// A vector argument arrives as its object atom (null the null object).
UIntVectorObject* uintVectorOfAtom(Atom v) {
    return dynamic_cast<UIntVectorObject*>(QvmCore::atomToScriptObject(v));
}

} // namespace

uint32_t storedBitmapColour(uint32_t colour, bool transparent) {
    return storedScriptWord(colour, transparent);
}

ScriptObject* BitmapDataObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(BitmapDataObject)))
        BitmapDataObject(cls->ivtable(), cls->prototype());
}

BitmapDataObject::~BitmapDataObject() {
    // Its pixels stop being its own before they go, so that their release
    // reports no size of an object that is being freed.
    if (core_)
        if (HXgc::GC* gc = HXgc::GC::current(); gc && gc->sampler) gc->sampler->recordDeallocation(core_, 0);
    releaseCore();
}

void BitmapDataObject::releaseCore() {
    BitmapDataCore* core = core_;
    if (!core) return;
    core_ = nullptr;
    core->setAccountingEnabled(false);
    core->updateAccounting();
    core->release(nullptr);
}

uint64_t BitmapDataObject::memorySize() {
    return ScriptObject::memorySize() + (core_ ? core_->accountedBytes() : 0);
}

player::RenderHost* BitmapDataObject::hostFor(Toplevel* toplevel) {
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel->core());
    return player::bitmapHostOf(core->player());
}

void BitmapDataObject::visitStorage(HXgc::IMemorySampler* sampler) {
    ScriptObject::visitStorage(sampler);
    // Its pixels are part of it: what their host reports of them is this
    // object's size.
    if (sampler && core_) sampler->recordOwner(core_, this);
}

void BitmapDataObject::attachCore(BitmapDataCore* core) {
    releaseCore();
    core_ = core;
    if (!core) return;
    if (HXgc::GC* gc = HXgc::GC::current(); gc && gc->sampler) gc->sampler->recordOwner(core, this);
    core->setAccountingEnabled(true);
    core->updateAccounting();
}

BitmapDataObject* BitmapDataObject::wrapCore(Toplevel* toplevel, BitmapDataCore* core) {
    auto* playerCore = static_cast<player::PlayerQvmCore*>(toplevel->core());
    ClassClosure* cls = playerCore->playerClass(toplevel, "vantel.display:BitmapData");
    if (!cls)
        toplevel->raiseOfClassIndex(Toplevel::kClassReferenceError, kVariableNotDefinedError,
                                    playerCore->internStaticLatin1("vantel.display:BitmapData"));
    Atom argv[3] = {nullObjectAtom, toplevel->core()->intToAtom(1), toplevel->core()->intToAtom(1)};
    auto* object = static_cast<BitmapDataObject*>(QvmCore::atomToScriptObject(cls->construct(2, argv)));
    if (core) core->addRef(nullptr);
    object->attachCore(core);
    return object;
}

void BitmapDataObject::raiseInvalid() {
    toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidBitmapDataError);
}

void BitmapDataObject::checkValid(bool needsPixels) {
    if (!core_) raiseInvalid();
    if (core_->sharedSource()) {
        if (!needsPixels) return;
        core_->ensureOwnPixels();
    }
    if (!hasOwnSurface(core_)) raiseInvalid();
}

// ---- Construction

void BitmapDataObject::ctor(int32_t width, int32_t height, bool transparent, uint32_t fillColor) {
    Toplevel* t = toplevel();
    player::RenderHost* host = hostFor(t);
    BitmapDataCore* core;
    if (player::CharacterRecord* symbol = player::findSymbolForClass(t, traits(), player::kBitmapChar)) {
        // A class bound to an embedded image shows that image, whatever the
        // arguments say.
        if (auto* store = static_cast<player::SBitmapCore*>(symbol->bitmap))
            core = BitmapDataCore::fromSymbol(host, player::BitmapTagRecord{}, *store);
        else
            core = new BitmapDataCore(host);
    } else {
        core = new BitmapDataCore(host, width, height, transparent, fillColor, false);
    }
    if (!core->hasPixels()) {
        core->release(nullptr);
        raiseInvalid();
    }
    attachCore(core);
    if (player::PlayerTelemetry* telemetry = playerTelemetry();
        telemetry && telemetry->session()->isActive()) {
        telemetryId_ = telemetry->nextBitmapDataId();
        if (telemetry->bitmapTelemetryEnabled())
            telemetry->sendBitmapDataRegion(".player.bitmapdata", 0, 0, core->width(), 0, core->height(),
                                            telemetryId_);
    }
}

player::PlayerTelemetry* BitmapDataObject::playerTelemetry() {
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel()->core());
    return player::playerTelemetryOf(core->player());
}

BitmapDataObject* BitmapDataObject::clone() {
    if (!core_) raiseInvalid();
    Toplevel* t = toplevel();
    BitmapDataObject* copy = wrapCore(t, nullptr);
    BitmapDataCore* core = BitmapDataCore::clone(hostFor(t), *core_, false);
    if (!core->hasPixels()) {
        core->release(nullptr);
        raiseInvalid();
    }
    copy->attachCore(core);
    return copy;
}

// ---- Size and format

int32_t BitmapDataObject::get_width() {
    checkValid(false);
    return core_->width();
}

int32_t BitmapDataObject::get_height() {
    checkValid(false);
    return core_->height();
}

bool BitmapDataObject::get_transparent() {
    checkValid(false);
    if (core_->sharedSource()) {
        player::SBitmapCore* store = core_->sharedStore();
        return store && store->hasAlpha();
    }
    return core_->surface()->format() == 2;
}

// ---- Single pixels

uint32_t BitmapDataObject::getPixel(int32_t x, int32_t y) {
    return getPixel32(x, y) & 0xFFFFFFu;
}

uint32_t BitmapDataObject::getPixel32(int32_t x, int32_t y) {
    if (!core_ || core_->sharedSource() || !core_->topRow()) checkValid(true);
    // Valid with pixels: the surface is there and has the bitmap's size.
    const player::BitmapSurface* s = core_->surface();
    if (!surfaceHolds(s, x, y)) return 0;
    const uint32_t stored = core_->topRow()[int64_t(y) * core_->rowStep() + x];
    return scriptPixel(stored, s->format() == 2);
}

void BitmapDataObject::setPixel(int32_t x, int32_t y, uint32_t color) {
    checkValid(true);
    if (x < 0 || y < 0 || x >= core_->width() || y >= core_->height()) return;
    uint32_t& pixel = core_->topRow()[int64_t(y) * core_->rowStep() + x];
    const uint32_t opaque = color | 0xFF000000u;
    // A transparent pixel keeps its alpha.
    pixel = core_->surface()->format() == 2 ? player::premultiplyWithAlpha(opaque, pixel >> 24) : opaque;
    if (changeHasListeners(core_)) core_->markDirty(SRECT{x, x + 1, y, y + 1}, true);
}

void BitmapDataObject::setPixel32(int32_t x, int32_t y, uint32_t color) {
    if (!core_ || core_->sharedSource() || !core_->topRow()) checkValid(true);
    const player::BitmapSurface* s = core_->surface();
    if (!surfaceHolds(s, x, y)) return;
    core_->topRow()[int64_t(y) * core_->rowStep() + x] = storedScriptWord(color, s->format() == 2);
    if (changeHasListeners(core_)) core_->markDirty(SRECT{x, x + 1, y, y + 1}, true);
}

// ---- Rectangles

bool BitmapDataObject::clippedRect(RectangleObject* rect, SRECT& out) {
    rect->toSRECT(out);
    out.xmin = std::max(out.xmin, 0);
    out.ymin = std::max(out.ymin, 0);
    out.xmax = std::min(out.xmax, core_->width());
    out.ymax = std::min(out.ymax, core_->height());
    return out.xmax > out.xmin && out.ymax > out.ymin;
}

void BitmapDataObject::fillRect(RectangleObject* rect, uint32_t color) {
    checkValid(true);
    player::checkNullArgumentForObject(this, rect, "rect");
    SRECT rounded;
    rect->toSRECT(rounded);
    SRECT area;
    if (clippedRect(rect, area)) {
        player::BitmapSurface* s = core_->surface();
        s->fillRect(&area, storedScriptWord(color, s->format() == 2));
    }
    core_->markDirty(rounded, true);
}

void BitmapDataObject::lock() {
    checkValid(false);
    core_->setScriptLocked(true);
}

void BitmapDataObject::unlock(RectangleObject* changeRect) {
    checkValid(false);
    core_->setScriptLocked(false);
    SRECT changed{0, core_->width(), 0, core_->height()};
    if (changeRect) changeRect->toSRECT(changed);
    core_->markDirty(changed, false);
}

void BitmapDataObject::scroll(int32_t x, int32_t y) {
    checkValid(true);
    core_->scroll(x, y);
    core_->markDirty(SRECT{0, core_->width(), 0, core_->height()}, true);
}

void BitmapDataObject::dispose() {
    if (!core_) raiseInvalid();
    core_->markDirty(SRECT{0, core_->width(), 0, core_->height()}, true);
    core_->dispose();
}

// ---- Pixel blocks

void BitmapDataObject::writePixels(const SRECT& area, ByteArrayObject* data) {
    qvmplus::ByteArray& bytes = data->byteArray();
    const uint32_t rowWidth = uint32_t(area.xmax - area.xmin);
    const uint64_t n = uint64_t(rowWidth) * uint32_t(area.ymax - area.ymin) * 4;
    // The end in 64 bits: a position near the top of the range must not
    // wrap round and write past the storage.
    if (uint64_t(bytes.getPosition()) + n >= qvmplus::ByteArray::kMaxCapacity) bytes.throwMemoryError();
    if (n == 0) {
        if (bytes.getPosition() > bytes.getLength()) bytes.setLength(bytes.getPosition(), false);
        return;
    }
    const bool transparent = core_->surface()->format() == 2;
    const bool little = bytes.isLittleEndian();
    const uint32_t start = bytes.getPosition(), end = uint32_t(start + n);
    // Grown to the end (and made writable) first; the rows go in place.
    uint8_t* to = bytes.writableAt(end - 1) - (end - 1) + start;
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        const uint32_t* from = core_->topRow() + int64_t(y) * core_->rowStep() + area.xmin;
        for (uint32_t i = 0; i < rowWidth; ++i, to += 4) {
            const uint32_t p = scriptPixel(from[i], transparent);
            // A big-endian array gets alpha first.
            little ? bytes::storeLe32(to, p) : bytes::storeBe32(to, p);
        }
    }
    bytes.setPosition(end);
}

void BitmapDataObject::copyPixelsToByteArray(RectangleObject* rect, ByteArrayObject* data) {
    checkValid(true);
    player::checkNullArgumentForObject(this, rect, "rect");
    player::checkNullArgumentForObject(this, data, "data");
    SRECT area;
    if (!clippedRect(rect, area)) area = SRECT{0, 0, 0, 0};
    writePixels(area, data);
}

ByteArrayObject* BitmapDataObject::getPixels(RectangleObject* rect) {
    checkValid(true);
    player::checkNullArgumentForObject(this, rect, "rect");
    Toplevel* t = toplevel();
    auto* bytes = static_cast<ByteArrayObject*>(
        t->builtinClasses()->classAt(Toplevel::kClassByteArray)->constructNoArgs());
    copyPixelsToByteArray(rect, bytes);
    return bytes;
}

void BitmapDataObject::setPixels(RectangleObject* rect, ByteArrayObject* inputByteArray) {
    checkValid(true);
    player::checkNullArgumentForObject(this, rect, "rect");
    player::checkNullArgumentForObject(this, inputByteArray, "inputByteArray");
    SRECT area;
    if (!clippedRect(rect, area)) return;
    qvmplus::ByteArray& bytes = inputByteArray->byteArray();
    const bool transparent = core_->surface()->format() == 2;
    const bool little = bytes.isLittleEndian();
    const uint32_t rowWidth = uint32_t(area.xmax - area.xmin);
    std::vector<uint8_t> row(size_t(rowWidth) * 4);
    try {
        for (int32_t y = area.ymin; y < area.ymax; ++y) {
            uint32_t* to = core_->topRow() + int64_t(y) * core_->rowStep() + area.xmin;
            if (bytes.available() >= row.size()) {
                bytes.read(row.data(), uint32_t(row.size()));
                const uint8_t* from = row.data();
                for (uint32_t i = 0; i < rowWidth; ++i, from += 4) {
                    const uint32_t v = little ? bytes::loadLe32(from) : bytes::loadBe32(from);
                    to[i] = storedScriptWord(v, transparent);
                }
            } else {
                for (uint32_t i = 0; i < rowWidth; ++i)
                    to[i] = storedScriptWord(bytes.readUnsignedInt(), transparent);
            }
        }
    } catch (...) {
        // The rows already written stay: their observers must hear of them.
        core_->markDirty(area, true);
        throw;
    }
    core_->markDirty(area, true);
}

UIntVectorObject* BitmapDataObject::getVector(RectangleObject* rect) {
    checkValid(true);
    player::checkNullArgumentForObject(this, rect, "rect");
    SRECT area;
    if (!clippedRect(rect, area)) area = SRECT{0, 0, 0, 0};
    const uint32_t rowWidth = uint32_t(area.xmax - area.xmin);
    const uint32_t count = rowWidth * uint32_t(area.ymax - area.ymin);
    auto* cls = static_cast<TypedVectorClass<UIntVectorObject>*>(
        toplevel()->builtinClasses()->classAt(uint32_t(Toplevel::kClassVectorUInt)));
    UIntVectorObject* out = cls->newVector(count);
    const bool transparent = core_->surface()->format() == 2;
    uint32_t index = 0;
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        const uint32_t* from = core_->topRow() + int64_t(y) * core_->rowStep() + area.xmin;
        for (uint32_t i = 0; i < rowWidth; ++i)
            out->storeUnchecked(index++, scriptPixel(from[i], transparent));
    }
    return out;
}

void BitmapDataObject::setVector(RectangleObject* rect, Atom inputVector) {
    checkValid(true);
    player::checkNullArgumentForObject(this, rect, "rect");
    UIntVectorObject* vector = uintVectorOfAtom(inputVector);
    player::checkNullArgumentForObject(this, vector, "imputVector");
    SRECT area;
    if (!clippedRect(rect, area)) return;
    const uint32_t rowWidth = uint32_t(area.xmax - area.xmin);
    const uint64_t count = uint64_t(rowWidth) * uint32_t(area.ymax - area.ymin);
    if (vector->getVectorLength() < count) toplevel()->raiseRangeError(errorids::kIndexOutOfBoundsError);
    const bool transparent = core_->surface()->format() == 2;
    const auto& list = vector->list();
    uint32_t index = 0;
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        uint32_t* to = core_->topRow() + int64_t(y) * core_->rowStep() + area.xmin;
        for (uint32_t i = 0; i < rowWidth; ++i) to[i] = storedScriptWord(list.get(index++), transparent);
    }
    core_->markDirty(area, true);
}

} // namespace qvmplus
