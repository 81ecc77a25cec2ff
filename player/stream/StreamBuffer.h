// Where the received messages of a playing stream wait for the decode
// loop: four lanes by media kind (0 audio, 1 video, 2 data, 3 type 23)
// and their history lanes, the full and empty rules with the buffer time,
// and the latches of what happened away from the main thread (pause,
// unpause, seek, step, play and stop, Empty, Full, Flush), which the
// stream's tick turns into status events in a fixed order. The buffer lock
// guards all of it; the receive side, the feeder thread and the main
// thread push and pop.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/SoundDesc.h"
#include "player/stream/MessageLane.h"

namespace player {

class MixerChannel;
class MixerPlayer;
class NetStreamCore;
class PcmRing;
class SoundMix;
class StreamMessage;
namespace VantelVideo {
class DecodePipeline;
}

class StreamBuffer {
public:
    static constexpr uint32_t kNotLatched = 0xFFFFFFFFu;

    StreamBuffer() = default;
    ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;
    // The owner is complete: the buffer starts in its reset state.
    void attach(NetStreamCore* owner);

    PlatformCriticalSection& lock() { return lock_; }

    // ---- Lanes
    // Takes the message (deleted when it cannot be played).
    void push(StreamMessage* message, bool force);
    // A data message, without any test.
    void pushData(StreamMessage* message);
    StreamMessage* pop(int lane);
    // Deletes the head and answers the new one.
    StreamMessage* popAndNext(int lane);
    StreamMessage* head(int lane) {
        CriticalSectionGuard guard(lock_);
        return lanes_[lane].head;
    }
    bool isFull(const StreamMessage* arriving);
    void checkFull(const StreamMessage* arriving);
    void enterBuffering();
    uint32_t lengthMs(bool withPlayback);
    double laneSpanMs(int lane);
    double laneBytes(int lane);
    uint32_t newestTimestamp();
    // restartMode: the server is to restart the stream; keepPlayedCount:
    // the messages stay and the played samples are counted on.
    void reset(int32_t restartMode, bool keepPlayedCount);

    // ---- Played history (StreamHistory.cpp)
    // The messages already handed to the decoder, kept for seeks and steps
    // inside what was received, within the stream's back-buffer time.
    void rememberPlayed(const StreamMessage* message);
    // Moves the lanes so that playback restarts at timeMs (the codec
    // configuration re-inserted before the restart point); false, with
    // nothing changed, when neither the video nor the audio held covers it.
    bool seekInBuffer(uint32_t timeMs);
    // The head of the video history (of the audio history without video).
    StreamMessage* historyHead();
    // The presentation time of the frame `frames` away from the current
    // one (presentation order); -1 when not held.
    int32_t stepTargetMs(int32_t frames);
    int32_t longestHistoryLane();
    // Every live message from timeMs on goes; with the end of a sequence
    // appended after AVC video.
    void dropFrom(uint32_t timeMs, bool addEndOfSequence);
    // What history holds before the play position, in ms; 1 for one time.
    double backBufferLength();
    static bool isOnMetaData(const StreamMessage* message);
    bool inBufferSeekAllowed() const;
    const MessageLane& historyLane(int lane) const { return history_[lane]; }
    const MessageLane& liveLane(int lane) const { return lanes_[lane]; }
    const StreamMessage* savedAvcConfig() const { return savedAvcConfig_.get(); }
    const StreamMessage* savedMetaData() const { return savedMetaData_.get(); }
    // The time of the server's seek point (event 44); 0 when none.
    uint32_t seekPoint = 0;

    // ---- Latches (any thread, under the lock)
    void latchFlush();
    void latchPause(bool pause);
    void latchPlay(bool stop);
    void latchSeek(int32_t targetMs);
    void latchStep();
    // The stream's tick: every latch at once, posted in the fixed order at
    // most once every 100 ms (after the lock is released). soon: posted
    // however recent the last post, as before the end of a step or seek
    // that must follow its notice.
    void postLatched(bool soon = false);

    // ---- Time
    // Read by the receive side without the lock, to choose between the
    // lanes and the direct queue.
    uint32_t bufferTime() const { return bufferTimeMs_.load(std::memory_order_relaxed); }
    void setBufferTime(uint32_t ms) {
        CriticalSectionGuard guard(lock_);
        bufferTimeMs_.store(ms, std::memory_order_relaxed);
    }
    // The running clock: its start time plus the player time since (never
    // less); the offset alone while it is stopped.
    int32_t clockNowMs();
    void startClock(int32_t streamTimeMs);
    int32_t streamTimeMs();
    // 0, or the step of the faster play that works off more than
    // bufferTimeMax buffered: 16, 32 or 64.
    int32_t catchUpStep();
    void advanceCatchUpClock();

    // ---- Audio output (main thread; the mixer's thread only pulls)
    // The stream's tick: PCM audio from lane 0 into the channel's ring (a
    // channel is made for the first and after a format change), the
    // mixer's underrun reports, the catch-up step the channel plays at, and
    // the stream time the script reads.
    void serviceAudio();
    void stopAudio();
    MixerChannel* channel() const { return channel_; }
    // The stream time of the last decoded audio the mixer took; -1 none.
    int32_t pulledAudioMs() const { return pulledAudioMs_.load(std::memory_order_acquire); }
    // The buffer clock follows the decoder's audio time when they differ by
    // more than kDriftLimitMs at the last pull; a played count past an hour
    // at 44.1 kHz is taken back by an hour, the offset moved up by one, so
    // the time goes on. Main thread.
    static constexpr int32_t kDriftLimitMs = 50;
    static constexpr int32_t kHourOfSamples = 158760000;
    void followAudioClock();
    // The pull followAudioClock takes next: {samples before it, its time}.
    std::pair<int32_t, int32_t> lastPull() const {
        const uint64_t p = lastPull_.load(std::memory_order_acquire);
        return {int32_t(p >> 32), int32_t(uint32_t(p))};
    }
    // When the channel has a catch-up step to play at, it gets its time
    // scale state.
    void prepareChannelTimeScale();
    // The mixer a player-less stream plays through (its player's otherwise).
    void useMixer(SoundMix* mix, MixerPlayer* player) {
        mix_ = mix;
        mixerPlayer_ = player;
    }
    // The channel's run-dry call-back: clears its silence and presets the
    // samples left; 1 (keep playing).
    static int streamChannelReset(MixerChannel* channel);
    // PCM format code of the channel: rate bits 2-3, 16-bit bit 1, stereo bit 0.
    int32_t audioFormatCode = 0;

    // ---- State other parts read and set
    bool progressivePlay = false;
    int32_t lastReceivedMs = -1;
    int32_t lastVideoReceivedMs = -1;
    int32_t pendingPauseNotifies = 0;
    bool switchPending = false;
    bool stopFlag = false;
    bool smartPauseKept = false;
    bool waitKeyframe = true;
    bool trimming = false;
    bool buffering = false;
    bool dataEnded = false;
    bool fullSeen = false;
    bool flushLatch = false;
    double latency = 0;
    uint32_t emptyAt = kNotLatched;
    uint32_t fullAt = kNotLatched;
    int32_t playedSamples = 0;
    int32_t clockBase = -1;
    int32_t clockOffset = 0;
    double lastTime = 0;
    double lastAt = 0;
    uint32_t lastCatchUpStep = 0;
    // Messages dropped because the lanes held their most.
    uint64_t droppedForRoom = 0;

private:
    uint32_t lengthLocked(bool withPlayback);
    // The play position history trims against: -1 when not known.
    int64_t historyNowMs() const;
    void trimHistory(const StreamMessage* played, bool gap);
    // pipeline: the decoder the channel pulls from (null: the PCM ring).
    bool startAudio(int32_t format, uint32_t timeMs, VantelVideo::DecodePipeline* pipeline = nullptr);
    void servicePipelineAudio();
    static int channelCatchUp(void* owner);
    friend class StreamAudioSource;

    MixerChannel* channel_ = nullptr;
    // The decoder the channel was made for; compared only, never followed.
    const void* channelPipeline_ = nullptr;
    SoundMix* mix_ = nullptr;
    MixerPlayer* mixerPlayer_ = nullptr;
    SoundDesc audioDesc_;
    std::shared_ptr<PcmRing> ring_;
    // Set by the tick, read by the mixer's thread.
    std::atomic<int32_t> catchUpNow_{0};
    // The pull found no bytes / the audio is played out.
    std::atomic<bool> starved_{false};
    std::atomic<bool> drained_{false};
    std::atomic<int32_t> pulledAudioMs_{-1};
    // The samples the channel's source handed the mixer (counted at 44.1
    // kHz), and the last pull that gave sound: that count before it (high
    // word) and the stream time of its first byte (low word); ~0 once the
    // main thread took it.
    std::atomic<int32_t> pulledSamples_{0};
    std::atomic<uint64_t> lastPull_{~uint64_t(0)};

    NetStreamCore* owner_ = nullptr;
    PlatformCriticalSection lock_;
    MessageLane lanes_[4];
    MessageLane history_[4];
    std::unique_ptr<StreamMessage> savedAvcConfig_;
    std::unique_ptr<StreamMessage> savedMetaData_;
    std::atomic<uint32_t> bufferTimeMs_{0};
    uint32_t lastPost_ = 0;
    bool pauseLatch_ = false;
    bool unpauseLatch_ = false;
    bool playLatch_ = false;
    bool seekLatch_ = false;
    int32_t seekTime_ = 0;
    bool stepLatch_ = false;
};

} // namespace player
