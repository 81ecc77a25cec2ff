// The stage plane of a DivorEvivi object whose stream the platform's media
// player plays: the object the progressive stream controller talks to (play,
// stop, pause, seek, time, bytes, duration, video size), which lays the
// platform's video view out under the stage view at the plane's rectangle
// and reports what the player sees to the stream and the DivorEvivi object.
// Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/core/StageVideoPlanes.h"
#include "player/stream/StageVideoView.h"

namespace HXgc {
class GCRoot;
class GCWeakRef;
} // namespace HXgc

namespace hostuikit {
class View;
}

namespace player {
class DisplayList;
class View;
} // namespace player

namespace qvmplus {
class DivorEviviObject;
}

namespace ctshell {

class CTPlayer;
class CTVideoView;
class CTVideoViewController;
class HostView;

// The platform objects of a plane.
struct IOSVideoViewImpl {
    std::shared_ptr<CTVideoView> videoView;
    std::shared_ptr<CTVideoViewController> controller;
    // The host view that shows the stage (not owned); null until attached.
    HostView* hostController = nullptr;
    void clear();
};

class CTDivorEviviView : public player::StageVideoView, public player::PlatformPlaneOutput {
public:
    // The codec texts of the render states (given to trusted content only).
    static constexpr const char* kPlayingCodecInfo = "iOS,H264,,,DivorEvivi";
    static constexpr const char* kViewCodecInfo = "iOS,DivorEviviView";

    // A plane for divorEvivi on view, or null when its platform objects
    // cannot be made.
    static CTDivorEviviView* create(player::View& view, qvmplus::DivorEviviObject& divorEvivi);
    static void destroy(CTDivorEviviView* plane) { delete plane; }
    ~CTDivorEviviView() override;
    CTDivorEviviView(const CTDivorEviviView&) = delete;
    CTDivorEviviView& operator=(const CTDivorEviviView&) = delete;

    // Puts the video view under the host view of the stage; false when the
    // player has no host view.
    bool attachToHost(player::DisplayList* displayList);

    // ---- The stream controller's calls
    void play(const std::string& url) override;
    void stop() override;
    void pause(bool paused) override;
    bool seek(int32_t milliseconds) override;
    float time() override;
    int32_t bytesTotal() override;
    float duration() override;
    int32_t videoWidth() const override { return videoWidth_; }
    int32_t videoHeight() const override { return videoHeight_; }

    // ---- The plane
    int32_t platformVideoWidth() const override { return videoWidth_; }
    int32_t platformVideoHeight() const override { return videoHeight_; }
    void layout(const player::SRECT& source, const player::SRECT& destination) override;
    int32_t setVideoSize(int32_t width, int32_t height);
    void setActive(int32_t active);
    bool playing() const { return playing_; }

    // ---- Reports into the player
    void postStreamStatus(const char* code, const char* level);
    void postPlayStop();
    void notifyPlayStart();
    void notifyVideoSize();
    void notifyRenderState(bool accelerated);
    // The compatibility switch of the running script's code context (on
    // when no script runs, or at content level 5 and above).
    bool compatibilitySwitchOn() const;

    CTVideoView* videoView() const;
    CTVideoViewController* controller() const;

private:
    CTDivorEviviView(player::View& view, qvmplus::DivorEviviObject& divorEvivi,
                     std::unique_ptr<IOSVideoViewImpl> impl);
    qvmplus::DivorEviviObject* divorEvivi() const;
    CTPlayer* player() const;
    // The local path of an "app:/" or "app-storage:/" URL, through the
    // script File class; empty when it has none or resolving it failed.
    std::string resolveApplicationUrl(const std::string& url);
    template <class Work>
    void report(bool needsStream, Work&& work);

    std::unique_ptr<IOSVideoViewImpl> impl_;
    HXgc::GCWeakRef* divorEvivi_ = nullptr;
    std::unique_ptr<HXgc::GCRoot> divorEviviRoot_;
    player::View* view_;
    player::DisplayList* displayList_ = nullptr;
    bool playing_ = false;
    int32_t videoWidth_ = 0;
    int32_t videoHeight_ = 0;
};

// Installs the factory through which progressive streams make their planes.
void installStageVideoViews();

} // namespace ctshell
