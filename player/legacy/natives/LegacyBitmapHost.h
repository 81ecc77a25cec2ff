// What the legacy bitmap and filter natives ask of the player that runs
// them, which the player core answers through its own part: the render
// host its bitmaps are made over, the size a new bitmap may have, temporary
// surfaces through the view, the bitmaps exported by a timeline's content,
// the sample factor of draws and the report of a refused draw.
#pragma once

#include <cstdint>
#include <string>

#include "player/legacy/LegacyPlayer.h"

namespace player {

class BitmapDataCore;
class BitmapSurface;
class RenderHost;
class ScriptThread;

class LegacyBitmapHost {
public:
    // The host the player's script bitmaps are made over.
    virtual RenderHost* legacyBitmapRenderHost() = 0;
    // Whether a bitmap of that size may be made now.
    virtual bool canAllocateBitmap(int32_t width, int32_t height) = 0;
    // A surface of the view (flags as the render host's createSurface
    // takes them); null when none can be had.
    virtual BitmapSurface* createViewSurface(int32_t width, int32_t height, int32_t format,
                                             uint32_t flags) = 0;
    // A new bitmap of the bitmap character exported under the linkage name
    // from the timeline's content (or the files it imports from); null
    // when there is none.
    virtual BitmapDataCore* exportedBitmap(ScriptThread* scope, const char* linkageName) = 0;
    // The sample factor draws into bitmaps use: the scope timeline's
    // display list's, the stage's without a scope.
    virtual int32_t drawSampleFactor(ScriptThread* scope) = 0;
    // A draw of content the caller may not read, told to the debugger.
    virtual void reportRefusedDraw(int32_t kind, const std::string& url, const std::string& callerUrl) = 0;

protected:
    virtual ~LegacyBitmapHost() = default;
};

// The player's host; null for a player without one.
inline LegacyBitmapHost* legacyBitmapHostOf(LegacyPlayer& player) {
    return player.legacyBitmapHost();
}

} // namespace player
