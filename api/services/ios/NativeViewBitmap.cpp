#include "api/services/ios/NativeViewBitmap.h"

#include <cstring>

#include "api/display/BitmapDataObject.h"
#include "host/coregraphics/BitmapContext.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/SurfaceFormat.h"

namespace qvmplus {

bool drawIntoBitmapData(BitmapDataObject* bitmap, const std::function<void(hostcg::BitmapContext&)>& draw) {
    player::BitmapDataCore* store = bitmap ? bitmap->core() : nullptr;
    if (!store) return false;
    store->ensureOwnPixels();
    player::BitmapSurface* surface = store->surface();
    if (!surface ||
        (surface->format() != player::kSurfaceOpaque32 && surface->format() != player::kSurfaceArgb32))
        return false;
    if (!surface->lock(nullptr, 0)) return false;
    player::PixelInfo info;
    if (!surface->getPixelInfo(info) || !info.pixels) {
        surface->unlock(0);
        return false;
    }
    const int32_t width = surface->width(), height = surface->height();
    hostcg::BitmapContext context(width, height);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(context.data() + size_t(y) * width, info.pixels + info.rowBytes * y, size_t(width) * 4);
    draw(context);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(info.pixels + info.rowBytes * y, context.data() + size_t(y) * width, size_t(width) * 4);
    store->markDirty(player::SRECT{0, width, 0, height}, true);
    surface->unlock(0);
    return true;
}

} // namespace qvmplus
