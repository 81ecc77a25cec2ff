// The platform's media player: an asset for a URL whose tracks load on a
// thread of their own, a player item made from the asset or the URL whose
// status and buffer state are observed by key, a player that plays the item
// on the host clock, and a player layer that shows the item's picture at the
// player's time. Files and HLS playlists (over HTTP on loopback only) are
// demuxed by libavformat and their video decoded by libavcodec; the sound
// of an item is not played. Everything but the asset's load runs on the
// main run loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hostav {

// A time as value / timescale; a timescale of 0 is an invalid time.
struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 0;
    static MediaTime make(int64_t value, int32_t timescale) { return {value, timescale}; }
    static MediaTime ofSeconds(double seconds) { return {int64_t(seconds * 1000000.0 + 0.5), 1000000}; }
    bool isValid() const { return timescale > 0; }
    // Seconds; 0 for an invalid time.
    double seconds() const { return isValid() ? double(value) / double(timescale) : 0.0; }
};
// -1, 0 or 1 as a is before, at or after b (invalid times are 0 s).
int compareTimes(const MediaTime& a, const MediaTime& b);

struct MediaSize {
    double width = 0;
    double height = 0;
};

// One track of an asset.
struct AssetTrack {
    static constexpr const char* kVideo = "vide";
    static constexpr const char* kAudio = "soun";
    static constexpr const char* kText = "text";
    std::string mediaType;
    MediaSize naturalSize;
    // The bytes of all its samples.
    int64_t totalSampleDataLength = 0;
};

// What a media URL holds, read once.
struct MediaDescription;
// The open media of an item: its packets and its video decoder.
class MediaReader;

class URLAsset : public std::enable_shared_from_this<URLAsset> {
public:
    static constexpr int kStatusUnknown = 0, kStatusLoading = 1, kStatusLoaded = 2, kStatusFailed = 3;
    static std::shared_ptr<URLAsset> withURL(const std::string& url);
    ~URLAsset();
    URLAsset(const URLAsset&) = delete;
    URLAsset& operator=(const URLAsset&) = delete;

    const std::string& url() const { return url_; }
    // Loads the keys ("tracks", "duration") on a thread of its own and then
    // calls done on that thread. On the virtual host clock the caller waits
    // for the load (the clock does not move while a thread reads), so that
    // the completion comes in order.
    void loadValuesAsynchronously(const std::vector<std::string>& keys, std::function<void()> done);
    int statusOfValue(const std::string& key) const;
    // Empty until the tracks have loaded. A playlist's asset has none.
    std::vector<AssetTrack> tracks() const;
    MediaTime duration() const;
    // The first video track's size (0 × 0 without one).
    MediaSize naturalSize() const;

    // The description, read on the calling thread when not read yet.
    std::shared_ptr<const MediaDescription> describe();

private:
    explicit URLAsset(std::string url) : url_(std::move(url)) {}
    std::string url_;
    mutable std::mutex lock_;
    int status_ = kStatusUnknown;
    std::shared_ptr<const MediaDescription> description_;
};

class PlayerItem {
public:
    static constexpr int kStatusUnknown = 0, kStatusReadyToPlay = 1, kStatusFailed = 2;
    static constexpr const char* kDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";

    static std::shared_ptr<PlayerItem> withAsset(std::shared_ptr<URLAsset> asset);
    static std::shared_ptr<PlayerItem> withURL(const std::string& url);
    ~PlayerItem();
    PlayerItem(const PlayerItem&) = delete;
    PlayerItem& operator=(const PlayerItem&) = delete;

    int status() const { return status_; }
    const std::shared_ptr<URLAsset>& asset() const { return asset_; }
    // Invalid until the item is ready.
    MediaTime duration() const;
    // The item's tracks, each with its asset track.
    std::vector<AssetTrack> tracks() const;
    bool hasVideo() const;
    bool isPlaybackBufferFull() const { return bufferFull_; }
    bool isPlaybackBufferEmpty() const { return bufferEmpty_; }
    bool isPlaybackLikelyToKeepUp() const { return likelyToKeepUp_; }
    // The item's timed metadata as text (none are read from the media).
    std::vector<std::string> timedMetadata() const { return {}; }

    // Key-value observation: observer's callback runs (on the main loop)
    // each time the key's value changes.
    void addObserver(const void* observer, const std::string& keyPath, std::function<void()> changed);
    void removeObserver(const void* observer, const std::string& keyPath);
    size_t observerCount() const { return observers_.size(); }

    // Opens the media (once), on the first player the item is given to;
    // the status and buffer changes come on later passes of the main loop.
    void prepare();
    MediaReader* reader() const { return reader_.get(); }

private:
    friend class Player;
    PlayerItem() = default;
    void changed(const std::string& keyPath);
    void becomeReady(std::shared_ptr<const MediaDescription> description);
    void fail();
    // The player plays: the buffer fills (once).
    void fillBuffer();

    struct Observer {
        const void* observer;
        std::string keyPath;
        std::shared_ptr<std::function<void()>> callback;
    };
    std::string url_;
    std::shared_ptr<URLAsset> asset_;
    std::shared_ptr<const MediaDescription> description_;
    std::shared_ptr<MediaReader> reader_;
    std::vector<Observer> observers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int status_ = kStatusUnknown;
    bool prepared_ = false;
    bool bufferFull_ = false;
    bool bufferEmpty_ = true;
    bool likelyToKeepUp_ = false;
};

class Player {
public:
    static std::shared_ptr<Player> withPlayerItem(std::shared_ptr<PlayerItem> item);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    PlayerItem* currentItem() const { return item_.get(); }
    float rate() const { return rate_; }
    void play();
    void pause();
    void seekToTime(const MediaTime& time);
    // The item's time now (held at the duration once the end is reached).
    MediaTime currentTime() const;
    // Periodic time observers are not offered; removing one does nothing.
    void removeTimeObserver(const void* token) { (void)token; }

private:
    Player() = default;
    double seconds() const;
    void scheduleEnd();
    void reachEnd();

    std::shared_ptr<PlayerItem> item_;
    float rate_ = 0;
    // The item's time at anchorClock_ (host seconds) while playing.
    double anchorSeconds_ = 0;
    double anchorClock_ = 0;
    uint64_t generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A picture in BGRA rows (the surfaces' byte order).
struct LayerPicture {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    size_t stride = 0;
};

class PlayerLayer {
public:
    static constexpr const char* kGravityResize = "AVLayerVideoGravityResize";
    static constexpr const char* kGravityResizeAspect = "AVLayerVideoGravityResizeAspect";

    const std::shared_ptr<Player>& player() const { return player_; }
    void setPlayer(std::shared_ptr<Player> player);
    const std::string& videoGravity() const { return gravity_; }
    void setVideoGravity(const std::string& gravity) { gravity_ = gravity; }
    // The first picture of the player's item has been decoded (it is
    // decoded on a pass of the main loop after the item is ready).
    bool isReadyForDisplay() const;
    // The picture at the player's time; false without one.
    bool currentPicture(LayerPicture& out);

private:
    void prepareFirstPicture();
    std::shared_ptr<Player> player_;
    std::string gravity_ = kGravityResizeAspect;
    bool ready_ = false;
    const PlayerItem* readyItem_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace hostav
