// The events the sound natives raise ("open", "progress", "id3",
// "complete", "ioError", "securityError" and "sampleData" on a Sound;
// "soundComplete" on a SoundChannel; the media streams' and camera UI's
// events), handed to a sink the player supplies.
// The player's sink (DispatchingSoundEventSink, SoundEventDispatch.h) makes
// each an event object and dispatches it on the target; play asks
// hasSoundListener(sound, "sampleData") to decide on generated sound.
#pragma once

#include <cstdint>
#include <string>

namespace qvmplus {
class ScriptObject;
}

namespace player {

struct SoundEvent {
    // Exactly as script sees it: "soundComplete", "progress", "id3", ...
    const char* type = nullptr;
    // "progress".
    uint32_t bytesLoaded = 0;
    uint32_t bytesTotal = 0;
    // "ioError", "securityError": the text and the error id.
    std::string text;
    int32_t errorId = 0;
    // "sampleData": the generator's position in frames and the array the
    // listener writes its floats into (the SampleDataEvent's two fields).
    double position = 0;
    qvmplus::ScriptObject* data = nullptr;
    // Other media events name their class: "vantel.events:ErrorEvent" (the
    // text and the error id) or "vantel.events:MediaEvent" (data, the
    // promise it carries).
    const char* eventClass = nullptr;
};

class SoundEventSink {
public:
    virtual ~SoundEventSink() = default;
    // Non-bubbling and not cancelable; raised only when somebody listens,
    // which the sink decides. Errors of listeners stay inside the dispatch.
    virtual void dispatchSoundEvent(qvmplus::ScriptObject* target, const SoundEvent& event) = 0;
    // Whether the target has a listener of that type ("sampleData").
    virtual bool hasSoundListener(qvmplus::ScriptObject* target, const char* type) {
        (void)target;
        (void)type;
        return false;
    }
};

} // namespace player
