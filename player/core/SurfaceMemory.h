// The player's list of cached surfaces (the content and filter surfaces of
// nodes drawn through surfaces of their own), most recently used first. A
// surface is touched when it is made and whenever it is drawn; once a frame
// the list ages, and a surface no frame used for more than the bitmap
// cache's age limit is purged, oldest first, unless its owner holds it
// (drawing, locked, a text node's cached content). The off-screen surfaces
// that text fields and text lines draw device text into are entries too. A purged node's surface is made and
// drawn again when it is next shown.
#pragma once

#include <cstdint>

#include "player/display/RenderSupport.h"
#include "player/render/soft/bitmap/BitmapCache.h"

namespace player {

class SurfaceMemory : public SurfaceMemoryList {
public:
    static constexpr uint32_t kMaxAge = BitmapCache::kMaxAge;

    SurfaceMemory() = default;
    ~SurfaceMemory() override;
    SurfaceMemory(const SurfaceMemory&) = delete;
    SurfaceMemory& operator=(const SurfaceMemory&) = delete;

    void touch(SurfaceOwnerTag* tag) override;
    void unlink(SurfaceOwnerTag* tag) override;
    void releaseSurface(BitmapSurface* surface) override;
    void setGpuVectorsPending(RenderStateRecord* owner) override;

    // One frame passed: purges what has not been used for more than
    // kMaxAge frames (everything purgeable when the clock wraps); the bytes
    // purged.
    int64_t tick();
    // The bytes of the surfaces on the list, of one purpose (content or
    // filter) or of both (purpose 0).
    int64_t bytes(int32_t purpose = 0) const;
    // The entries, of one purpose or of all (purpose 0).
    int32_t count(int32_t purpose = 0) const;

private:
    int64_t purgeOlderThan(uint32_t limit, bool all);

    SurfaceOwnerTag* head_ = nullptr;
    SurfaceOwnerTag* tail_ = nullptr;
    // The next entry of a running purge (an entry unlinked meanwhile moves it).
    SurfaceOwnerTag* cursor_ = nullptr;
    uint32_t now_ = 0;
    int32_t count_ = 0;
};

} // namespace player
