// The process's sound mixer: the list of playing channels, the limits on how
// many may play, the stop operations, and the rendering of device buffers
// (mix of up to 32 channels with saturation, spectrum capture). The platform
// subclass supplies the device through the virtual operations, in order.
#pragma once

#include "player/media/MixerChannel.h"
#include "player/media/SoundXform.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace player {

class CTGlobals;
class CriticalSection;

struct SoundBufferRecord {
    int state = 0; // 0 free, 1 filled
    uint8_t* data = nullptr;
    int byteSize = 0;
    int index = 0;
    int taken = 0;
    uintptr_t platform[2] = {0, 0};
};

class SoundMix {
public:
    static constexpr int kMaxChannels = 32;
    static constexpr int kMaxOldChannels = 8;
    static constexpr int kMaxBuffers = 4;
    static constexpr int kSpectrumFrames = 512;
    static constexpr int kAccumulatorSamples = 1024;

    SoundMix() = default;
    virtual ~SoundMix();
    SoundMix(const SoundMix&) = delete;
    SoundMix& operator=(const SoundMix&) = delete;

    // ---- Platform operations
    virtual void setSpeakerphoneForVoice(bool on) { speakerphoneForVoice_ = on; }
    virtual bool speakerphoneForVoice() { return speakerphoneForVoice_; }
    virtual bool mayCloseWhenIdle() { return false; }
    virtual void applyAudioPlaybackMode() {}
    virtual bool deviceOpen(int format) = 0;
    virtual void deviceClose(int arg) = 0;
    virtual void deviceFormat(int* format, int* bufferCount, int* bufferBytes) = 0;
    virtual void deviceTeardown() {}
    virtual bool deviceIsOpen() = 0;
    virtual void prepareBuffer(SoundBufferRecord*) {}
    virtual void beforeFill(SoundBufferRecord*) {}
    virtual void submitBuffer(SoundBufferRecord* record) = 0;
    virtual void hook() {}
    // A stop operation left no channel: the output may drop what it holds
    // of them (main thread, without the list lock).
    virtual void channelsSilenced() {}

    // ---- Operations
    // Uses the globals' first critical section as the globals lock.
    void init(CTGlobals* globals);
    // For hosts without platform globals: the lock to guard the list with.
    void init(CriticalSection* lock);
    void shutdown();
    // 1 when started and linked, 0 when refused (the caller keeps its reference).
    // The player's thread only: it walks the list without the lock.
    int addChannel(MixerChannel* channel, int version);
    // Any thread: the channel is added by the player's thread at its next
    // service of the channels (before the mix that follows it), unless it is
    // stopped first. Its mixer is set meanwhile, so its owner sees it linked;
    // a refusal then leaves it unlinked.
    void addChannelSoon(MixerChannel* channel, int version);
    // The channels addChannel started and linked so far: the sounds started.
    uint64_t channelsStarted() const { return channelsStarted_.load(std::memory_order_relaxed); }
    void sweep();
    void stopAll();
    void stopSound(const SoundDesc* desc);
    bool isSoundPlaying(const SoundDesc* desc);
    // A content file goes: its script sounds, the sounds of its timelines
    // and those of the security context that is its own stop.
    void stopContent(const void* content);
    void stopPlayer(MixerPlayer* player);
    bool areSoundsInaccessible(const void* securityContext, MixerPlayer* checker);
    void stopAccessible(const void* securityContext, MixerPlayer* player);
    void detachTimeline(SoundTimeline* timeline);
    // The bytes `owner` go: the sounds read from them stop.
    void stopDataOwner(const void* owner);
    void stopStartedBy(SoundTimeline* timeline, const char* name);
    // Where the newest sound a legacy Sound object started that still
    // plays is, in 44.1 kHz frames from its start; -1 when none plays.
    int legacyPosition(const void* legacyObject);
    // What a channel the caller holds a reference to has played, in 44.1 kHz
    // frames, read under the list lock (a sweep adds its last buffers there).
    int channelPlayed(const MixerChannel* channel);
    // The player paused: the device closes when every channel is its own.
    // Resumed: the device opens again for its first channel, which fades in.
    void suspendPlayer(MixerPlayer* player);
    void resumePlayer(MixerPlayer* player);
    // Once per player tick: a device the platform lets close closes after
    // 10 s of buffers in which nothing sounded.
    void closeIfIdle();
    void setAudioPlaybackMode(int mode);
    int audioPlaybackMode() const { return playbackMode_; }
    // A playback mode change reaches the stream-sound output of the content
    // file too: the stream-sound layer installs the call (none until then).
    using StreamPlaybackModeHook = void (*)(const void* content, int mode);
    void setStreamPlaybackModeHook(StreamPlaybackModeHook hook) { streamModeHook_ = hook; }
    void applyStreamPlaybackMode(const void* content, int mode) {
        if (streamModeHook_) streamModeHook_(content, mode);
    }
    // Main thread, once per player tick: deferred starts, generated sound,
    // and the effective transforms the audio thread applies.
    void serviceChannels(MixerPlayer* player);
    // Renders buffer `index` (silence when `silent` is 1) and submits it.
    void fillBuffer(int index, int silent);
    void setBufferPlayTime(int index, int delayMs);
    void openDevice();
    void closeDevice(int arg);
    // From the player's timer glue: keeps the mixer going when the output
    // could not play (the platform says how).
    virtual void timerService() {}
    // Stops the output before the mixer is deleted.
    void close() { closeDevice(0); }

    // ---- Read by the natives and tests
    int bufferLength() const { return bufferLength_; }
    int deviceFormatWord() const { return deviceFormat_; }
    int deviceFramesPerBuffer() const { return deviceFrames_; }
    int bufferCount() const { return bufferCount_; }
    int idleBuffers() const { return idleCount_; }
    bool spectrumCapture() const { return spectrumCapture_; }
    // From here on every mixed buffer is captured for the spectrum (a net
    // stream starting to play asks for it; only init clears it).
    void enableSpectrumCapture();
    const int16_t* spectrumLeft() const { return spectrumLeft_.data(); }
    const int16_t* spectrumRight() const { return spectrumRight_.data(); }
    const void* const* sourceContexts() const { return sourceContexts_.data(); }
    // The sample-access mode of each captured source (MixerChannel's).
    const int* sourceAccessModes() const { return sourceModes_.data(); }
    MixerChannel* firstChannel() const { return first_; }
    int channelCount();
    // Works out the channel's effective transform (main thread) and stores
    // it under the lock for the mix.
    void publishTransform(MixerChannel* channel);
    CriticalSection* lock() const { return lock_; }

protected:
    // Allocates every scratch buffer not yet allocated (before the device
    // starts, so that the audio thread never allocates).
    void reserveScratchBuffers();

private:
    void mix(int index);
    uint8_t* takeScratchBuffer();
    void allocateBuffers();
    void freeBuffers();
    void sumInto(uint8_t* out, int n);
    void captureSpectrum(const uint8_t* out);
    template <class Pred>
    void stopWhere(Pred pred);

    MixerChannel* first_ = nullptr;
    // Under the lock: channels of addChannelSoon, each with a reference.
    std::vector<std::pair<MixerChannel*, int>> soonChannels_;
    int idleCount_ = 0;
    std::atomic<uint64_t> channelsStarted_{0};
    int bufferLength_ = 0;
    int bufferCount_ = 4;
    bool opening_ = false;
    int deviceFrames_ = 0;
    int bufferBytes_ = 0;
    uint8_t* outputs_[kMaxBuffers] = {};
    int scratchSize_ = 0;
    int scratchInUse_ = 0;
    std::array<uint8_t*, kMaxChannels> scratch_ = {};
    std::array<int32_t, kAccumulatorSamples> accumulator_ = {};
    bool spectrumCapture_ = false;
    std::array<int16_t, kSpectrumFrames> spectrumLeft_ = {};
    std::array<int16_t, kSpectrumFrames> spectrumRight_ = {};
    std::array<const void*, kMaxChannels> sourceContexts_ = {};
    std::array<const void*, kMaxChannels> mixedContexts_ = {};
    std::array<int, kMaxChannels> sourceModes_ = {};
    std::array<int, kMaxChannels> mixedModes_ = {};
    SoundBufferRecord records_[kMaxBuffers];
    CriticalSection* lock_ = nullptr;
    int playbackMode_ = 0;
    StreamPlaybackModeHook streamModeHook_ = nullptr;
    bool speakerphoneForVoice_ = false;
    int deviceFormat_ = 0;
    int32_t playTimes_[2] = {0, 0};
};

} // namespace player
