// The playback half of a stream: the main thread's decode step
// (configuration, the start time, the audio and clock start, the underrun,
// the end, the due frame and the completion statuses) and the feeder
// thread's passes that hand the buffered messages to the decode pipeline
// in time order. The stream owns it, with the decode pipeline, the units
// kept for re-sending, the back buffer and the "NetStreamDataFeeder" thread.
//
// The decode lock lives here. Lock order everywhere: decode lock, input
// lock, buffer lock. The decoder's threads only store flags through
// NetStreamDecoderEvents.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/TSafeThread.h"
#include "player/foundation/WaitEvent.h"
#include "player/stream/DecoderBackBuffer.h"
#include "player/stream/MediaComponent.h"
#include "player/stream/NetStreamPart.h"

namespace player {

class StreamMessage;
namespace VantelVideo {
class DecodePipeline;
class PipelineHost;
} // namespace VantelVideo

class NetStreamDecoding final : public NetStreamPart {
public:
    // The codec id of a side the stream does not have.
    static constexpr int32_t kNoCodec = 2048;
    explicit NetStreamDecoding(NetStreamCore& stream);
    ~NetStreamDecoding();

    // One main-thread step: configuration, the start time and audio, the
    // underrun, the end, the due frame and the completion statuses; true
    // when a display changed.
    bool decodeStep();
    bool readyToDecode();
    // The larger of the audio and video lane spans.
    int32_t bufferedSpanMs();
    // One pass of the feeder: the start time, then units into the decoder
    // in time order, video first at equal times.
    void feedPass();
    void startFeeder();
    void stopFeeder();
    // The decoder asks for more: the feeder's next pass starts now.
    void wakeFeeder() { feederWake_.signal(); }
    // Closes the stream after a refused configuration or a decoder that
    // asks to be rebuilt: "NetStream.Play.Failed", then "NetStream.Play.Stop".
    void failPlayback();
    void closePipeline();
    void resetPipeline();
    // The player asks its streams to rebuild their decoders: one decoding
    // in software, or whose host holds display resources, is reset and
    // configured anew from the next key frame.
    void refreshPipeline();
    void resetDecodeTiming();
    // A seek of a file or of appended bytes: what the buffer, the direct
    // queue and the decoder hold belongs to the old position. With
    // `completes` the first picture at or after the target ends the seek
    // ("NetStream.Seek.Complete").
    void restartAtSeek(int32_t targetMs, bool completes);
    // A local pause or resume (paused() already changed): pausing stops
    // the sound and holds the time where it is; resuming shows the display
    // again; the decode step starts the sound and the clock from there.
    void pausePlaybackLocally();
    // Hidden, the stream stops decoding: nothing more is fed or shown, its
    // sound stops and its time holds; shown again, it plays on from there.
    void setContentVisible(bool visible);
    bool contentHidden() const { return contentHidden_; }
    // Appended-bytes mode: the bytes' complete tags go into the buffer (the
    // data no longer counts as ended); the actions reset the tag reader
    // (begin: a file header follows) or end the data.
    void appendBytes(const uint8_t* bytes, size_t n);
    void appendBytesAction(bool reset, bool begin);
    // The decoder's lookahead follows the buffer time.
    void applyLookahead();
    // Whether the player was told that the stream plays follows a decoder,
    // the pause and the mode.
    void updateKeepAwake();
    bool streamingSource() const;
    bool dataHasEnded();
    // The start time to take (-1: not chosen yet, else a resync to it).
    void setResyncTime(int32_t pendingMs) {
        timeResync_ = pendingMs >= 0;
        pendingTimeMs_ = pendingMs;
    }
    // The decode side's state, read under the decode lock (the feeder
    // writes it).
    VantelVideo::DecodePipeline* pipeline() { return locked(pipeline_); }
    VantelVideo::DecoderConfig decoderConfig() { return locked(decoderConfig_); }
    int32_t configuredAudioFormat() { return locked(configuredAudioFormat_); }
    int32_t configuredVideoCodec() { return locked(configuredVideoCodec_); }
    int32_t pendingTimeMs() {
        CriticalSectionGuard guard(decodeLock_);
        return pendingTimeMs_;
    }
    bool stoppedAtEnd() { return locked(stopped_); }
    bool codecChangePending() { return locked(codecChangePending_); }
    bool endOfStreamSent() { return locked(endOfStreamSent_); }
    int32_t lastFrameTimeMs() { return locked(lastFrameTimeMs_); }
    int32_t framesTaken() const { return framesTaken_.load(); }
    int32_t lastAudioHandedMs() { return locked(lastAudioTimeMs_); }
    DecoderBackBuffer& backBuffer() { return backBuffer_; }
    PlatformCriticalSection& lock() { return decodeLock_; }

private:
    // A copy of a field of the decode side, taken under the decode lock.
    template <typename T>
    T locked(const T& field) {
        CriticalSectionGuard guard(decodeLock_);
        return field;
    }

    friend class NetStreamCore;
    friend class NetStreamVideoOutput;
    friend class StreamBuffer;
    friend class RtmpStreamController;

    static int32_t feederEntry(void* argument);
    static void feederBody(void* argument);
    bool configurePipeline();
    bool prepareCodecs();
    // True when the lane's head must not be fed now (a change of codec).
    bool checkCodecChange(int lane, StreamMessage* head);
    // The pending units, then the message; true when it was consumed.
    bool submitUnit(StreamMessage* message, bool allowReorder, int lane);
    // The lane the feeder reads: the direct input queue's while the stream
    // has no buffer time, else the buffer's. Under the input lock.
    StreamMessage* laneHead(int lane);
    StreamMessage* dequeue(int lane);
    // Direct input: an audio message goes to the stream's sound player.
    void playDirectAudio(StreamMessage* m);
    bool pushUnit(DecodeUnit* unit, bool allowReorder);
    void queueGapUnit(int32_t timeMs);
    void resendAacConfig(int32_t timeMs);
    void resendKeyframe();
    void startPlaybackClock();
    void releasePipelineLocked();
    void clearPendingUnits();
    static void replaceUnit(DecodeUnit*& slot, DecodeUnit* unit);

    PlatformCriticalSection decodeLock_;
    // The start time to take (-1: not chosen yet) while timeResync_ holds.
    // Both are written under the decode lock; the buffer's length reads
    // them under its own lock only (the connection's thread measures each
    // message it buffers), so they are atomic too.
    std::atomic<bool> timeResync_{false};
    std::atomic<int32_t> pendingTimeMs_{-1};
    // The time the stream showed when it left its buffer for direct input
    // (-1: none): what moved from the buffer starts a little before it and
    // the new sound player's clock reads 0 until its first block plays, so
    // the time holds here until the direct clock passes it. A seek, a new
    // play or a close drops it.
    std::atomic<int32_t> holdTimeMs_{-1};
    // Whether the player was last told that the stream plays.
    bool keepAwakeState_ = false;
    std::atomic<bool> feederRunning_{false};
    bool reconfigurePending_ = false;
    bool stopped_ = false;
    // The player is out of sight (setContentVisible).
    bool contentHidden_ = false;
    bool stepPending_ = false;
    bool firstFramePending_ = false;
    bool flushOnStart_ = false;
    uint32_t playbackOptions_ = 0x80;
    int32_t stepTargetMs_ = -1;
    int32_t lastAudioTimeMs_ = -1;
    int32_t lastVideoTimeMs_ = -1;
    int32_t configuredAudioFormat_ = kNoCodec;
    VantelVideo::DecodePipeline* pipeline_ = nullptr;
    std::unique_ptr<VantelVideo::PipelineHost> pipelineHost_;
    VantelVideo::DecoderConfig decoderConfig_;
    VantelVideo::ComponentOpenInfo audioFormat_;
    int32_t configuredVideoCodec_ = kNoCodec;
    std::vector<DecodeUnit*> pendingUnits_;
    DecodeUnit* aacConfigUnit_ = nullptr;
    DecodeUnit* avcConfigDecodeUnit_ = nullptr;
    DecodeUnit* keyframeUnit_ = nullptr;
    DecoderBackBuffer backBuffer_;
    bool codecChangePending_ = false;
    bool endOfStreamSent_ = false;
    bool endReached_ = false;
    bool completeHandled_ = false;
    bool completionPending_ = false;
    bool stepIsFrameStep_ = false;
    bool clientSeekSequence_ = false;
    bool audioAbsent_ = false;
    int32_t lastFrameTimeMs_ = -1;
    std::atomic<int32_t> audioClockMs_{0};
    std::atomic<int32_t> audioClockAt_{0};
    std::atomic<int32_t> framesTaken_{0};
    // The flags word the decoder reported at configuration: bit 1 holds the
    // stage video back until the first frame, bit 5 caps the buffer at
    // 300 ms without a buffer time (read by the mixer's thread too).
    std::atomic<uint32_t> decodeFlags_{0};
    // The "onPlayStatus" of the end, held until the end has played.
    std::unique_ptr<StreamMessage> heldPlayComplete_;
    TSafeThread feeder_;
    WaitEvent feederWake_;
};

} // namespace player
