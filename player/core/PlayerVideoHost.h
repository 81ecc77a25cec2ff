// What the video decoders of a player's video nodes see of it: the count of
// playing videos (which caps the frame rate and keeps the device awake), the
// pause marks, the platform globals, the stage size and whether the root
// content is trusted by its domain, and the GPU half of the display context
// of the node's view (frames go to GPU frame sinks where it makes them).
// A video's "renderState" is told at the player's next tick: its surface
// is made while the list builds the node's edges, where no script runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "player/media/VideoCodecHost.h"

namespace player {

class CorePlayer;
class PendingRenderState;

class PlayerVideoHost : public VideoCodecHost {
public:
    explicit PlayerVideoHost(CorePlayer* player);
    ~PlayerVideoHost() override;

    void videoStarted(int32_t direction) override;
    bool pausedForVideo() const override;
    CTGlobals* globals() const override;
    int32_t processorCount() const override;
    // Frames of 480 rows and more are converted in bands on the platform's
    // background threads, as the player's paints are (the pool's own
    // switch, the DisableMulticoreRenderer setting, turns it off).
    bool allowsParallelConversion() const override { return true; }
    BackgroundThreadManager* backgroundThreads() const override;
    ThreadList* threadList() const override;
    bool isTrustedDomainContent() const override;
    int32_t stageWidth() const override;
    int32_t stageHeight() const override;
    VideoDisplayContext* videoDisplayContext(SObject* node) override;
    // Kept for postRenderStates: the node's script object (weakly), the
    // status and the codec information.
    void dispatchVideoRenderState(SObject* node, const char* status, const char* codecInfo) override;
    // The "renderState" events kept since the last tick, in order, to the
    // script objects still alive.
    void postRenderStates();

private:
    CorePlayer* player_;
    std::vector<std::unique_ptr<PendingRenderState>> pending_;
};

} // namespace player
