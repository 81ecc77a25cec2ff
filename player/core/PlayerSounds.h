// The player's sounds: the mixer timeline sounds play through and the
// player's side of its channels (given by the sound host the player's
// content has), the pause flag of the player's sounds, the timelines whose
// stream sounds run and the seconds of sound the mixer buffers.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "player/core/PlayerPart.h"

namespace player {

class MixerPlayer;
class ScriptThread;
class SoundMix;

class PlayerSounds final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // The mixer timeline sounds play through and the player's side of its
    // channels (null, null: none, and no timeline sound starts).
    void setTimelineSound(SoundMix* mix, MixerPlayer* mixerPlayer) {
        timelineMix_ = mix;
        timelineMixer_ = mixerPlayer;
    }
    SoundMix* soundMix() const { return timelineMix_; }
    // Also what a sound host going after the player may still read (as
    // soundCompletionRunner).
    MixerPlayer* mixerPlayer() const { return timelineMixer_; }
    // Sets the pause flag; the mixer closes its device while every sound it
    // plays is this player's, and opens it again.
    void setPaused(bool paused);
    // Set while the player's sounds are paused; read on the audio thread,
    // whose mix skips the player's channels meanwhile.
    bool paused() const { return paused_.load(std::memory_order_relaxed); }
    // The timelines whose stream sounds run, each once.
    void addStreamSoundTimeline(ScriptThread* timeline);
    void removeStreamSoundTimeline(ScriptThread* timeline);
    // Whole seconds of sound the mixer buffers (the legacy machine's
    // soundBufferTime).
    int32_t bufferTime() const { return bufferTime_; }
    void setBufferTime(int32_t seconds) { bufferTime_ = seconds; }

private:
    SoundMix* timelineMix_ = nullptr;
    MixerPlayer* timelineMixer_ = nullptr;
    std::vector<ScriptThread*> streamSoundTimelines_;
    int32_t bufferTime_ = 5;
    std::atomic<bool> paused_{false};
};

// The sounds of player, for code that needs nothing else of it.
PlayerSounds& soundsOf(CorePlayer& player);

} // namespace player
