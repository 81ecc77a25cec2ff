// The controller of the stage video's platform view: it owns the media
// player, attaches and observes the current item and turns what it sees
// into stream statuses and render states through its plane.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/avfoundation/MediaPlayer.h"
#include "host/foundation/NotificationCenter.h"
#include "host/uikit/View.h"

namespace hostfoundation {
class Timer;
}

namespace ctshell {

class CTDivorEviviView;
class CTVideoView;

class CTVideoViewController : public hostuikit::ViewController,
                              public std::enable_shared_from_this<CTVideoViewController> {
public:
    // How often the first-frame timer looks at the layer, in seconds.
    static constexpr double kFirstFramePoll = 0.010;
    // What getBytesTotal answers at most.
    static constexpr int64_t kMaxBytesTotal = 2147483647;

    CTVideoViewController() = default;
    ~CTVideoViewController() override;
    CTVideoViewController(const CTVideoViewController&) = delete;
    CTVideoViewController& operator=(const CTVideoViewController&) = delete;

    void setVideoView(std::shared_ptr<CTVideoView> view) { videoView_ = std::move(view); }
    void setStageView(CTDivorEviviView* plane) { m_stageView = plane; }
    CTDivorEviviView* stageView() const { return m_stageView; }

    // Starts a new item for the URL: the current one stops, the asset's
    // tracks load, and the first load to finish attaches its item.
    void initAndPlayMovie(const std::string& url);
    void initializePlayer(std::shared_ptr<hostav::PlayerItem> item);
    void observeValueForKeyPath(const std::string& keyPath);
    void playerStatusChange();
    void startPlaying();
    void playerItemDidReachEnd();
    void pause(bool paused);
    bool seek(const hostav::MediaTime& time);
    float getTime() const;
    int64_t getBytesTotal() const;
    // Detaches the item and resets the state; the player stays.
    void stop();
    void cleanup();

    const std::shared_ptr<hostav::Player>& m_avplayer() const { return player_; }
    void setM_avplayer(std::shared_ptr<hostav::Player> player) { player_ = std::move(player); }
    hostav::MediaTime m_duration() const { return duration_; }
    void setM_duration(const hostav::MediaTime& duration) { duration_ = duration; }

    // The tracks' sample bytes added up, held at kMaxBytesTotal.
    static int64_t sumTrackBytes(const std::vector<hostav::AssetTrack>& tracks);

    int playState() const { return m_playState; }
    bool haveItem() const { return m_haveItem; }
    bool hasFirstFrameTimer() const { return m_timer != nullptr; }

protected:
    std::shared_ptr<hostuikit::View> loadView() override;

private:
    // The duration of the current item (from its asset on systems below
    // 4.3).
    hostav::MediaTime currentDuration() const;
    void resumeIfStalled();
    void postStatus(const char* code, const char* level);
    void observe(hostav::PlayerItem& item, const char* keyPath);

    std::shared_ptr<hostav::Player> player_;
    hostav::MediaTime duration_;
    CTDivorEviviView* m_stageView = nullptr;
    std::shared_ptr<hostfoundation::Timer> m_timer;
    int m_playState = 0;
    bool m_haveItem = false;
    bool m_bSentMetaData = false;
    bool m_playbackObserver = false;
    bool m_bVideoTrack = false;
    const void* m_timeObserver = nullptr;
    hostfoundation::NotificationCenter::ObserverId endObserver_ = 0;
    std::shared_ptr<CTVideoView> videoView_;
};

} // namespace ctshell
