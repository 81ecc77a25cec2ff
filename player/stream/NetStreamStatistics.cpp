#include "player/stream/NetStreamStatistics.h"

#include <cmath>
#include <cstdio>

#include "player/foundation/PlayerTrace.h"
#include "player/media/RtmpMessageTypes.h"

namespace player {

namespace {

// Down to two decimals, a half hundredth up.
double hundredths(double x) {
    return std::floor((x + 0.005) * 100) / 100;
}

// Entries a second over the meter's span, 0 over a second or less.
double entriesPerSecond(const PlaybackMeter& meter) {
    const uint32_t span = meter.spanMs();
    return span > 1000 ? hundredths(meter.entries() * 1000.0 / span) : 0;
}

// ",NAME=Nk" in units of 128 bytes a second, when the meter spans more
// than a second and carried bytes.
void appendBitrate(std::string& line, const char* name, const PlaybackMeter& meter) {
    const uint32_t span = meter.spanMs();
    if (span <= 1000) return;
    const auto rate = int64_t(meter.bytes() * 1000.0 / span) >> 7;
    if (rate == 0) return;
    line += ',';
    line += name;
    line += '=' + std::to_string(rate) + 'k';
}

const char* codecName(int32_t codec) {
    switch (codec) {
    case 2:
        return "sorenson";
    case 3:
        return "homebrew";
    case 4:
        return "vp6";
    case 7:
        return "h264";
    default:
        return "???";
    }
}

} // namespace

bool NetStreamStatistics::traced() {
    return traceMask() & (1u << kTraceCategory);
}

void NetStreamStatistics::setClock(RateMeter::Clock clock, void* argument) {
    for (RateMeter& m : meters_) m.setClock(clock, argument);
}

void NetStreamStatistics::countMessage(uint32_t length, uint8_t type) {
    CriticalSectionGuard guard(meterLock_);
    // Whatever is neither audio nor video counts as data.
    const int which = isRtmpVideo(type) ? kVideoBytes : isRtmpAudio(type) ? kAudioBytes : kDataBytes;
    meters_[which].record(length, type);
    meters_[kAllBytes].record(length, type);
}

void NetStreamStatistics::markReceivePause(int32_t marker) {
    if (marker != RateMeter::kPauseMark && marker != RateMeter::kResumeMark) return;
    CriticalSectionGuard guard(meterLock_);
    meters_[kAllBytes].mark(uint16_t(marker));
}

void NetStreamStatistics::setLossRateDefault(int type, double value) {
    if (type == kRtmpAudio)
        audioLossRate_ = value;
    else if (type == kRtmpVideo)
        videoLossRate_ = value;
}

void NetStreamStatistics::recordDecoded(int lane, uint32_t timeMs, uint32_t bytes) {
    CriticalSectionGuard guard(meterLock_);
    playbackMeters_[lane == 1 ? kEncodedVideoMeter : kEncodedAudioMeter].record(timeMs, bytes);
}

void NetStreamStatistics::recordShown(uint32_t timeMs) {
    CriticalSectionGuard guard(meterLock_);
    playbackMeters_[kRenderedVideoMeter].record(timeMs, playbackMeters_[kEncodedVideoMeter].bytesAt(timeMs));
}

void NetStreamStatistics::countRenderedFrame(int32_t now, bool counted) {
    CriticalSectionGuard guard(frameLock_);
    if (counted) ++renderedFrames_;
    const auto span = [this](int32_t* smallest, int32_t* largest) {
        *smallest = *largest = frameTimes_[0];
        for (int32_t t : frameTimes_) {
            if (t < *smallest) *smallest = t;
            if (t > *largest) *largest = t;
        }
    };
    int32_t smallest, largest;
    if (counted) {
        ++fpsCount_;
        frameTimes_[fpsCount_ % 16] = now;
        if (fpsCount_ > 15) {
            span(&smallest, &largest);
            if (largest > smallest) {
                currentFps_ = 15000.0 / (largest - smallest);
                // Sampled for the statistics line only while it is traced.
                if (traced()) {
                    fpsSum_ += currentFps_;
                    ++fpsSamples_;
                }
            }
        }
        return;
    }
    if (fpsCount_ <= 15) return;
    span(&smallest, &largest);
    if (now - largest < 4001) {
        if (now > smallest) currentFps_ = 16000.0 / (now - smallest);
    } else {
        currentFps_ = 0;
        fpsCount_ = 0;
    }
}

bool NetStreamStatistics::rateSampled() {
    CriticalSectionGuard guard(frameLock_);
    return fpsSamples_ != 0;
}

void NetStreamStatistics::clearFrameRate() {
    CriticalSectionGuard guard(frameLock_);
    currentFps_ = 0;
    fpsSum_ = 0;
    fpsSamples_ = 0;
    renderedFrames_ = 0;
    fpsCount_ = 0;
}

void NetStreamStatistics::clear() {
    {
        CriticalSectionGuard guard(meterLock_);
        for (RateMeter& m : meters_) m.clear();
        for (PlaybackMeter& m : playbackMeters_) m.clear();
    }
    audioLossRate_ = videoLossRate_ = 0;
    droppedFrames_ = 0;
}

void NetStreamStatistics::fill(StreamStatistics& f) {
    using F = StreamStatistics::Figure;
    {
        CriticalSectionGuard guard(meterLock_);
        f[F::kCurrentBytesPerSecond] = meters_[kAllBytes].recentRate();
        f[F::kByteCount] = meters_[kAllBytes].total();
        // Over the whole window, the server's marked pauses left out.
        f[F::kMaxBytesPerSecond] = meters_[kAllBytes].rate();
        f[F::kAudioBytesPerSecond] = meters_[kAudioBytes].recentRate();
        f[F::kAudioByteCount] = meters_[kAudioBytes].total();
        f[F::kVideoBytesPerSecond] = meters_[kVideoBytes].recentRate();
        f[F::kVideoByteCount] = meters_[kVideoBytes].total();
        f[F::kDataBytesPerSecond] = meters_[kDataBytes].recentRate();
        f[F::kDataByteCount] = meters_[kDataBytes].total();
        f[F::kPlaybackBytesPerSecond] = playbackMeters_[0].rate() + playbackMeters_[1].rate();
    }
    f[F::kDroppedFrames] = droppedFrames_;
    f[F::kAudioLossRate] = audioLossRate_;
    f[F::kVideoLossRate] = videoLossRate_;
}

std::string NetStreamStatistics::line(bool video, int32_t videoCodec, bool hardware, const std::string& url) {
    char text[160];
    std::string out;
    PlaybackMeter encodedVideo, encodedAudio, rendered;
    {
        CriticalSectionGuard guard(meterLock_);
        encodedVideo = playbackMeters_[kEncodedVideoMeter];
        encodedAudio = playbackMeters_[kEncodedAudioMeter];
        rendered = playbackMeters_[kRenderedVideoMeter];
    }
    const int dropped = int(droppedFrames_);
    if (video) {
        double rendering;
        {
            CriticalSectionGuard guard(frameLock_);
            rendering = fpsSamples_ ? hundredths(fpsSum_ / fpsSamples_) : 0;
        }
        std::snprintf(text, sizeof text, "encodedFPS=%f,renderingFPS=%f,droppedFrames=%d,codec=%s",
                      entriesPerSecond(encodedVideo), rendering, dropped, codecName(videoCodec));
        out = text;
        appendBitrate(out, "encodedVideoBitrate", encodedVideo);
        appendBitrate(out, "renderingVideoBitrate", rendered);
    } else {
        std::snprintf(text, sizeof text, "encodedFPS=%f,droppedFrames=%d", entriesPerSecond(encodedAudio),
                      dropped);
        out = text;
    }
    appendBitrate(out, "encodedAudioBitrate", encodedAudio);
    out += ",hardwareAccel=";
    out += hardware ? "yes" : "no";
    out += url.empty() ? std::string("\r\n") : ",url=" + url + "\r\n";
    return out;
}

} // namespace player
