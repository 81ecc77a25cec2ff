// One microphone device of the process: its settings, shared by every
// script object of every player that uses it (rate, gain, silence level and
// timeout, echo suppression, codec, frames per packet, Speex quality, noise
// suppression, voice activity detection), and the capture thread that reads
// packets of raw samples from the platform input, applies the gain,
// measures activity, detects silence, encodes each packet and hands it to
// the consumers as a StreamMessage. It also keeps raw samples for the
// listeners of sample data.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/TSafeThread.h"

struct SpeexPreprocessState_;
struct SpeexBits;

namespace hostcodeckits {
struct NellymoserEncoderState;
}

namespace player {

class MicrophoneManager;
class PlatformMicrophone;
class StreamMessage;

// What a device delivers to: the per-player instances using it.
class MicrophoneConsumer {
public:
    virtual ~MicrophoneConsumer() = default;
    // 0 to 4: streams and loopback targets that want packets.
    virtual int consumerCount() = 0;
    virtual bool hasSampleDataListener() = 0;
    // Packets even without consumers.
    virtual bool forcesDelivery() { return false; }
    // Takes the message (capture thread, the device's consumer lock held).
    virtual void receivePacket(StreamMessage* message, uint32_t time) = 0;
    // The device went silent or active: an activity event is due.
    virtual void flagActivity() = 0;

    MicrophoneConsumer* deviceNext = nullptr;
};

class CoreMicrophone {
public:
    static constexpr int kThreadKind = 108;
    static constexpr int kStopWaitMs = 2000;
    static constexpr int kComfortNoiseSamples = 320;
    static constexpr int kSampleDataLimit = 2048000;

    // The current capture format: a sound-format code and its packet size.
    struct Format {
        int code = 0x52;
        int samples = 256;
        int bytes = 512;
        // Fills the packet size of `code` for the frames per packet and rate.
        void init(int formatCode, int framesPerPacket, int rateKHz);
    };
    // Hz of a code (16,000 for 0x40 and Speex above 8 kHz, 8,000 for 0x50,
    // G.711 and narrow Speex, else the rate class).
    static int sampleRateOf(int code, int rateKHz);

    // Settings from `initialGain` and `initialEchoSuppression`; the name
    // and the input come from `manager`.
    CoreMicrophone(int index, int initialGain, bool initialEchoSuppression, MicrophoneManager* manager);
    virtual ~CoreMicrophone();
    CoreMicrophone(const CoreMicrophone&) = delete;
    CoreMicrophone& operator=(const CoreMicrophone&) = delete;

    // ---- Settings (main thread, while capture runs)
    // 5, 8, 11, 16, 22 or 44 kHz (16 with Speex, 8 with G.711).
    void setRate(int kHz);
    int rate() const { return rate_.load(); }
    // "speex", "nellymoser", "pcma" or "pcmu", any case; true when the name
    // is none of them (nothing changes).
    bool setCodec(const std::string& name);
    std::string codec();
    void setFramesPerPacket(int n);
    int framesPerPacket();
    void setEncodeQuality(int quality);
    int encodeQuality();
    void setNoiseSuppressionLevel(int dB);
    int noiseSuppressionLevel();
    void setEnableVAD(bool on);
    bool enableVAD();
    // Gain 0-100; the samples are multiplied by 10^(gain/50 - 1).
    void setGain(double value);
    double gain() const { return gain_.load(); }
    float gainFactor() const { return gainFactor_.load(); }
    // Level 0-100; timeout -1 is 2,000 ms, other negative ones 0.
    void setSilenceLevel(double level, int timeoutMs);
    double silenceLevel() const { return silenceLevel_.load(); }
    int silenceTimeout() const { return silenceTimeout_.load(); }
    // A script's call is explicit; the settings' value applies only until
    // a script has set one.
    void setUseEchoSuppression(bool on, bool explicitly);
    bool useEchoSuppression() const { return useEchoSuppression_.load(); }
    // -1 while not capturing, else 0-100.
    int activityLevel();
    bool silent() const { return silent_.load(); }

    int index() const { return index_; }
    void setIndex(int index) { index_ = index; }
    const std::string& name() const { return name_; }
    int pendingFormat();
    int lastGoodFormat();
    Format format();
    const int16_t* comfortNoise() const { return comfortNoise_; }

    // ---- Consumers
    // Links an instance at the head of the consumer list.
    void addConsumer(MicrophoneConsumer* consumer);
    void removeConsumer(MicrophoneConsumer* consumer);
    // Whether an instance of any player still uses the device.
    bool hasConsumers();
    // Starts or stops the capture thread by what the consumers want; with
    // `removing` a consumer is about to go, so one more must remain.
    void updateCapture(bool removing);
    bool isCapturing() const;
    bool collectsSampleData();
    // The raw samples waiting for the sample-data event: moved into `out`;
    // answers the position of the first (samples counted before it).
    int takeSampleData(std::vector<int16_t>* out);
    int sampleDataTotal();

    // ---- The capture thread's side
    bool stopRequested() const { return thread_.isStopRequested(); }
    // One buffer of raw samples as the capture loop treats it after the
    // read: gain and echo factor, activity, the clock, silence, sample data,
    // then encoding and delivery.
    void processBuffer(int16_t* samples, int n);
    // The input holds one more block for the capture thread to read (the
    // platform's thread).
    void noteBlockReady() { unreadBlocks_.fetch_add(1); }
    // On a clock only the platform moves: waits (at most `limitMs`) until
    // the capture thread has opened its input and treated every block the
    // input holds, so that what a tick sees does not depend on the
    // threads' pace.
    void settle(int limitMs);

    CoreMicrophone* next = nullptr;

private:
    static int32_t captureMain(void* self);
    void captureLoop();
    bool openInput();
    bool openInputWithFormat();
    void closeInput();
    // Stops the capture thread, cancelling it when it ignores the stop.
    void haltCapture();
    // The packet in samples_ encoded and delivered with time packetTime_.
    void encodeAndDeliver();
    void deliver(StreamMessage* message, uint32_t time);
    void storeSampleData(const int16_t* samples, int n, bool silentNow);
    void makeSpeexEncoder(int rateKHz);
    void destroySpeex();
    void fillComfortNoise(uint32_t clock);

    MicrophoneManager* manager_;
    PlatformCriticalSection consumerLock_;
    MicrophoneConsumer* consumers_ = nullptr;
    TSafeThread thread_{kThreadKind};
    // Starting and stopping the thread, outside the consumer lock (a
    // delivery takes that lock on the capture thread).
    PlatformCriticalSection captureControl_;
    int index_;
    std::string name_;
    std::atomic<bool> silent_{true};
    // Whether the capture thread's input is open, and the blocks it holds
    // that the thread has not treated yet.
    std::atomic<bool> inputOpen_{false};
    std::atomic<int> unreadBlocks_{0};
    // Read by the capture thread once per buffer.
    std::atomic<double> silenceLevel_{10};
    std::atomic<int> silenceTimeout_{2000};
    std::atomic<int> rate_{8};
    std::atomic<double> gain_{50};
    std::atomic<bool> useEchoSuppression_{false};
    std::atomic<bool> echoFollowsSetting_{true};
    std::atomic<float> gainFactor_{1.0f};
    hostcodeckits::NellymoserEncoderState* nellymoser_ = nullptr;
    PlatformCriticalSection nellymoserLock_;
    std::string codec_ = "nellymoser";
    int framesPerPacket_ = 2;
    int16_t comfortNoise_[kComfortNoiseSamples] = {};
    SpeexBits* speexBits_ = nullptr;
    SpeexPreprocessState_* speexPreprocess_ = nullptr;
    int noiseSuppressionLevel_ = -30;
    int enableVAD_ = 1;
    void* speexEncoder_ = nullptr;
    int encodeQuality_ = 6;
    Format format_;
    std::atomic<float> activityMeasure_{-1.0f};
    int pendingFormat_ = -1;
    int lastGoodFormat_ = 0x66;
    PlatformCriticalSection settingsLock_;
    std::vector<int16_t> samples_;
    uint32_t packetTime_ = 0;
    uint32_t clockBase_ = 0;
    uint32_t clockSamples_ = 0;
    // The sample-data store, under sampleDataLock_.
    PlatformCriticalSection sampleDataLock_;
    std::vector<int16_t> sampleData_;
    int sampleDataCapacity_ = 0;
    int sampleDataTotal_ = 0;
    std::atomic<bool> collectSampleData_{false};
    PlatformMicrophone* input_ = nullptr;
    // The open input's full-scale level, for readers on other threads.
    std::atomic<int> maxLevel_{0};
    // The capture loop's silence start (capture thread only).
    uint32_t silenceStart_ = 0;
};

} // namespace player
