// The sound of a timeline: the stream it plays (its head's description, the
// mixer channel that pulls its blocks, where the feeder reads next) and the
// record of a sound character (its description over the definition's bytes).
// The mixer sees a timeline through its sound record.
#pragma once

#include <cstdint>

#include "player/content/ContentStreamSound.h"
#include "player/media/MixerHost.h"
#include "player/media/SoundDesc.h"
#include "player/media/SoundXform.h"

namespace player {

class MixerChannel;
class ScriptThread;

class TimelineSound : public ContentStreamSound, public SoundTimeline {
public:
    explicit TimelineSound(ScriptThread* timeline);
    ~TimelineSound() override;
    TimelineSound(const TimelineSound&) = delete;
    TimelineSound& operator=(const TimelineSound&) = delete;

    uint8_t waiting = 0;
    uint8_t ended = 0;
    int32_t playbackFormat = 11;
    SoundDesc desc;
    MixerChannel* channel = nullptr;
    int32_t streamFrame = 0;
    int32_t feedPosition = 0;
    SoundXform transform;
    // The stream's mode byte: 1 for a streamed-sound request.
    uint8_t streamedMode = 0;

    ScriptThread* timeline() const { return timeline_; }

    // ---- ContentStreamSound
    const uint8_t* streamData() const override { return desc.data; }
    void setStreamData(const uint8_t* data) override { desc.data = data; }
    void stopStreamSound() override;

    // ---- SoundTimeline
    SoundTimeline* rootTimeline() override;
    const void* content() const override;
    SoundXform ancestorSoundTransform() override { return transform; }
    // The stream ends once the feeder has met its end.
    bool soundRecordStopped() override { return ended != 0; }

private:
    ScriptThread* timeline_;
};

// What a sound character keeps: its description over the definition's bytes,
// and what the mixer reads of the character.
struct SoundCharacterData {
    SoundDesc desc;
    SoundCharacter character;
    // 1 for a definition of loaded MP3 data (code 1022).
    uint8_t alternate = 0;
};

} // namespace player
