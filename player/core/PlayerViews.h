// The player's views: the render mode of new views, the drawing counters
// and holds, full screen, the stage view rectangle, the redraw outlines and
// the mouse's visibility (the bodies in CoreViewServices.cpp).
#pragma once

#include <cstdint>

#include "player/core/GpuResourceList.h"
#include "player/core/PlatformViewHost.h"
#include "player/core/PlayerGpuEvents.h"
#include "player/core/PlayerPart.h"
#include "player/geometry/SRECT.h"
#include "player/media/SoundXform.h"

namespace player {

class DisplayList;
class View;

class PlayerViews final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // The render mode of new views (0 "auto" ... 5 "transparent"); the first
    // call reads the application descriptor's initial window settings.
    uint32_t renderModeIndex();
    // Stores the mode; every view of another mode takes it and loses its
    // display context, so that the next draw makes one in the new mode.
    void setRenderMode(uint32_t index);
    // The mode as it stands, without reading the descriptor.
    uint32_t storedRenderMode() const { return renderMode_; }
    // The render mode and depth-and-stencil request of the descriptor's
    // "initialWindow" (once).
    void readInitialWindowSettings();
    bool depthAndStencil() const { return depthAndStencil_ != 0; }
    bool depthAndStencilKnown() const { return depthAndStencilKnown_ != 0; }
    // The painting counter PaintGuard keeps.
    int32_t paintingCount() const { return paintingCount_; }
    void setPaintingCount(int32_t count) { paintingCount_ = count; }
    // The resource list the compositing interfaces are charged to.
    GpuResourceList& gpuResources() { return gpuResources_; }
    // What the player hears of its views' GPU devices.
    PlayerGpuEvents& gpuEvents() { return gpuEvents_; }
    // The transform every button's sounds play through (SimpleButton's
    // soundTransform).
    SoundXform buttonSoundTransform;
    // Full screen: the state byte and the byte set when the player left it.
    uint8_t fullScreenState = 0;
    uint8_t fullScreenLeft = 0;
    // Set when the user left full screen with the keyboard (the exit key)
    // while it was allowed: allowsFullScreenInteractive answers false since.
    uint8_t interactiveFullScreenBlocked = 0;
    // The one-shot repaint byte, cleared for each rectangle painted.
    uint8_t repaintOnce = 0;
    // The device size the last display context was made for.
    int32_t deviceSize[2] = {0, 0};
    // What the platform gives the views (PlatformViewHost::none() until the
    // platform player gives its own; not owned).
    PlatformViewHost& platformViews() const { return *platformViews_; }
    void setPlatformViews(PlatformViewHost* host) {
        platformViews_ = host ? host : &PlatformViewHost::none();
    }
    // The display list's view, when it is a View.
    static View* viewOf(const DisplayList* list);

    // The stage view rectangle (twips), each side at most 2,880 pixels from
    // its start.
    void setStageViewRect(const SRECT& rect);
    const SRECT& stageViewRect() const { return stageViewRect_; }
    // 0 holds, 1 releases (never below 0).
    void holdRendering(int32_t release);
    int32_t renderHoldCount() const { return renderHold_; }
    bool drawingSuspended() const { return renderHold_ > 0; }
    // Switching the outlines off repaints every stage.
    void showRedrawRegionsChanged(bool on);
    void setRedrawRegionColor(uint32_t rgb);
    // Whether the mouse was shown before.
    bool showMouse(bool show);
    bool mouseHidden() const { return mouseHidden_ != 0; }
    bool cursorChangePending() const { return pendingCursor_ != 0; }

private:
    uint32_t renderMode_ = 0;
    uint8_t windowSettingsRead_ = 0;
    uint8_t depthAndStencil_ = 0;
    uint8_t depthAndStencilKnown_ = 0;
    int32_t paintingCount_ = 0;
    PlatformViewHost* platformViews_ = &PlatformViewHost::none();
    GpuResourceList gpuResources_;
    PlayerGpuEvents gpuEvents_;
    SRECT stageViewRect_;
    int32_t renderHold_ = 0;
    uint8_t mouseHidden_ = 0;
    uint8_t pendingCursor_ = 0;
};

// The views of player, for code that needs nothing else of it.
PlayerViews& viewsOf(CorePlayer& player);

} // namespace player
