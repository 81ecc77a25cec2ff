// One playing sound inside the mixer: its decoder, its position, loops, in
// and out points, envelope, fade-in and transform, and the counts of what
// has been heard. Four modes: event (started by a timeline), script (a
// script channel object is set), stream (a block fetch is set) and net
// stream (a run-dry call-back is set: the decoder pulls a network stream's
// PCM, the owner presets a count of samples left and is called back when it
// runs out, and it may ask for faster play to work off what it buffered).
#pragma once

#include "player/geometry/SoundPlayInfo.h"
#include "player/media/AudioDecompressor.h"
#include "player/media/MixerHost.h"
#include "player/media/SoundDesc.h"
#include "player/media/SoundXform.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace player {

class SoundMix;

class MixerChannel {
public:
    static constexpr int kSyncNoMultiple = 1;
    static constexpr int kSyncStop = 2;
    using BlockFetch = int (*)(MixerChannel* channel);
    // Net stream mode: called on the audio thread when the samples left run
    // out or a call-back was requested; 1 keeps the channel playing (the
    // run-dry mark is cleared), anything else marks it run dry.
    using RunDry = int (*)(MixerChannel* channel);
    // Net stream mode: 0, or play one sample more for every `step` pulled.
    using CatchUp = int (*)(void* owner);

    MixerChannel(MixerPlayer* player, const void* securityContext);
    virtual ~MixerChannel();
    MixerChannel(const MixerChannel&) = delete;
    MixerChannel& operator=(const MixerChannel&) = delete;

    void addRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
    void release();

    // 1 when playing may begin; otherwise the channel has stopped itself.
    int start(SoundMix* mixer);
    // When linked: asks for removal and sweeps.
    void stop();
    void setTransform(const SoundXform& x);
    // Takes a sound-info record's sync flags, in and out points, loops and
    // envelope (an event sound started by a timeline or a button).
    void applyPlayInfo(const SoundPlayInfo& play);
    // The device has started playing the buffer rendered into `index`.
    virtual void bufferDone(int index, int32_t timeMs);
    // Stream mode: the timeline frame the sound has reached.
    int streamPosition() const;

    // Renders one buffer of the mixer into `out` (device format, the mixer's
    // buffer length) or advances without output when null. Audio thread.
    void render(uint8_t* out);

    bool isStreamMode() const { return blockFetch != nullptr; }
    bool isNetStreamMode() const { return runDry != nullptr; }
    // Allocates the scratch of faster play once (main thread), so that the
    // audio thread never allocates. Idempotent.
    void prepareTimeScale();
    bool hasTimeScale() const { return timeScaleReady_.load(std::memory_order_acquire); }

    // ---- Filled by the starter
    MixerPlayer* player;
    SoundMix* mixer = nullptr;
    MixerChannel* next = nullptr;
    std::atomic<bool> stopFlag{false};
    SoundTimeline* starterTimeline = nullptr;
    SoundTimeline* transformTimeline = nullptr;
    const SoundCharacter* soundCharacter = nullptr;
    SoundDesc* desc = nullptr;
    SoundEnvelope envelope;
    int syncFlags = 0;
    int loops = 0;
    int inPoint = 0;
    int outPoint = 2147483647;
    BlockFetch blockFetch = nullptr;
    SoundTimeline* streamTimeline = nullptr;
    bool startDeferred = false;
    bool measurePeaks = false;
    const void* securityContext;
    const void* sourceContext = nullptr;
    // What the source lets script read of the samples: kSampleAccessByContext
    // leaves it to the source context's domain and known policies; the
    // others are decided for the source (a stream's server, or the policy
    // check a stream asked for) and hold whatever the domain. Each but the
    // first reads as the URL verdict it stands for (set on the main thread,
    // read by the mix).
    static constexpr int kSampleAccessByContext = 0;
    static constexpr int kSampleAccessGranted = 1;
    static constexpr int kSampleAccessPending = 3;
    static constexpr int kSampleAccessDenied = 4;
    std::atomic<int> sampleAccessMode{kSampleAccessByContext};
    // The legacy sound object told of positions and "onSoundComplete".
    void* legacyObject = nullptr;
    void (*reportPosition)(void* legacyObject, int position) = nullptr;

    // ---- State
    int perBuffer[2] = {0, 0};
    std::atomic<int> played{0};
    std::atomic<int> lastHeard{0};
    int32_t lastHeardTime = 0;
    int blockFramesLeft = 0;
    int seek = 0;
    bool seekPending = false;
    bool fadeIn = true;
    bool silenceBlock = false;
    bool noMoreBlocks = false;
    int contentVersion = 0;
    int starved = 0;
    int envelopePosition = 0;
    int position = 0;
    int end = 0;
    bool historyValid = false;
    uint8_t lastFrame[4] = {0, 0, 0, 0};
    std::unique_ptr<AudioDecompressor> decoder;
    std::unique_ptr<SoundXform> transform;
    // The effective transform, computed on the main thread each tick and
    // published under the globals lock; the audio thread reads only this.
    SoundXform effectiveTransform;
    bool completionWanted = false;
    std::atomic<int> leftPeak{0};
    std::atomic<int> rightPeak{0};
    // Which buffer render() is filling (set by the mixer).
    int bufferIndex = 0;

    // ---- Net stream mode
    void* owner = nullptr;
    RunDry runDry = nullptr;
    CatchUp catchUp = nullptr;
    // Counted down by every pull; the run-dry call-back presets it again.
    std::atomic<int32_t> samplesLeft{0};
    // While set the channel plays silence and pulls nothing.
    std::atomic<bool> silent{false};
    std::atomic<bool> callbackRequested{false};
    std::atomic<bool> ranDry{false};
    // The sound clock when the device last took one of the mixer's buffers
    // (0: not yet).
    std::atomic<int32_t> lastOutputMs{0};
    // The channel's samples (at 44.1 kHz) in the buffer the device plays
    // since then: how far its sound can have gone past the played count.
    std::atomic<int> inFlight{0};
    // What the last buffer done left, read whole on any thread: a reader
    // never mixes one buffer's played count with another's time.
    struct DevicePosition {
        int played;
        int32_t lastOutputMs;
        int lastHeard;
        int inFlight;
    };
    DevicePosition devicePosition() const;
    // The device let go of the two buffers it held (a stop, or the device
    // closed) without handing them back: the samples they carried count as
    // played, and none is in flight. Under the mixer's list lock.
    void countBuffersLetGo();

    SoundChannelObject* scriptObject = nullptr;
    // Takes a counted reference.
    void setScriptObject(SoundChannelObject* object);

    // Source frames to 44.1 kHz frames: the left shift of the sound's rate.
    int shift() const;

private:
    // Odd while bufferDone writes the device position.
    std::atomic<uint32_t> positionSeq_{0};
    // Around a change of the device position (odd in between).
    uint32_t beginPositionWrite();
    void endPositionWrite(uint32_t seq);
    void restartAtInPoint();
    void renderEvent(uint8_t* out, int need);
    void renderScript(uint8_t* out, int need);
    void renderStream(uint8_t* out, int need);
    void renderNetStream(uint8_t* out, int need);
    int pullFaster(uint8_t* out, int need, int step);
    void fillSilence(uint8_t* out, int frames) const;
    void finishBuffer(uint8_t* out, int frames);
    void convertToDevice(uint8_t* data, int frames);

    std::atomic<int> refCount_{0};
    std::vector<uint8_t> timeScaleScratch_;
    std::atomic<bool> timeScaleReady_{false};
};

} // namespace player
