#include "host/avfoundation/MediaPlayer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <future>
#include <thread>

#include "bytes/AsciiCase.h"
#include "host/foundation/FileURL.h"
#include "host/foundation/HostClock.h"
#include "host/foundation/NotificationCenter.h"
#include "host/foundation/RunLoop.h"
#include "host/foundation/UrlSyntax.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace hostav {

int compareTimes(const MediaTime& a, const MediaTime& b) {
    const double x = a.seconds(), y = b.seconds();
    return x < y ? -1 : x > y ? 1 : 0;
}

struct MediaDescription {
    bool playlist = false;
    double durationSeconds = 0;
    std::vector<AssetTrack> tracks;
};

namespace {

bool isLoopbackHost(std::string host) {
    host = bytes::asciiLowered(host);
    if (host == "localhost" || host == "[::1]") return true;
    if (host.rfind("127.", 0) != 0) return false;
    return std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || std::isdigit(uint8_t(c)); });
}

// What libavformat is given for a URL, with the protocols it may use for
// it and everything it opens from there (the segments of a playlist): a
// local file only reads files, a network URL only loopback HTTP. Empty
// when the URL cannot be played here.
struct Source {
    std::string location;
    const char* protocols = nullptr;
};

Source sourceOf(const std::string& url) {
    const hostfoundation::UrlSyntax parts = hostfoundation::parseUrlSyntax(url);
    const std::string scheme = parts.lowerScheme();
    if (scheme == "file") {
        std::string path;
        if (!hostfoundation::urlPath(url, &path) || path.empty()) return {};
        return {"file:" + path, "file,crypto"};
    }
    if (parts.isNetworkHttp()) {
        const std::string host(parts.authority.host);
        if (!isLoopbackHost(host)) return {};
        // libavformat is given the URL made again from the parts read
        // here (no user information), so that it reads the same host.
        std::string location = scheme + "://" + host;
        if (parts.authority.port >= 0) location += ":" + std::to_string(parts.authority.port);
        return {location + parts.requestTarget(), "http,https,tcp,tls,crypto"};
    }
    return {};
}

AVFormatContext* openFormat(const std::string& url) {
    const Source source = sourceOf(url);
    if (source.location.empty()) return nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", source.protocols, 0);
    av_dict_set(&options, "rw_timeout", "10000000", 0);
    AVFormatContext* format = nullptr;
    const int opened = avformat_open_input(&format, source.location.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return nullptr;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return nullptr;
    }
    return format;
}

std::shared_ptr<const MediaDescription> readDescription(const std::string& url) {
    AVFormatContext* format = openFormat(url);
    if (!format) return nullptr;
    auto description = std::make_shared<MediaDescription>();
    description->playlist = format->iformat && std::strcmp(format->iformat->name, "hls") == 0;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        description->durationSeconds = double(format->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        AssetTrack track;
        switch (stream->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            track.mediaType = AssetTrack::kVideo;
            track.naturalSize = {double(stream->codecpar->width), double(stream->codecpar->height)};
            break;
        case AVMEDIA_TYPE_AUDIO:
            track.mediaType = AssetTrack::kAudio;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            track.mediaType = AssetTrack::kText;
            break;
        default:
            continue;
        }
        const int entries = avformat_index_get_entries_count(stream);
        for (int e = 0; e < entries; ++e)
            if (const AVIndexEntry* entry = avformat_index_get_entry(const_cast<AVStream*>(stream), e))
                track.totalSampleDataLength += entry->size;
        description->tracks.push_back(track);
    }
    avformat_close_input(&format);
    return description;
}

// Work off the main thread. On the virtual clock the caller waits for it,
// so that what it does lands on a known pass of the main loop.
void runAside(std::function<void()> work) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([work = std::move(work), done] {
        work();
        done->set_value();
    }).detach();
    if (hostfoundation::HostClock::isVirtual()) finished.wait();
}

} // namespace

// ---- The open media of an item

class MediaReader {
public:
    static std::unique_ptr<MediaReader> open(const std::string& url) {
        std::unique_ptr<MediaReader> reader(new MediaReader());
        reader->format_ = openFormat(url);
        if (!reader->format_) return nullptr;
        reader->startSeconds_ = reader->format_->start_time != AV_NOPTS_VALUE
                                    ? double(reader->format_->start_time) / AV_TIME_BASE
                                    : 0;
        const int index = av_find_best_stream(reader->format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVStream* stream = reader->format_->streams[index];
            const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
            AVCodecContext* codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
            if (codec && avcodec_parameters_to_context(codec, stream->codecpar) >= 0) {
                codec->thread_count = 1;
                codec->pkt_timebase = stream->time_base;
                if (avcodec_open2(codec, decoder, nullptr) >= 0) {
                    reader->codec_ = codec;
                    reader->video_ = index;
                    reader->timeBase_ = av_q2d(stream->time_base);
                    codec = nullptr;
                }
            }
            avcodec_free_context(&codec);
        }
        reader->packet_ = av_packet_alloc();
        reader->pending_ = av_frame_alloc();
        if (!reader->packet_ || !reader->pending_) return nullptr;
        return reader;
    }

    ~MediaReader() {
        sws_freeContext(scaler_);
        av_frame_free(&pending_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
    }

    bool hasVideo() const { return codec_ != nullptr; }

    // The picture shown at seconds: the last one that starts at or before
    // it (the first one before any starts).
    bool pictureAt(double seconds, LayerPicture& out) {
        if (!codec_) return false;
        if (haveCurrent_ && seconds + 1e-6 < currentSeconds_ && currentSeconds_ > firstSeconds_)
            seek(seconds);
        for (;;) {
            if (!havePending_ && !decodeNext()) break;
            if (haveCurrent_ && pendingSeconds_ > seconds + 1e-6) break;
            takePending();
        }
        if (!haveCurrent_) return false;
        out.pixels = pixels_.data();
        out.width = width_;
        out.height = height_;
        out.stride = size_t(width_) * 4;
        return true;
    }

private:
    MediaReader() = default;

    void seek(double seconds) {
        avcodec_flush_buffers(codec_);
        const int64_t target = int64_t((seconds + startSeconds_) * AV_TIME_BASE);
        av_seek_frame(format_, -1, target, AVSEEK_FLAG_BACKWARD);
        haveCurrent_ = havePending_ = false;
        ended_ = flushed_ = false;
    }

    bool decodeNext() {
        if (ended_) return false;
        for (;;) {
            const int received = avcodec_receive_frame(codec_, pending_);
            if (received == 0) {
                const int64_t pts = pending_->best_effort_timestamp;
                pendingSeconds_ =
                    pts == AV_NOPTS_VALUE ? currentSeconds_ : double(pts) * timeBase_ - startSeconds_;
                havePending_ = true;
                return true;
            }
            if (received != AVERROR(EAGAIN)) {
                ended_ = true;
                return false;
            }
            if (flushed_) {
                ended_ = true;
                return false;
            }
            if (av_read_frame(format_, packet_) < 0) {
                avcodec_send_packet(codec_, nullptr);
                flushed_ = true;
                continue;
            }
            if (packet_->stream_index == video_) avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
        }
    }

    void takePending() {
        havePending_ = false;
        if (pending_->width <= 0 || pending_->height <= 0) return;
        width_ = pending_->width;
        height_ = pending_->height;
        scaler_ = sws_getCachedContext(scaler_, width_, height_, AVPixelFormat(pending_->format), width_,
                                       height_, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
        if (!scaler_) return;
        pixels_.assign(size_t(width_) * size_t(height_) * 4, 0);
        uint8_t* planes[4] = {pixels_.data(), nullptr, nullptr, nullptr};
        int strides[4] = {width_ * 4, 0, 0, 0};
        sws_scale(scaler_, pending_->data, pending_->linesize, 0, height_, planes, strides);
        if (!haveCurrent_ || !everShown_) firstSeconds_ = pendingSeconds_;
        currentSeconds_ = pendingSeconds_;
        haveCurrent_ = everShown_ = true;
        av_frame_unref(pending_);
    }

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* pending_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int video_ = -1;
    double timeBase_ = 0;
    double startSeconds_ = 0;
    double pendingSeconds_ = 0;
    double currentSeconds_ = 0;
    double firstSeconds_ = 0;
    bool havePending_ = false;
    bool haveCurrent_ = false;
    bool everShown_ = false;
    bool ended_ = false;
    bool flushed_ = false;
    std::vector<uint8_t> pixels_;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

// ---- URLAsset

std::shared_ptr<URLAsset> URLAsset::withURL(const std::string& url) {
    return std::shared_ptr<URLAsset>(new URLAsset(url));
}

URLAsset::~URLAsset() = default;

std::shared_ptr<const MediaDescription> URLAsset::describe() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (description_ || status_ == kStatusFailed) return description_;
    }
    std::shared_ptr<const MediaDescription> description = readDescription(url_);
    std::lock_guard<std::mutex> hold(lock_);
    if (!description_) description_ = description;
    status_ = description_ ? kStatusLoaded : kStatusFailed;
    return description_;
}

void URLAsset::loadValuesAsynchronously(const std::vector<std::string>& keys, std::function<void()> done) {
    (void)keys;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (status_ == kStatusUnknown) status_ = kStatusLoading;
    }
    // The load keeps the asset alive until its completion has run.
    runAside([self = shared_from_this(), done = std::move(done)] {
        self->describe();
        if (done) done();
    });
}

int URLAsset::statusOfValue(const std::string& key) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (key != "tracks" && key != "duration") return kStatusUnknown;
    return status_;
}

std::vector<AssetTrack> URLAsset::tracks() const {
    std::lock_guard<std::mutex> hold(lock_);
    if (!description_ || description_->playlist) return {};
    return description_->tracks;
}

MediaTime URLAsset::duration() const {
    std::lock_guard<std::mutex> hold(lock_);
    return description_ ? MediaTime::ofSeconds(description_->durationSeconds) : MediaTime{};
}

MediaSize URLAsset::naturalSize() const {
    for (const AssetTrack& track : tracks())
        if (track.mediaType == AssetTrack::kVideo) return track.naturalSize;
    return {};
}

// ---- PlayerItem

std::shared_ptr<PlayerItem> PlayerItem::withAsset(std::shared_ptr<URLAsset> asset) {
    if (!asset) return nullptr;
    std::shared_ptr<PlayerItem> item(new PlayerItem());
    item->url_ = asset->url();
    item->asset_ = std::move(asset);
    return item;
}

std::shared_ptr<PlayerItem> PlayerItem::withURL(const std::string& url) {
    std::shared_ptr<PlayerItem> item(new PlayerItem());
    item->url_ = url;
    item->asset_ = URLAsset::withURL(url);
    return item;
}

PlayerItem::~PlayerItem() {
    *alive_ = false;
}

MediaTime PlayerItem::duration() const {
    return status_ == kStatusReadyToPlay && description_ ? MediaTime::ofSeconds(description_->durationSeconds)
                                                         : MediaTime{};
}

std::vector<AssetTrack> PlayerItem::tracks() const {
    return status_ == kStatusReadyToPlay && description_ ? description_->tracks : std::vector<AssetTrack>{};
}

bool PlayerItem::hasVideo() const {
    return reader_ && reader_->hasVideo();
}

void PlayerItem::addObserver(const void* observer, const std::string& keyPath,
                             std::function<void()> changed) {
    observers_.push_back({observer, keyPath, std::make_shared<std::function<void()>>(std::move(changed))});
}

void PlayerItem::removeObserver(const void* observer, const std::string& keyPath) {
    observers_.erase(
        std::remove_if(observers_.begin(), observers_.end(),
                       [&](const Observer& o) { return o.observer == observer && o.keyPath == keyPath; }),
        observers_.end());
}

void PlayerItem::changed(const std::string& keyPath) {
    // A callback may remove observers (or the item's last holder).
    std::vector<std::shared_ptr<std::function<void()>>> calls;
    for (const Observer& o : observers_)
        if (o.keyPath == keyPath) calls.push_back(o.callback);
    std::weak_ptr<bool> alive = alive_;
    for (const auto& call : calls) {
        if (alive.expired()) return;
        const bool stillObserving = std::any_of(observers_.begin(), observers_.end(),
                                                [&](const Observer& o) { return o.callback == call; });
        if (stillObserving) (*call)();
    }
}

void PlayerItem::prepare() {
    if (prepared_) return;
    prepared_ = true;
    const std::string url = url_;
    std::shared_ptr<URLAsset> asset = asset_;
    std::weak_ptr<bool> alive = alive_;
    runAside([this, url, asset, alive] {
        std::shared_ptr<const MediaDescription> description = asset ? asset->describe() : nullptr;
        std::shared_ptr<MediaReader> reader(description ? MediaReader::open(url).release() : nullptr);
        hostfoundation::RunLoop::performOnMain([this, alive, description, reader]() mutable {
            if (alive.expired()) return;
            if (!description || !reader) {
                fail();
                return;
            }
            reader_ = std::move(reader);
            becomeReady(std::move(description));
        });
    });
}

void PlayerItem::fail() {
    status_ = kStatusFailed;
    changed("status");
}

void PlayerItem::becomeReady(std::shared_ptr<const MediaDescription> description) {
    description_ = std::move(description);
    status_ = kStatusReadyToPlay;
    changed("status");
}

void PlayerItem::fillBuffer() {
    if (bufferFull_ || status_ != kStatusReadyToPlay) return;
    bufferEmpty_ = false;
    bufferFull_ = likelyToKeepUp_ = true;
    changed("playbackBufferEmpty");
    changed("playbackBufferFull");
    changed("playbackLikelyToKeepUp");
}

// ---- Player

std::shared_ptr<Player> Player::withPlayerItem(std::shared_ptr<PlayerItem> item) {
    std::shared_ptr<Player> player(new Player());
    player->item_ = std::move(item);
    if (player->item_) player->item_->prepare();
    return player;
}

Player::~Player() {
    *alive_ = false;
}

double Player::seconds() const {
    if (!item_ || item_->status() != PlayerItem::kStatusReadyToPlay) return anchorSeconds_;
    double at = anchorSeconds_;
    if (rate_ != 0) at += (hostfoundation::HostClock::now() - anchorClock_) * rate_;
    const double end = item_->duration().seconds();
    return end > 0 ? std::min(at, end) : at;
}

MediaTime Player::currentTime() const {
    return MediaTime::ofSeconds(seconds());
}

void Player::play() {
    if (rate_ != 0) return;
    anchorSeconds_ = seconds();
    anchorClock_ = hostfoundation::HostClock::now();
    rate_ = 1;
    scheduleEnd();
    // The item loads ahead once it plays: its buffer fills on a later pass.
    std::weak_ptr<bool> alive = alive_;
    hostfoundation::RunLoop::main().perform(0, [this, alive] {
        if (!alive.expired() && item_) item_->fillBuffer();
    });
}

void Player::pause() {
    if (rate_ == 0) return;
    anchorSeconds_ = seconds();
    rate_ = 0;
    ++generation_;
}

void Player::seekToTime(const MediaTime& time) {
    double target = std::max(0.0, time.seconds());
    const double end = item_ ? item_->duration().seconds() : 0;
    if (end > 0) target = std::min(target, end);
    anchorSeconds_ = target;
    anchorClock_ = hostfoundation::HostClock::now();
    ++generation_;
    if (rate_ != 0) scheduleEnd();
}

void Player::scheduleEnd() {
    ++generation_;
    if (!item_ || item_->status() != PlayerItem::kStatusReadyToPlay) return;
    const double end = item_->duration().seconds();
    if (end <= 0) return;
    const uint64_t generation = generation_;
    std::weak_ptr<bool> alive = alive_;
    hostfoundation::RunLoop::main().perform(std::max(0.0, end - seconds()), [this, alive, generation] {
        if (!alive.expired() && generation == generation_) reachEnd();
    });
}

void Player::reachEnd() {
    anchorSeconds_ = item_->duration().seconds();
    rate_ = 0;
    std::shared_ptr<PlayerItem> item = item_;
    hostfoundation::NotificationCenter::defaultCenter().post(PlayerItem::kDidPlayToEndTimeNotification,
                                                             item.get());
}

// ---- PlayerLayer

void PlayerLayer::setPlayer(std::shared_ptr<Player> player) {
    player_ = std::move(player);
    ready_ = false;
    readyItem_ = nullptr;
    prepareFirstPicture();
}

void PlayerLayer::prepareFirstPicture() {
    // The first picture is decoded on a pass after the item is ready.
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<Player> watched = player_;
    hostfoundation::RunLoop::main().perform(0.005, [this, alive, watched] {
        std::shared_ptr<Player> player = watched.lock();
        if (alive.expired() || !player || player != player_) return;
        PlayerItem* item = player->currentItem();
        if (!item || item->status() == PlayerItem::kStatusFailed) return;
        if (item->status() != PlayerItem::kStatusReadyToPlay) {
            prepareFirstPicture();
            return;
        }
        LayerPicture picture;
        if (item->reader() && item->reader()->pictureAt(player->currentTime().seconds(), picture)) {
            ready_ = true;
            readyItem_ = item;
        }
    });
}

bool PlayerLayer::isReadyForDisplay() const {
    return ready_ && player_ && readyItem_ == player_->currentItem();
}

bool PlayerLayer::currentPicture(LayerPicture& out) {
    if (!isReadyForDisplay()) return false;
    PlayerItem* item = player_->currentItem();
    return item->reader() && item->reader()->pictureAt(player_->currentTime().seconds(), out);
}

} // namespace hostav
