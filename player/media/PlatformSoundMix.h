// The mixer on this platform: its device is an output audio queue of the
// audio stand-in in 16-bit stereo at 44,100 Hz, with two 4,096-byte queue
// buffers circulating. The queue's callback renders the next mixer buffer
// straight into the buffer it has just freed; each submit measures when the
// buffer will start playing. The playback mode and the loudspeaker setting
// go to the shell's audio session.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "host/audiotoolbox/AudioQueue.h"
#include "host/audiotoolbox/WavFile.h"
#include "player/media/SoundMix.h"

namespace player {

class CTGlobals;
class PlatformCriticalSection;

class PlatformSoundMix : public SoundMix {
public:
    static constexpr int kBufferBytes = 4096;
    // Bytes the second queue buffer carries on its very first use.
    static constexpr int kFirstUseBytes = 128;
    // Queue-buffer user data: free, and free and never used.
    static constexpr intptr_t kFree = -1;
    static constexpr intptr_t kNeverUsed = -2;

    PlatformSoundMix() = default;
    ~PlatformSoundMix() override;

    // The factory of the platform globals: a new mixer, initialised.
    static SoundMix* create(CTGlobals* globals);

    void setSpeakerphoneForVoice(bool on) override;
    bool mayCloseWhenIdle() override { return false; }
    void applyAudioPlaybackMode() override;
    bool deviceOpen(int format) override;
    void deviceClose(int arg) override;
    void deviceFormat(int* format, int* bufferCount, int* bufferBytes) override;
    void deviceTeardown() override;
    bool deviceIsOpen() override { return queue_ != nullptr; }
    void submitBuffer(SoundBufferRecord* record) override;
    void channelsSilenced() override;
    void timerService() override;

    // Writes what the device takes from the queue from now on (16-bit
    // stereo at 44,100 Hz, each buffer as it comes back) to a WAV file;
    // false when it cannot be made.
    bool openWav(const std::string& path);
    // Closes the WAV file; false when it could not be written whole.
    bool finishWav();

    // ---- Read by tests
    bool isRunning() const { return running_.load(std::memory_order_acquire); }
    float rememberedVolume() const { return volume_; }
    int openError() const { return openError_; }
    hostaudio::AudioQueueRef queue() const { return queue_; }

private:
    static void queueCallback(void* self, hostaudio::AudioQueueRef queue,
                              hostaudio::AudioQueueBufferRef buffer);
    static void interruptionListener(void* self, uint32_t state);
    void renderInto(hostaudio::AudioQueueBufferRef buffer);
    void interrupted(uint32_t state);

    hostaudio::AudioStreamBasicDescription description_;
    // What the queue hands back as played, when asked for (written under
    // the globals lock, which the callback holds).
    hostaudio::WavFile wav_;
    int openError_ = 0;
    hostaudio::AudioQueueRef queue_ = nullptr;
    hostaudio::AudioQueueBufferRef buffers_[2] = {nullptr, nullptr};
    // Guards the queue buffers' user data between the main thread's submits
    // and the callback.
    PlatformCriticalSection* lock_ = nullptr;
    std::atomic<bool> running_{false};
    float volume_ = -1.0f;
    bool listenerRegistered_ = false;
    // timerService: the media time (ns) of the last service, the 44.1 kHz
    // samples due and not yet rendered, and the next buffer to render.
    uint64_t lastServiceNanos_ = 0;
    int64_t samplesDue_ = 0;
    int nextServiceBuffer_ = 0;
};

} // namespace player
