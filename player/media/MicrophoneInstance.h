// What a player hands to scripts for one microphone device: the streams
// that publish it and the content files that play it back (loopback), the
// transform of the local playback, and the events of its script objects.
// The instance decides with its device whether capture must run, receives
// every encoded packet on the capture thread and forwards it: to each
// publishing stream, and to each live loopback target through a completion
// message, so that the target's stream-sound player is fed on the main
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/CoreMicrophone.h"
#include "player/media/SoundXform.h"
#include "player/media/StreamList.h"
#include "player/media/TargetList.h"

namespace HXgc {
class GC;
class GCRoot;
} // namespace HXgc

namespace player {

class ASyncManager;
class ASyncPlayer;
class LoopbackSender;
class MicrophoneInstance;

// What the instances of a player need of it (the player core implements it).
class MicrophoneHost {
public:
    virtual ~MicrophoneHost() = default;
    // Completion messages go through these.
    virtual ASyncManager& microphoneAsyncManager() = 0;
    virtual ASyncPlayer* microphoneAsyncPlayer() = 0;
    // The privacy answer for the instance's script object. This and the two
    // after it are also asked on the capture thread.
    virtual bool microphoneMuted(const MicrophoneInstance& instance) = 0;
    // Whether the instance's script object exists / listens for sample data.
    virtual bool hasMicrophoneScriptObject(const MicrophoneInstance& instance) = 0;
    virtual bool hasSampleDataListener(const MicrophoneInstance& instance) = 0;
    // The events of the instance's script objects (main thread).
    virtual void dispatchActivity(MicrophoneInstance& instance, bool activating) = 0;
    virtual void dispatchSampleData(MicrophoneInstance& instance, int position,
                                    const std::vector<float>& data) = 0;
    // Whether the calling context may reach the instance's script object.
    virtual bool mayAccessMicrophone(const MicrophoneInstance& instance) = 0;
    // The settings "gain", "echosuppression" and "defaultmicrophone".
    virtual int gainSetting() { return 50; }
    virtual bool echoSuppressionSetting() { return true; }
    virtual std::string defaultMicrophoneSetting() { return {}; }
};

// The value of a property of the legacy Microphone object, before it
// becomes a legacy atom.
struct MicrophoneProperty {
    enum Kind { kAbsent, kNumber, kString, kBoolean };
    Kind kind = kAbsent;
    double number = 0;
    std::string text;
    bool flag = false;
};

class MicrophoneInstance : public MicrophoneConsumer {
public:
    // Numbers of the legacy object's properties.
    enum : int {
        kIndex = 100,
        kActivityLevel,
        kName,
        kSilenceLevel,
        kSilenceTimeout,
        kRate,
        kGain,
        kUseEchoSuppression,
        kMuted,
        kCodec,
        kFramesPerPacket,
        kEncodeQuality,
    };

    // Linked at the head of the device's consumers.
    MicrophoneInstance(MicrophoneHost* host, CoreMicrophone* device, bool isDefault);
    // Unlinks from the device (re-evaluating its capture), clears both lists.
    ~MicrophoneInstance() override;
    MicrophoneInstance(const MicrophoneInstance&) = delete;
    MicrophoneInstance& operator=(const MicrophoneInstance&) = delete;

    // Each add and removal re-evaluates the device's capture afterwards.
    void addStream(MicrophoneStream* stream, void** backSlot);
    void removeStream(MicrophoneStream* stream);
    void addTarget(LoopbackTarget* target, void** backSlot);
    // Loopback messages posted before the removal are dropped on delivery.
    void removeTarget(LoopbackTarget* target);
    // Whether the target node numbered `serial` still holds `cell`'s target:
    // a loopback message captured for it may still play.
    bool playsTo(const ObjectWeakCell* cell, uint32_t serial);

    // 0 when muted; 1 or 2 for the streams, plus 1 or 2 for the targets.
    int consumerCount() override;
    bool hasSampleDataListener() override;
    bool forcesDelivery() override { return forceDelivery_; }
    void receivePacket(StreamMessage* message, uint32_t time) override;
    void flagActivity() override { activityPending_ = true; }

    // Main thread, once per player tick: the activity event, then the
    // sample-data event.
    void tick();

    CoreMicrophone* device() const { return device_; }
    bool isDefault() const { return isDefault_; }
    void setTransform(const SoundXform& x);
    SoundXform transform();
    bool activityPending() const { return activityPending_; }
    bool muted() const;
    // A legacy property by number; the last three exist for content of
    // version 10 and up (`rootVersion`, 0 without root content). `name` is
    // the device's name as the list answers it.
    MicrophoneProperty legacyProperty(int number, int rootVersion, const std::string& name);

    MicrophoneHost* host() const { return host_; }

    // The legacy script object standing for the instance, made by the
    // legacy floor on first request: a root of `collector` keeps it alive,
    // and `release` lets it go when the instance is destroyed.
    using LegacyObjectRelease = void (*)(void* object);
    void attachLegacyObject(void* object, LegacyObjectRelease release, HXgc::GC* collector);
    void* legacyObject() const { return legacyObject_.load(std::memory_order_acquire); }

    MicrophoneInstance* listNext = nullptr;

private:
    MicrophoneHost* host_;
    CoreMicrophone* device_;
    bool isDefault_;
    bool forceDelivery_ = false;
    std::atomic<bool> activityPending_{false};
    PlatformCriticalSection lock_;
    StreamList streams_;
    TargetList targets_;
    SoundXform transform_;
    // Posts the loopback messages; cancelled (and later reaped) with the
    // instance.
    LoopbackSender* sender_ = nullptr;
    // Set on the main thread; the privacy answer may read it on the capture
    // thread.
    std::atomic<void*> legacyObject_{nullptr};
    LegacyObjectRelease releaseLegacyObject_ = nullptr;
    std::unique_ptr<HXgc::GCRoot> legacyRoot_;
};

} // namespace player
