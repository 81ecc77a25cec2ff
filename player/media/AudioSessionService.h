// What the sound output needs of the shell's audio-session glue: the
// session initialised once, the category from the playback mode, the
// loudspeaker route, the route-change listener and the interruption
// listeners. The shell installs its implementation; until then every call
// is a no-op that reports success.
#pragma once

#include <atomic>
#include <cstdint>

namespace player {

class AudioSessionService {
public:
    using InterruptionListener = void (*)(void* clientData, uint32_t state);

    virtual ~AudioSessionService() = default;

    virtual void initAudioSession() {}
    // The category's status (0 on success).
    virtual int32_t setAudioCategory(uint32_t category) {
        (void)category;
        return 0;
    }
    virtual int32_t updateSpeakerRoute() { return 0; }
    // 1 when the route-change listener is installed.
    virtual int32_t listenForRouteChanges() { return 1; }
    virtual void addInterruptionListener(InterruptionListener listener, void* clientData) {
        (void)listener;
        (void)clientData;
    }
    virtual void removeInterruptionListener(InterruptionListener listener, void* clientData) {
        (void)listener;
        (void)clientData;
    }
    // 0 media, 1 voice, 2 ambient.
    virtual void setAudioPlaybackMode(int mode) { (void)mode; }
    virtual void setUseSpeakerForVoice(bool on) { (void)on; }
    virtual int audioPlaybackMode() { return 0; }

    // What a mixer does when the content's playback mode changes or its
    // device opens: the route-change listener, then the mode and the
    // category it selects (media playback, play-and-record with the
    // loudspeaker setting for voice, ambient). Other modes change nothing.
    void applyPlaybackMode(int mode, bool speakerForVoice);
    // The loudspeaker setting for voice, and the route it gives now.
    void applySpeakerForVoice(bool on) {
        setUseSpeakerForVoice(on);
        updateSpeakerRoute();
    }

    // Microphone inputs open in the process: while there are some the
    // category stays play-and-record.
    static int activeMicrophones() { return activeMicrophones_.load(); }
    static void addActiveMicrophones(int delta) { activeMicrophones_.fetch_add(delta); }

    // The installed service, or the no-op one.
    static AudioSessionService& current();
    // Installs a service (null: back to the no-op one); the caller keeps it.
    static void install(AudioSessionService* service);

private:
    static std::atomic<int> activeMicrophones_;
};

} // namespace player
