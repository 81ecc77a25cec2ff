// The GPU texture a display context makes for a bitmap store, as far as the
// store drives it. The GPU renderer implements it; the store owns its
// texture and deletes it.
#pragma once

#include <cstdint>

namespace player {

class TextureOwner;

class StoreTexture {
public:
    virtual ~StoreTexture() = default;

    // Whether the texture already holds the store's pixels.
    virtual bool holdsPixels() const = 0;
    virtual bool allocate(int32_t width, int32_t height) = 0;
    // The whole image: rows of rowBytes, the store's texture format code and
    // its palette colours (null without a palette).
    virtual bool upload(const uint8_t* data, int32_t rowBytes, int32_t textureFormat,
                        const uint32_t* palette) = 0;
    virtual bool bind(TextureOwner* context, int32_t bindA, int32_t bindB) = 0;
    // Drops the texture's copy of the pixels.
    virtual void release(TextureOwner* context, int32_t argument) = 0;
    // The store's pixels are about to change (or have changed).
    virtual void pixelsChanged(TextureOwner* owner) = 0;
    virtual void discard() = 0;
    virtual bool isResident() const = 0;
    // textureCommand's pair, passed on as it comes.
    virtual void command(int32_t a, int32_t b) = 0;
};

} // namespace player
