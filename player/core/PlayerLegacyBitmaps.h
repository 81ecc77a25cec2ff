// The player's answer to the legacy bitmap and filter natives: its bitmaps'
// render host and size rule, temporary surfaces of the view, the bitmaps
// content files export, the sample factor of draws and the debugger's line
// for a refused draw (CoreLegacyBitmaps.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "player/core/PlayerPart.h"
#include "player/legacy/natives/LegacyBitmapHost.h"

namespace player {

class PlayerLegacyBitmaps final : public PlayerPart, public LegacyBitmapHost {
public:
    using PlayerPart::PlayerPart;

    RenderHost* legacyBitmapRenderHost() override;
    bool canAllocateBitmap(int32_t width, int32_t height) override;
    BitmapSurface* createViewSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) override;
    BitmapDataCore* exportedBitmap(ScriptThread* scope, const char* linkageName) override;
    int32_t drawSampleFactor(ScriptThread* scope) override;
    void reportRefusedDraw(int32_t kind, const std::string& url, const std::string& callerUrl) override;
};

} // namespace player
