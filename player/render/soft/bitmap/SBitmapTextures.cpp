// The GPU texture of a bitmap store: uploads of a level (falling back level
// by level from the top), flags, detaching and change notification.
#include "player/render/soft/bitmap/BitmapCache.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/bitmap/StoreTexture.h"
#include "player/render/soft/bitmap/TextureOwner.h"

namespace player {

bool SBitmapCore::uploadTexture(TextureOwner* context, int32_t bindA, int32_t levels, int32_t bindB) {
    SBitmapCore* wanted = this;
    for (int32_t i = 0; i < levels; ++i) {
        SBitmapCore* next = wanted->nextLevel(host_);
        if (!next) break;
        wanted = next;
    }
    // Each level uploads with its own format code: a level holds 32-bit
    // pixels whatever the top store's format.
    if (wanted->uploadLevel(context, bindA, bindB, textureFormatCode(wanted->format_))) return true;
    for (SBitmapCore* level = this; level; level = level->nextLevel_)
        if (level->uploadLevel(context, bindA, bindB, textureFormatCode(level->format_))) return true;
    return false;
}

bool SBitmapCore::uploadLevel(TextureOwner* context, int32_t bindA, int32_t bindB, int32_t textureFormat) {
    if (!context) return false;
    if (!textureOwner_) {
        textureOwner_ = context;
        context->adoptBitmap(this);
    }
    if (!texture_) texture_ = context->createTexture(this);
    if (!texture_) return false;
    if (cacheItem_) cacheItem_->moveToFront();
    if (!texture_->holdsPixels()) {
        lockBits(0);
        const uint8_t* pixels = data_ ? data_ : bits_;
        if (!pixels) {
            unlockBits();
            return false;
        }
        const bool uploaded =
            texture_->allocate(width_, height_) &&
            texture_->upload(pixels, rowBytes_, textureFormat, palette_ ? palette_->colors : nullptr);
        unlockBits();
        if (!uploaded) return false;
    }
    return texture_->bind(context, bindA, bindB);
}

uint32_t SBitmapCore::textureFlags(const TextureOwner* context) const {
    uint32_t flags = context ? context->textureFlags(textureFormatCode(format_)) : 0;
    if (!noLevels_ && !(width_ & 1) && !(height_ & 1)) flags |= 0x20;
    if (hasAlpha_) flags |= 4;
    return flags;
}

void SBitmapCore::textureCommand(int32_t a, int32_t b) {
    if (texture_) texture_->command(a, b);
}

void SBitmapCore::detachTexture(TextureOwner* context, int32_t argument) {
    CriticalSectionGuard hold(lock_);
    if (decoding_) {
        textureDetachDeferred_ = true;
        return;
    }
    if (texture_) texture_->release(context, argument);
    if (context != textureOwner_) {
        if (textureOwner_) textureOwner_->forgetBitmap(this);
        textureOwner_ = nullptr;
    }
}

void SBitmapCore::detachTextures() {
    for (SBitmapCore* level = this; level; level = level->nextLevel_)
        level->detachTexture(level->textureOwner_, 0);
}

void SBitmapCore::notifyTextures() {
    for (SBitmapCore* level = this; level; level = level->nextLevel_) {
        if (!level->textureOwner_ || !level->texture_) continue;
        if (level->texture_->isResident())
            level->texture_->pixelsChanged(level->textureOwner_);
        else
            level->texture_->discard();
    }
}

} // namespace player
