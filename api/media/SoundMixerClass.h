// The native half of vantel.media:SoundMixer: static natives over the
// process's mixer and the player's sound state (its global transform and
// buffer time), the device's playback mode and speakerphone switch, and
// computeSpectrum over the mixer's last output.
#pragma once

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace player {
class SoundHost;
}

namespace qvmplus {

class ByteArrayObject;
class SoundTransformObject;
class String;

class SoundMixerClass : public ClassClosure {
public:
    explicit SoundMixerClass(VTable* cvtable);

    SoundTransformObject* get_soundTransform();
    void set_soundTransform(SoundTransformObject* sndTransform);
    void stopAll();
    int32_t get_bufferTime();
    void set_bufferTime(int32_t value);
    bool areSoundsInaccessible();
    String* get_audioPlaybackMode();
    void set_audioPlaybackMode(String* mode);
    bool get_useSpeakerphoneForVoice();
    void set_useSpeakerphoneForVoice(bool value);
    void computeSpectrum(ByteArrayObject* outputArray, bool FFTMode, int32_t stretchFactor);

private:
    player::SoundHost* host();
    // SecurityError 2070 unless the caller may reach the stage owner.
    void requireStageAccess(player::SoundHost* host);
};

} // namespace qvmplus
