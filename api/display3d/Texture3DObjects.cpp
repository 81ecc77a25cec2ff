#include "api/display3d/Texture3DObjects.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "api/display/BitmapDataObject.h"
#include "api/display3d/Context3DObject.h"
#include "api/display3d/Span3D.h"
#include "api/system/shared/ApiRoutines.h"
#include "bytes/ByteOrder.h"
#include "player/3d/Context3DCore.h"
#include "player/3d/texture/QtfReader.h"
#include "player/core/EventBuilders.h"
#include "player/core/PlayerApplication.h"
#include "player/core/PlayerQvmCore.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kTextureBitmapInvalid = 2015;
constexpr int32_t kTextureBadInputSize = 3669;
constexpr int32_t kBadCubeSide = 3673;
constexpr int32_t kMipLevelTooLarge = 3674;
constexpr int32_t kFormatMismatch = 3675;
constexpr int32_t kTextureContextGone = 3694;
constexpr int32_t kDecodingFailed = 3677;
constexpr int32_t kNotSquare = 3678;
constexpr int32_t kSizeMismatch = 3679;

bool isBlockFormat(uint32_t format) {
    return format == 6 || format == 8 || format == 12 || format == 13;
}

uint32_t levelSide(uint32_t side, uint32_t level) {
    return level >= 32 ? 1 : std::max<uint32_t>(1, side >> level);
}

template <class T>
ScriptObject* makeTextureObject(ClassClosure* cls) {
    if (!static_cast<TextureBase3DClass*>(cls)->making()) {
        Traits* t = cls->itraits();
        cls->toplevel()->raiseArgumentError1(kCannotInstantiateClassError,
                                             t && t->name ? t->name.get() : nullptr);
    }
    VTable* ivt = cls->ivtable();
    return new (ScriptObject::allocate(ivt, sizeof(T))) T(ivt, cls->prototype());
}

} // namespace

TextureBase3DObject* TextureBase3DClass::make() {
    making_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{making_};
    Atom argv[1] = {atom()};
    return static_cast<TextureBase3DObject*>(QvmCore::atomToScriptObject(construct(0, argv)));
}

ScriptObject* TextureBase3DObject::createFor(ClassClosure* cls) {
    return makeTextureObject<TextureBase3DObject>(cls);
}
ScriptObject* Texture3DObject::createFor(ClassClosure* cls) {
    return makeTextureObject<Texture3DObject>(cls);
}
ScriptObject* TextureCube3DObject::createFor(ClassClosure* cls) {
    return makeTextureObject<TextureCube3DObject>(cls);
}
ScriptObject* TextureRectangle3DObject::createFor(ClassClosure* cls) {
    return makeTextureObject<TextureRectangle3DObject>(cls);
}

TextureBase3DObject::~TextureBase3DObject() {
    if (texture_) texture_->release();
    texture_ = nullptr;
    owner_.clear();
}

bool TextureBase3DObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) owner_.trace(gc);
    return more;
}

void TextureBase3DObject::adopt(player::TextureResource3D* texture, Context3DObject* owner) {
    texture_ = texture;
    owner_ = owner;
}

void TextureBase3DObject::dispose() {
    if (!texture_) return;
    const Span3DId id = kind() == 2   ? Span3DId::CubeTextureDispose
                        : kind() == 3 ? Span3DId::RectangleTextureDispose
                                      : Span3DId::TextureDispose;
    Span3D(Span3D::telemetryOf(this), id).id(this).b(false).record();
    texture_->release();
    texture_ = nullptr;
}

bool TextureBase3DObject::usable() {
    if (!texture_) return false;
    if (!texture_->context()) toplevel()->raiseError(kTextureContextGone);
    return true;
}

bool TextureBase3DObject::strictTextureChecks() const {
    return texture_ && texture_->context() && texture_->context()->strictTextureChecks;
}

void TextureBase3DObject::checkMipLevel(uint32_t miplevel, uint32_t levels) {
    const bool strict = texture_->context() && texture_->context()->strictMipLevelLimit;
    if (miplevel > levels || (miplevel == levels && strict))
        toplevel()->raiseArgumentError(kMipLevelTooLarge);
}

void TextureBase3DObject::uploadBitmap(BitmapDataObject* source, bool strict) {
    player::BitmapDataCore* data = source->core();
    if (!data) toplevel()->raiseArgumentError(kTextureBitmapInvalid);
    data->ensureOwnPixels();
    player::BitmapSurface* surface = data->surface();
    if (!surface || !surface->lock(nullptr, 0)) toplevel()->raiseArgumentError(kTextureBitmapInvalid);
    const int32_t w = surface->width(), h = surface->height();
    int64_t stride = 0;
    const uint8_t* top = surface->pixelAddress(0, 0, stride);
    // A bottom-up surface holds its last row first in memory.
    const bool inverted = stride < 0;
    const uint8_t* first = inverted && top ? top + stride * (h - 1) : top;
    const bool isBlock = isBlockFormat(texture_->format());
    texture_->touch();
    if (isBlock) texture_->beginUpload();
    const bool ok = first && texture_->upload(first, uint32_t(inverted ? -stride : stride), 1, uint32_t(w),
                                              uint32_t(h), inverted);
    if (isBlock) texture_->endUpload();
    if (first)
        writeUploadRecord(first, uint32_t(inverted ? -stride : stride), 1, uint32_t(w), uint32_t(h),
                          inverted);
    surface->unlock(0);
    if (!ok && strict) toplevel()->raiseArgumentError(kFormatMismatch);
}

void TextureBase3DObject::writeUploadRecord(const uint8_t* data, uint32_t rowBytes, uint32_t format,
                                            uint32_t width, uint32_t height, bool inverted) {
    const int32_t k = kind();
    Span3D record(Span3D::telemetryOf(this), k == 2   ? Span3DId::CubeTextureUpload
                                             : k == 3 ? Span3DId::RectangleTextureUpload
                                                      : Span3DId::TextureUpload);
    if (!record.active()) return;
    const uint32_t level = k == 3 ? 0 : texture_->uploadLevel;
    const uint32_t lw = levelSide(texture_->width(), level), lh = levelSide(texture_->height(), level);
    // Block rows hold four pixel rows.
    const uint32_t rows = format == 6 || format == 8 ? (height + 3) / 4 : height;
    std::vector<uint8_t> sent;
    if (width > lw && height >= lh && !(format == 6 || format == 8)) {
        const uint32_t bytes = lw * player::textureFormatInfo(format).size;
        for (uint32_t r = 0; r < lh; r++)
            sent.insert(sent.end(), data + size_t(r) * rowBytes, data + size_t(r) * rowBytes + bytes);
        rowBytes = bytes, width = lw, height = lh;
    } else {
        sent.assign(data, data + size_t(rowBytes) * rows);
    }
    record.id(this).bytes(sent.data(), sent.size()).i(int32_t(rowBytes)).i(int32_t(format));
    if (k != 3) record.i(int32_t(texture_->gpuFormat));
    record.i(int32_t(width)).i(int32_t(height)).b(inverted);
    if (k != 3) record.u(level);
    if (k == 2) record.u(uint32_t(texture_->uploadFace));
    record.record();
}

bool TextureBase3DObject::uploadBytes(ByteArrayObject* data, uint32_t offset, uint32_t format, uint32_t width,
                                      uint32_t height, bool strict) {
    const ByteArray& bytes = data->byteArray();
    const uint32_t length = bytes.getLength();
    const uint64_t rowBytes = uint64_t(width) * player::textureFormatInfo(format).size;
    if (offset >= length || uint64_t(length - offset) < rowBytes * height)
        toplevel()->raiseRangeError(kTextureBadInputSize);
    const bool isBlock = isBlockFormat(texture_->format());
    texture_->touch();
    if (isBlock) texture_->beginUpload();
    const bool ok =
        texture_->upload(bytes.bytes() + offset, uint32_t(rowBytes), format, width, height, false);
    if (isBlock) texture_->endUpload();
    // A refused upload raises before its record.
    if (!ok && strict) toplevel()->raiseArgumentError(kFormatMismatch);
    writeUploadRecord(bytes.bytes() + offset, uint32_t(rowBytes), format, width, height, false);
    return ok;
}

// ---- Texture

void Texture3DObject::uploadFromBitmapData(BitmapDataObject* source, uint32_t miplevel) {
    player::checkNullArgumentForObject(this, source, "source");
    if (!texture_) return;
    if (isBlockFormat(texture_->format()) && !strictTextureChecks())
        toplevel()->raiseArgumentError(kFormatMismatch);
    waitForDecode();
    usable();
    checkMipLevel(miplevel, uint32_t(std::bit_width(std::max(texture_->width(), texture_->height()))));
    texture_->uploadLevel = miplevel;
    uploadBitmap(source, strictTextureChecks());
}

void Texture3DObject::uploadFromByteArray(ByteArrayObject* data, uint32_t byteArrayOffset,
                                          uint32_t miplevel) {
    player::checkNullArgumentForObject(this, data, "data");
    if (!texture_) return;
    waitForDecode();
    usable();
    checkMipLevel(miplevel, uint32_t(std::bit_width(std::max(texture_->width(), texture_->height()))));
    // Block formats take their pixels as bgra and encode them.
    const uint32_t format = isBlockFormat(texture_->format()) ? 1 : texture_->format();
    texture_->uploadLevel = miplevel;
    uploadBytes(data, byteArrayOffset, format, levelSide(texture_->width(), miplevel),
                levelSide(texture_->height(), miplevel), strictTextureChecks());
}

// ---- CubeTexture

void TextureCube3DObject::uploadFromBitmapData(BitmapDataObject* source, uint32_t side, uint32_t miplevel) {
    player::checkNullArgumentForObject(this, source, "source");
    if (!texture_) return;
    const uint32_t f = texture_->format();
    if ((f == 6 || f == 8) && !strictTextureChecks()) toplevel()->raiseArgumentError(kFormatMismatch);
    waitForDecode();
    usable();
    if (side >= 6) toplevel()->raiseArgumentError(kBadCubeSide);
    checkMipLevel(miplevel, uint32_t(std::bit_width(texture_->width())));
    texture_->uploadLevel = miplevel;
    texture_->uploadFace = int32_t(side);
    uploadBitmap(source, strictTextureChecks());
}

void TextureCube3DObject::uploadFromByteArray(ByteArrayObject* data, uint32_t byteArrayOffset, uint32_t side,
                                              uint32_t miplevel) {
    player::checkNullArgumentForObject(this, data, "data");
    if (!texture_) return;
    waitForDecode();
    usable();
    if (side >= 6) toplevel()->raiseArgumentError(kBadCubeSide);
    checkMipLevel(miplevel, uint32_t(std::bit_width(texture_->width())));
    const uint32_t format = isBlockFormat(texture_->format()) ? 1 : texture_->format();
    texture_->uploadLevel = miplevel;
    texture_->uploadFace = int32_t(side);
    const uint32_t level = levelSide(texture_->width(), miplevel);
    uploadBytes(data, byteArrayOffset, format, level, level, strictTextureChecks());
}

// ---- Compressed uploads of 2D and cube textures

namespace {

// The level descriptor's flags.
constexpr uint32_t kCubeFlag = 0x1000;
constexpr uint32_t kYcocgFlag = 0x20000;

// Whether the level data of pixelType (with flags) fits a texture whose
// internal format has base format base.
bool levelDataFits(uint32_t flags, uint32_t base) {
    const uint32_t type = flags & 0xFF;
    switch (type) {
    case 0x10:
        return base == 10;
    case 0x12:
    case 0x15:
        return base == 1;
    case 0x13:
        return base == 9;
    case 0x19:
    case 0x20:
    case 0x24:
    case 0x36:
        if (flags & kYcocgFlag) return type != 0x20 && base == 14;
        if (base != 6 && base != 8) return false;
        return !(type == 0x24 && base == 6) && !(type == 0x20 && base == 8);
    default:
        return false;
    }
}

uint32_t levelRowBytes(uint32_t pixelType, uint32_t width) {
    switch (pixelType) {
    case 0x12:
    case 0x15:
        return width * 4;
    case 0x10:
    case 0x13:
        return width * 2;
    default:
        return std::max(1u, width / 4) * (pixelType == 0x24 ? 16 : 8);
    }
}

} // namespace

CompressedTexture3DObject::CompressedTexture3DObject(VTable* vtable, ScriptObject* prototype)
    : TextureBase3DObject(vtable, prototype) {}

CompressedTexture3DObject::~CompressedTexture3DObject() {
    stopDecodeThread();
}

void CompressedTexture3DObject::stopDecodeThread() {
    // The decode thread touches only the reader, the state and the copy;
    // it is waited for without a limit.
    if (thread_.isRunning()) thread_.stop(UINT32_MAX);
}

void CompressedTexture3DObject::waitForDecode() {
    stopDecodeThread();
    reader_.reset();
    copy_.clear();
    copy_.shrink_to_fit();
    // An asynchronous upload overtaken, whether still decoding or decoded
    // and waiting for its upload, ends here: its poll entry goes without
    // an event.
    if (outstanding_) {
        outstanding_ = false;
        state_.store(kStateIdle, std::memory_order_release);
    }
}

bool CompressedTexture3DObject::ownerGone() const {
    auto* owner = static_cast<Context3DObject*>(owner_.get());
    return !owner || owner->disposed() || !texture_ || !texture_->context();
}

void CompressedTexture3DObject::applyDecodedFamily() {
    if (texture_ && decoded_.recordFamily) texture_->setGpuFormat(decoded_.family);
    decoded_.recordFamily = false;
}

int32_t CompressedTexture3DObject::decodeThreadBody(void* self) {
    auto* texture = static_cast<CompressedTexture3DObject*>(self);
    texture->runDecode(texture->copy_.data(), texture->copy_.size(), true);
    return 0;
}

void CompressedTexture3DObject::runDecode(const uint8_t* data, size_t size, bool async) {
    reader_ = std::make_unique<player::QtfReader>(apiLevel_, data, size, target_.strictTextureChecks);
    reader_->setBackgroundPool(pool_);
    decoded_ = player::decodeQtfForTexture(*reader_, target_);
    if (decoded_.outcome != player::QtfTextureOutcome::Decoded) {
        reader_.reset();
        state_.store(outcomeState(decoded_.outcome), std::memory_order_release);
        return;
    }
    if (async) {
        // The upload waits for the main thread.
        state_.store(pendingState(), std::memory_order_release);
        return;
    }
    applyDecodedFamily();
    uploadDecoded();
}

void CompressedTexture3DObject::uploadCompressedTextureFromByteArray(ByteArrayObject* data,
                                                                     uint32_t byteArrayOffset, bool async) {
    player::checkNullArgumentForObject(this, data, "data");
    if (!texture_) return;
    waitForDecode();
    usable();
    const ByteArray& array = data->byteArray();
    const uint64_t length = array.getLength();
    const uint8_t* bytes = array.bytes();
    // The offset is taken as a signed value.
    if (int32_t(byteArrayOffset) < 0 || uint64_t(byteArrayOffset) + 6 > length)
        toplevel()->raiseRangeError(kTextureBadInputSize);
    const uint8_t* at = bytes + byteArrayOffset;
    if (at[0] != 'Q' || at[1] != 'T' || at[2] != 'F') toplevel()->raiseArgumentError(kDecodingFailed);
    auto* playerCore = static_cast<player::PlayerQvmCore*>(core());
    apiLevel_ = playerCore->player() ? player::applicationOf(*playerCore->player()).apiLevel() : 0;
    uint64_t total = 0;
    if (at[6] == 0xFF) {
        if (apiLevel_ < 30) toplevel()->raiseArgumentError(kDecodingFailed);
        if (uint64_t(byteArrayOffset) + 12 > length) toplevel()->raiseRangeError(kTextureBadInputSize);
        version_ = at[7];
        const uint64_t declared = bytes::loadBe32(at + 8);
        total = declared + 12;
    } else {
        version_ = 0;
        total = uint64_t(bytes::loadBe24(at + 3)) + 6;
    }
    if (uint64_t(byteArrayOffset) + total > length) toplevel()->raiseRangeError(kTextureBadInputSize);

    player::Context3DCore* context = texture_->context();
    target_.format = texture_->format();
    target_.hasStorage = texture_->hasStorage();
    target_.gpuFormat = texture_->gpuFormat;
    target_.deviceMask = context->compressedFormats();
    target_.strictTextureChecks = context->strictTextureChecks;
    pool_ = context->backgroundPool;
    target_.cube = kind() == 2;
    target_.width = texture_->width();
    target_.height = kind() == 2 ? texture_->width() : texture_->height();

    if (async) {
        copy_.assign(at, at + total);
        state_.store(kStateDecoding, std::memory_order_release);
        outstanding_ = true;
        auto* owner = static_cast<Context3DObject*>(owner_.get());
        if (owner) owner->addPendingUpload(this);
        if (!thread_.start(decodeThreadBody, this, player::TSafeThread::kModeNormal, "texture decode",
                           nullptr)) {
            // No thread: decode here; the poll still completes it.
            runDecode(copy_.data(), copy_.size(), true);
        }
        return;
    }
    state_.store(kStateDone, std::memory_order_release);
    runDecode(at, size_t(length - byteArrayOffset), false);
    const int32_t state = state_.load(std::memory_order_acquire);
    state_.store(kStateIdle, std::memory_order_release);
    reader_.reset();
    if (const int32_t error = errorOf(state)) toplevel()->raiseArgumentError(error);
}

bool CompressedTexture3DObject::completeAsyncUpload() {
    if (!outstanding_) return false;
    stopDecodeThread();
    int32_t state = state_.load(std::memory_order_acquire);
    if (state == pendingState()) {
        applyDecodedFamily();
        uploadDecoded();
        state = state_.load(std::memory_order_acquire);
        if (state == pendingState()) return true;
    }
    outstanding_ = false;
    reader_.reset();
    copy_.clear();
    copy_.shrink_to_fit();
    state_.store(kStateIdle, std::memory_order_release);
    if (state == kStateDone) {
        dispatchSimpleEvent(this, core()->internFromLatin1("textureReady", 12), false, false);
    } else if (const int32_t error = errorOf(state)) {
        dispatchErrorEventById(this, core()->internFromLatin1("error", 5), false, false, error);
    }
    return false;
}

void CompressedTexture3DObject::dispose() {
    stopDecodeThread();
    reader_.reset();
    TextureBase3DObject::dispose();
    // The pending completion reports the upload failed, for cubes as for
    // 2D textures.
    const int32_t state = state_.load(std::memory_order_acquire);
    if (outstanding_ && (state == kStateDecoding || state == pendingState()))
        state_.store(kStateFailed, std::memory_order_release);
}

void CompressedTexture3DObject::uploadLevel(uint32_t level, uint32_t face, int32_t side, uint32_t pixelType) {
    const uint32_t w = levelSide(texture_->width(), level);
    const uint32_t h = levelSide(kind() == 2 ? texture_->width() : texture_->height(), level);
    const uint32_t base = player::textureFormatInfo(texture_->format()).baseFormat;
    const uint32_t rowBytes = levelRowBytes(pixelType, w);
    texture_->uploadLevel = level;
    texture_->uploadFace = side;
    const uint8_t* data = reader_->levelData(level, face);
    if (!data) return;
    texture_->upload(data, rowBytes, base, w, h, false);
    writeUploadRecord(data, rowBytes, base, w, h, false);
}

// ---- Texture: compressed uploads

int32_t Texture3DObject::outcomeState(player::QtfTextureOutcome outcome) const {
    switch (outcome) {
    case player::QtfTextureOutcome::FormatMismatch:
        return kStateMismatch;
    case player::QtfTextureOutcome::SizeMismatch:
        return 4;
    default:
        return kStateFailed;
    }
}

int32_t Texture3DObject::errorOf(int32_t state) const {
    switch (state) {
    case kStateFailed:
        return kDecodingFailed;
    case kStateMismatch:
        return kFormatMismatch;
    case 4:
        return kSizeMismatch;
    case 5:
        return kMipLevelTooLarge;
    default:
        return 0;
    }
}

void Texture3DObject::uploadDecoded() {
    if (!reader_) return;
    const player::QtfLevelDescriptor d = reader_->descriptor();
    if (d.width != texture_->width() || d.height != texture_->height()) {
        state_.store(4, std::memory_order_release);
        return;
    }
    const uint32_t base = player::textureFormatInfo(texture_->format()).baseFormat;
    if ((d.flags & kCubeFlag) || !levelDataFits(d.flags, base)) {
        state_.store(kStateMismatch, std::memory_order_release);
        return;
    }
    if (ownerGone()) {
        state_.store(pendingState(), std::memory_order_release);
        return;
    }
    const uint32_t levels = uint32_t(std::bit_width(std::max(texture_->width(), texture_->height())));
    const bool strictLimit = texture_->context()->strictMipLevelLimit;
    texture_->touch();
    texture_->beginUpload();
    Span3D(Span3D::telemetryOf(this), Span3DId::TextureBeginFullUpload).id(this).record();
    for (uint32_t i = 0; i <= d.levelsMinusOne; i++) {
        if (i > levels || (i == levels && strictLimit)) {
            // Levels uploaded so far stay.
            reader_.reset();
            state_.store(5, std::memory_order_release);
            return;
        }
        if (reader_->levelAbsent(i)) continue;
        uploadLevel(i, 0, 0, d.flags & 0xFF);
    }
    texture_->endUpload();
    Span3D(Span3D::telemetryOf(this), Span3DId::TextureEndFullUpload).id(this).record();
    reader_.reset();
    state_.store(kStateDone, std::memory_order_release);
}

// ---- CubeTexture: compressed uploads

int32_t TextureCube3DObject::outcomeState(player::QtfTextureOutcome outcome) const {
    switch (outcome) {
    case player::QtfTextureOutcome::FormatMismatch:
        return kStateMismatch;
    case player::QtfTextureOutcome::NotSquare:
        return 4;
    case player::QtfTextureOutcome::SizeMismatch:
        return 5;
    default:
        return kStateFailed;
    }
}

int32_t TextureCube3DObject::errorOf(int32_t state) const {
    switch (state) {
    case kStateFailed:
        return kDecodingFailed;
    case kStateMismatch:
        return kFormatMismatch;
    case 4:
        return kNotSquare;
    case 5:
        return kSizeMismatch;
    case 6:
        return kMipLevelTooLarge;
    default:
        return 0;
    }
}

void TextureCube3DObject::uploadDecoded() {
    if (!reader_) return;
    const player::QtfLevelDescriptor d = reader_->descriptor();
    if (d.width != d.height) {
        state_.store(4, std::memory_order_release);
        return;
    }
    if (d.width != texture_->width()) {
        state_.store(5, std::memory_order_release);
        return;
    }
    const uint32_t base = player::textureFormatInfo(texture_->format()).baseFormat;
    if (!(d.flags & kCubeFlag) || !levelDataFits(d.flags & ~kCubeFlag, base)) {
        state_.store(kStateMismatch, std::memory_order_release);
        return;
    }
    if (ownerGone()) {
        state_.store(pendingState(), std::memory_order_release);
        return;
    }
    const uint32_t levels = uint32_t(std::bit_width(texture_->width()));
    const bool strictLimit = texture_->context()->strictMipLevelLimit;
    texture_->touch();
    texture_->beginUpload();
    Span3D(Span3D::telemetryOf(this), Span3DId::CubeTextureBeginFullUpload).id(this).record();
    for (uint32_t k = 0; k < 6; k++) {
        for (uint32_t i = 0; i <= d.levelsMinusOne; i++) {
            if (i > levels || (i == levels && strictLimit)) {
                reader_.reset();
                state_.store(6, std::memory_order_release);
                return;
            }
            if (reader_->levelAbsent(i)) continue;
            uploadLevel(i, k, int32_t(player::QtfReader::kCubeSides[k]), d.flags & 0xFF);
        }
    }
    texture_->endUpload();
    Span3D(Span3D::telemetryOf(this), Span3DId::CubeTextureEndFullUpload).id(this).record();
    reader_.reset();
    state_.store(kStateDone, std::memory_order_release);
}

// ---- RectangleTexture

void TextureRectangle3DObject::uploadFromBitmapData(BitmapDataObject* source) {
    player::checkNullArgumentForObject(this, source, "source");
    if (!usable()) return;
    texture_->uploadLevel = 0;
    // The driver's answer is not an error here.
    uploadBitmap(source, false);
}

void TextureRectangle3DObject::uploadFromByteArray(ByteArrayObject* data, uint32_t byteArrayOffset) {
    player::checkNullArgumentForObject(this, data, "data");
    if (!texture_) return;
    const ByteArray& bytes = data->byteArray();
    const uint64_t rowBytes =
        uint64_t(texture_->width()) * player::textureFormatInfo(texture_->format()).size;
    if (byteArrayOffset >= bytes.getLength() ||
        uint64_t(bytes.getLength() - byteArrayOffset) < rowBytes * texture_->height())
        toplevel()->raiseRangeError(kTextureBadInputSize);
    usable();
    texture_->uploadLevel = 0;
    // The driver's answer is not an error here.
    uploadBytes(data, byteArrayOffset, texture_->format(), texture_->width(), texture_->height(), false);
}

} // namespace qvmplus
