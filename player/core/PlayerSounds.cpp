#include "player/core/PlayerSounds.h"

#include <algorithm>

#include "player/media/SoundMix.h"

namespace player {

void PlayerSounds::setPaused(bool paused) {
    paused_.store(paused, std::memory_order_relaxed);
    if (!timelineMix_ || !timelineMixer_) return;
    if (paused)
        timelineMix_->suspendPlayer(timelineMixer_);
    else
        timelineMix_->resumePlayer(timelineMixer_);
}

void PlayerSounds::addStreamSoundTimeline(ScriptThread* timeline) {
    if (timeline && std::find(streamSoundTimelines_.begin(), streamSoundTimelines_.end(), timeline) ==
                        streamSoundTimelines_.end())
        streamSoundTimelines_.push_back(timeline);
}

void PlayerSounds::removeStreamSoundTimeline(ScriptThread* timeline) {
    std::erase(streamSoundTimelines_, timeline);
}

} // namespace player
