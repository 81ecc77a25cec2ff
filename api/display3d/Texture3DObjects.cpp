#include "api/display3d/Texture3DObjects.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "api/display/BitmapDataObject.h"
#include "api/display3d/Context3DObject.h"
#include "api/display3d/Span3D.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/3d/Context3DCore.h"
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
    usable();
    checkMipLevel(miplevel, uint32_t(std::bit_width(std::max(texture_->width(), texture_->height()))));
    texture_->uploadLevel = miplevel;
    uploadBitmap(source, strictTextureChecks());
}

void Texture3DObject::uploadFromByteArray(ByteArrayObject* data, uint32_t byteArrayOffset,
                                          uint32_t miplevel) {
    player::checkNullArgumentForObject(this, data, "data");
    if (!usable()) return;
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
    if (!usable()) return;
    if (side >= 6) toplevel()->raiseArgumentError(kBadCubeSide);
    checkMipLevel(miplevel, uint32_t(std::bit_width(texture_->width())));
    const uint32_t format = isBlockFormat(texture_->format()) ? 1 : texture_->format();
    texture_->uploadLevel = miplevel;
    texture_->uploadFace = int32_t(side);
    const uint32_t level = levelSide(texture_->width(), miplevel);
    uploadBytes(data, byteArrayOffset, format, level, level, strictTextureChecks());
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
