// The microphones of the platform, as the player sees them: how many there
// are, their names, the default one, and the platform input a device reads
// from. One manager exists per process; it keeps the device list. The
// sources of the echo suppression (the mixer and the stream-sound players)
// are set by whoever owns the manager.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "player/media/MicrophoneDeviceList.h"

namespace player {

class CoreMicrophone;
class PlatformMicrophone;
class SoundMix;
class SpeakerManager;

class MicrophoneManager {
public:
    MicrophoneManager() : devices_(this) {}
    virtual ~MicrophoneManager() = default;
    MicrophoneManager(const MicrophoneManager&) = delete;
    MicrophoneManager& operator=(const MicrophoneManager&) = delete;

    virtual void release() { delete this; }
    virtual int defaultIndex() = 0;
    virtual std::string name(int index) = 0;
    virtual int count() = 0;
    // A new platform input for a device (the device releases it).
    virtual PlatformMicrophone* createInput(CoreMicrophone* device) = 0;

    MicrophoneDeviceList& devices() { return devices_; }

    // mixer answers the mixer of the moment (null: none), asked at every
    // check: a player gets its mixer after its capture service.
    void setEchoSources(std::function<SoundMix*()> mixer, SpeakerManager* speakers) {
        mixer_ = std::move(mixer);
        speakers_ = speakers;
    }
    // Whether something plays that the microphone could pick up: the
    // mixer's device is open or a stream-sound player is not idle.
    bool speakersBusy();

private:
    MicrophoneDeviceList devices_;
    std::function<SoundMix*()> mixer_;
    SpeakerManager* speakers_ = nullptr;
};

// The device's one built-in microphone, "iOSMicrophone", read through an
// input audio queue.
class IOSMicrophoneManager : public MicrophoneManager {
public:
    static constexpr const char* kName = "iOSMicrophone";
    int defaultIndex() override { return 0; }
    std::string name(int) override { return kName; }
    int count() override { return 1; }
    PlatformMicrophone* createInput(CoreMicrophone* device) override;
};

} // namespace player
