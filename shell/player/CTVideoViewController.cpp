#include "shell/player/CTVideoViewController.h"

#include <algorithm>
#include <cctype>

#include "bytes/AsciiCase.h"
#include "host/foundation/FileURL.h"
#include "host/foundation/RunLoop.h"
#include "host/foundation/Timer.h"
#include "host/foundation/UrlSyntax.h"
#include "host/uikit/Screen.h"
#include "shell/player/CTDivorEviviView.h"
#include "shell/player/CTVideoView.h"

namespace ctshell {

namespace {

// The extension of the URL's path, without its dot.
std::string pathExtension(const std::string& url) {
    const std::string path(hostfoundation::parseUrlSyntax(url).path);
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return path.substr(dot + 1);
}

// Dotted versions compared number by number ("4.10" is after "4.3").
int compareVersions(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        long x = 0, y = 0;
        while (i < a.size() && a[i] != '.') x = x * 10 + (std::isdigit(uint8_t(a[i])) ? a[i] - '0' : 0), ++i;
        while (j < b.size() && b[j] != '.') y = y * 10 + (std::isdigit(uint8_t(b[j])) ? b[j] - '0' : 0), ++j;
        if (x != y) return x < y ? -1 : 1;
        ++i, ++j;
    }
    return 0;
}

const char* const kItemKeys[] = {"status", "timedMetadata", "playbackBufferFull", "playbackBufferEmpty"};

} // namespace

CTVideoViewController::~CTVideoViewController() {
    cleanup();
}

std::shared_ptr<hostuikit::View> CTVideoViewController::loadView() {
    if (videoView_) return videoView_;
    return hostuikit::ViewController::loadView();
}

void CTVideoViewController::cleanup() {
    stop();
    player_.reset();
}

void CTVideoViewController::postStatus(const char* code, const char* level) {
    if (m_stageView) m_stageView->postStreamStatus(code, level);
}

void CTVideoViewController::initAndPlayMovie(const std::string& url) {
    stop();
    const bool playlist = bytes::asciiLowered(pathExtension(url)) == "m3u8";
    std::shared_ptr<hostav::URLAsset> asset = hostav::URLAsset::withURL(url);
    // The completion may come on any thread: it only queues the attach on
    // the main loop, which keeps the controller and the asset until it ran.
    std::weak_ptr<CTVideoViewController> weakSelf = weak_from_this();
    std::shared_ptr<CTVideoViewController> self = weakSelf.lock();
    asset->loadValuesAsynchronously({"tracks"}, [self, asset, url, playlist] {
        hostfoundation::RunLoop::performOnMain([self, asset, url, playlist] {
            if (!self) return;
            std::shared_ptr<hostav::PlayerItem> item;
            if (asset->statusOfValue("tracks") == hostav::URLAsset::kStatusLoaded && !playlist) {
                item = hostav::PlayerItem::withAsset(asset);
                if (self->m_stageView) {
                    const hostav::MediaSize size = asset->naturalSize();
                    self->m_stageView->setVideoSize(int32_t(size.width), int32_t(size.height));
                }
            } else {
                item = hostav::PlayerItem::withURL(url);
            }
            self->initializePlayer(std::move(item));
        });
    });
}

void CTVideoViewController::observe(hostav::PlayerItem& item, const char* keyPath) {
    const std::string key = keyPath;
    item.addObserver(this, key, [this, key] { observeValueForKeyPath(key); });
}

void CTVideoViewController::initializePlayer(std::shared_ptr<hostav::PlayerItem> item) {
    // A late load of an earlier item finds one attached and is dropped.
    if (m_haveItem || !item) return;
    m_playState = 1;
    m_haveItem = true;
    for (const char* key : kItemKeys) observe(*item, key);
    endObserver_ = hostfoundation::NotificationCenter::defaultCenter().addObserver(
        hostav::PlayerItem::kDidPlayToEndTimeNotification, item.get(),
        [this](const hostfoundation::Notification&) { playerItemDidReachEnd(); }, this);
    setM_avplayer(hostav::Player::withPlayerItem(std::move(item)));
    if (videoView_) {
        videoView_->setPlayer(player_);
        videoView_->playerLayer().setVideoGravity(hostav::PlayerLayer::kGravityResize);
    }
}

void CTVideoViewController::resumeIfStalled() {
    if (m_playState == 1 && player_ && player_->rate() == 0) player_->play();
}

void CTVideoViewController::observeValueForKeyPath(const std::string& keyPath) {
    hostav::PlayerItem* item = player_ ? player_->currentItem() : nullptr;
    if (keyPath == "status") {
        playerStatusChange();
    } else if (keyPath == "playbackBufferFull") {
        if (item && item->isPlaybackBufferFull()) {
            resumeIfStalled();
            if (m_stageView && !m_stageView->compatibilitySwitchOn())
                postStatus("NetStream.Buffer.Full", "status");
        }
    } else if (keyPath == "playbackBufferEmpty") {
        if (item && item->isPlaybackBufferEmpty()) postStatus("NetStream.Buffer.Empty", "status");
    } else if (keyPath == "playbackLikelyToKeepUp") {
        if (item && item->isPlaybackLikelyToKeepUp()) {
            resumeIfStalled();
            if (m_stageView && m_stageView->compatibilitySwitchOn())
                postStatus("NetStream.Buffer.Full", "status");
        }
    } else if (keyPath == "timedMetadata") {
        // Read and let go: nothing is reported.
        if (item) (void)item->timedMetadata();
    }
}

hostav::MediaTime CTVideoViewController::currentDuration() const {
    hostav::PlayerItem* item = player_ ? player_->currentItem() : nullptr;
    if (!item) return hostav::MediaTime::make(0, 1);
    if (compareVersions(hostuikit::Device::current().systemVersion(), "4.3") < 0)
        return item->asset() ? item->asset()->duration() : hostav::MediaTime::make(0, 1);
    return item->duration();
}

void CTVideoViewController::playerStatusChange() {
    hostav::PlayerItem* item = player_ ? player_->currentItem() : nullptr;
    if (!item) return;
    if (item->status() == hostav::PlayerItem::kStatusFailed) {
        if (m_stageView) {
            m_stageView->notifyRenderState(false);
            m_stageView->postStreamStatus("NetStream.Play.Failed", "error");
        }
        stop();
        return;
    }
    if (item->status() != hostav::PlayerItem::kStatusReadyToPlay || m_playState != 1) return;
    if (!m_bSentMetaData) {
        m_bSentMetaData = true;
        setM_duration(currentDuration());
        double width = 0, height = 0;
        for (const hostav::AssetTrack& track : item->tracks()) {
            if (track.mediaType == hostav::AssetTrack::kText || track.mediaType != hostav::AssetTrack::kVideo)
                continue;
            m_bVideoTrack = true;
            if (width == 0) width = track.naturalSize.width;
            if (height == 0) height = track.naturalSize.height;
        }
        if (m_stageView) {
            m_stageView->setVideoSize(int32_t(width), int32_t(height));
            m_stageView->notifyVideoSize();
        }
    }
    // The start waits for the first picture the layer can show; the timer
    // looks every 10 milliseconds.
    if (m_bVideoTrack && videoView_ && !videoView_->playerLayer().isReadyForDisplay() && !m_timer) {
        m_timer =
            hostfoundation::Timer::schedule(kFirstFramePoll, true, [this](hostfoundation::Timer& timer) {
                if (!videoView_ || !videoView_->playerLayer().isReadyForDisplay()) return;
                timer.invalidate();
                m_timer.reset();
                startPlaying();
            });
        return;
    }
    startPlaying();
}

void CTVideoViewController::startPlaying() {
    if (!player_ || player_->rate() != 0) return;
    if (m_stageView) m_stageView->notifyPlayStart();
    if (!player_) return;
    if (!m_playbackObserver) {
        if (hostav::PlayerItem* item = player_->currentItem()) {
            m_playbackObserver = true;
            observe(*item, "playbackLikelyToKeepUp");
        }
    }
    player_->play();
}

void CTVideoViewController::playerItemDidReachEnd() {
    if (m_stageView) m_stageView->postPlayStop();
    m_playState = 0;
}

void CTVideoViewController::pause(bool paused) {
    if (!player_) return;
    if (paused) {
        m_playState = 2;
        player_->pause();
    } else {
        m_playState = 1;
        player_->play();
    }
}

bool CTVideoViewController::seek(const hostav::MediaTime& time) {
    if (!player_) return false;
    // Only a time strictly before the end; a seek while stopped (after
    // the end, say) plays on.
    if (hostav::compareTimes(currentDuration(), time) != 1) return false;
    player_->seekToTime(time);
    if (m_playState != 2) player_->play();
    return true;
}

float CTVideoViewController::getTime() const {
    if (!player_ || !m_haveItem) return 0;
    return float(player_->currentTime().seconds());
}

int64_t CTVideoViewController::sumTrackBytes(const std::vector<hostav::AssetTrack>& tracks) {
    // In 64 bits: the lengths of long media add up past 2 GiB.
    int64_t total = 0;
    for (const hostav::AssetTrack& track : tracks) {
        total += std::max<int64_t>(track.totalSampleDataLength, 0);
        if (total >= kMaxBytesTotal) return kMaxBytesTotal;
    }
    return total;
}

int64_t CTVideoViewController::getBytesTotal() const {
    hostav::PlayerItem* item = player_ && m_haveItem ? player_->currentItem() : nullptr;
    if (!item || !item->asset()) return 0;
    return sumTrackBytes(item->asset()->tracks());
}

void CTVideoViewController::stop() {
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    if (player_ && m_haveItem) {
        m_haveItem = false;
        player_->pause();
        if (m_timeObserver) {
            player_->removeTimeObserver(m_timeObserver);
            m_timeObserver = nullptr;
        }
        if (hostav::PlayerItem* item = player_->currentItem()) {
            for (const char* key : kItemKeys) item->removeObserver(this, key);
            if (m_playbackObserver) item->removeObserver(this, "playbackLikelyToKeepUp");
        }
        m_playbackObserver = false;
        hostfoundation::NotificationCenter::defaultCenter().removeObserver(endObserver_);
        endObserver_ = 0;
    }
    if (m_stageView) m_stageView->setVideoSize(0, 0);
    m_playState = 0;
    m_bSentMetaData = false;
    m_bVideoTrack = false;
}

} // namespace ctshell
