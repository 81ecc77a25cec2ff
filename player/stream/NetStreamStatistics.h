// What a stream counts of itself for its info record and the line a
// closing stream traces: the bytes it received and sent by kind, what went
// to its decoder and what it showed, the rate of its last frames, the
// frames dropped, and the loss rates reported while it has no peer flow of
// its own. The connection's threads, the feeder and the main thread record;
// the byte and playback meters share one lock, the frame rate has its own.
#pragma once

#include <cstdint>
#include <string>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/stream/RateMeter.h"

namespace player {

// The quality-of-service figures of the stream's info record, in its
// constructor's order: rates, counts, the buffer in bytes and in seconds,
// the round trip and the losses; then the texts and liveness.
struct StreamStatistics {
    enum class Figure : int {
        kCurrentBytesPerSecond,
        kByteCount,
        kMaxBytesPerSecond,
        kAudioBytesPerSecond,
        kAudioByteCount,
        kVideoBytesPerSecond,
        kVideoByteCount,
        kDataBytesPerSecond,
        kDataByteCount,
        kPlaybackBytesPerSecond,
        kDroppedFrames,
        kAudioBufferByteLength,
        kVideoBufferByteLength,
        kDataBufferByteLength,
        kAudioBufferLength,
        kVideoBufferLength,
        kDataBufferLength,
        kSrtt,
        kAudioLossRate,
        kVideoLossRate,
        kCount,
    };
    static constexpr int kFigures = int(Figure::kCount);
    double figures[kFigures] = {};
    double& operator[](Figure f) { return figures[int(f)]; }
    double operator[](Figure f) const { return figures[int(f)]; }
    std::string uri;
    std::string resourceName;
    bool isLive = true;
};

class NetStreamStatistics {
public:
    // The trace category of the closing line.
    static constexpr int kTraceCategory = 1;
    static bool traced();

    // The byte meters' clock; none records nothing (a stream without a
    // connection).
    void setClock(RateMeter::Clock clock, void* argument);
    // Byte accounting per type of a message sent or received.
    void countMessage(uint32_t length, uint8_t type);
    // The server's buffer-empty (31) and buffer-ready (32) events: the
    // overall rate leaves out the time between them.
    void markReceivePause(int32_t marker);
    // The loss rates reported while the stream has no peer flow of its own
    // (type 8 audio, 9 video).
    void setLossRateDefault(int type, double value);
    // A unit of the lane (1 video, else audio) went to the decoder.
    void recordDecoded(int lane, uint32_t timeMs, uint32_t bytes);
    // A picture was shown, with the size it had when it went to the decoder.
    void recordShown(uint32_t timeMs);
    // A shown (or, publishing, sent) frame when counted; else a tick
    // without one. currentFps comes from the last 16 frames' times and
    // falls to 0 when none came for more than 4 s.
    void countRenderedFrame(int32_t nowMs, bool counted);
    double currentFps() const { return currentFps_; }
    int32_t renderedFrames() const { return renderedFrames_; }
    double droppedFrames() const { return droppedFrames_; }
    void setDroppedFrames(double count) { droppedFrames_ = count; }
    void countDroppedFrame() { droppedFrames_ += 1; }
    // Whether a rendering rate was sampled (only while traced) since the
    // frame rate started again.
    bool rateSampled();
    // The frame rate starts again (a close).
    void clearFrameRate();
    // The meters, the dropped frames and the loss rates start again (a
    // playback reset).
    void clear();
    // The meters' figures, the dropped frames and the stored loss rates.
    void fill(StreamStatistics& out);
    // The closing line: encoded and rendered frame rates, dropped frames,
    // the video codec and the bit rates of the encoded and rendered media
    // when the stream decodes video (else the audio's), hardware decoding
    // and the URL played.
    std::string line(bool video, int32_t videoCodec, bool hardware, const std::string& url);

private:
    enum Meter { kVideoBytes = 0, kAudioBytes = 1, kDataBytes = 2, kAllBytes = 3 };
    static constexpr int kEncodedVideoMeter = 0;
    static constexpr int kEncodedAudioMeter = 1;
    static constexpr int kRenderedVideoMeter = 2;

    PlatformCriticalSection meterLock_;
    RateMeter meters_[4];
    PlaybackMeter playbackMeters_[3];
    PlatformCriticalSection frameLock_;
    double currentFps_ = 0;
    double fpsSum_ = 0;
    int32_t fpsSamples_ = 0;
    int32_t renderedFrames_ = 0;
    int32_t fpsCount_ = 0;
    int32_t frameTimes_[16] = {};
    double audioLossRate_ = 0;
    double videoLossRate_ = 0;
    double droppedFrames_ = 0;
};

} // namespace player
