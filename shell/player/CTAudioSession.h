// The shell's audio-session module: the process-wide session the sound
// output and the microphones share. It initialises the session once,
// chooses the category from the content's playback mode and from whether a
// microphone records, routes voice and recording output to the loudspeaker
// where that is wanted, follows headphone plugging, and fans the session's
// interruptions out to every registered listener.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/media/AudioSessionService.h"

namespace ctshell {

// One registered interruption listener: a function and its client data.
class InterruptionListener {
public:
    InterruptionListener(player::AudioSessionService::InterruptionListener listener, void* clientData)
        : mListener(listener), mClientData(clientData) {}
    player::AudioSessionService::InterruptionListener mListener;
    void* mClientData;
};

class CTAudioSession : public player::AudioSessionService {
public:
    static constexpr int kModeMedia = 0;
    static constexpr int kModeVoice = 1;
    static constexpr int kModeAmbient = 2;

    CTAudioSession() = default;
    ~CTAudioSession() override;
    CTAudioSession(const CTAudioSession&) = delete;
    CTAudioSession& operator=(const CTAudioSession&) = delete;

    // The module of the process, installed as the player's audio-session
    // service on first use.
    static CTAudioSession& shared();

    // Once: the session with the module's interruption callback; a failure
    // is tried again on the next call. Then the headphone state and the
    // media-playback category.
    void initAudioSession() override;
    // Only while no microphone records: the category, mixing with others
    // for media playback and play-and-record, Bluetooth input for the
    // latter. Always ends by re-evaluating the route; 0 unless a platform
    // call failed.
    int32_t setAudioCategory(uint32_t category) override;
    // The loudspeaker override the mode wants: in media and ambient mode
    // only while a microphone records (none with headphones), in voice mode
    // from the speaker setting.
    int32_t updateSpeakerRoute() override;
    // 1 once the route-change listener is installed; a failure is tried
    // again on the next call.
    int32_t listenForRouteChanges() override;
    bool isHeadphoneRoute();
    void addInterruptionListener(InterruptionListener listener, void* clientData) override;
    // The first listener with that function and data goes.
    void removeInterruptionListener(InterruptionListener listener, void* clientData) override;
    void setAudioPlaybackMode(int mode) override { audioPlaybackMode_ = mode; }
    void setUseSpeakerForVoice(bool on) override { useSpeakerForVoice_ = on; }
    int audioPlaybackMode() override { return audioPlaybackMode_; }

    bool audioSessionInitialised() const { return audioSessionInitialised_; }
    bool headphonesPlugged() const { return headphonesPlugged_; }
    size_t interruptionListenerCount() const { return interruptionListeners_.size(); }

    // What the session's callbacks do (public for the callbacks).
    void routeChanged(uint32_t reason);
    void interrupted(uint32_t state);

private:
    using Listener = ::ctshell::InterruptionListener;

    bool audioSessionInitialised_ = false;
    bool headphonesPlugged_ = false;
    int audioPlaybackMode_ = kModeMedia;
    bool useSpeakerForVoice_ = false;
    bool routeListenerAdded_ = false;
    std::vector<std::shared_ptr<Listener>> interruptionListeners_;
};

} // namespace ctshell
