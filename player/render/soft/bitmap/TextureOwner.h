// The display context that made a store's texture: it creates textures,
// answers the texture flags of a format code and is told when a store goes.
#pragma once

#include <cstdint>

namespace player {

class SBitmapCore;
class StoreTexture;

class TextureOwner {
public:
    // A new texture for the store, or null.
    virtual StoreTexture* createTexture(SBitmapCore* store) = 0;
    // The context became the store's texture owner.
    virtual void adoptBitmap(SBitmapCore* store) = 0;
    // The store no longer belongs to this context (gone or detached).
    virtual void forgetBitmap(SBitmapCore* store) = 0;
    virtual uint32_t textureFlags(int32_t textureFormat) const = 0;

protected:
    virtual ~TextureOwner() = default;
};

} // namespace player
