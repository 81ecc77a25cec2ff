// The sound events as script sees them: the sink every player installs for
// its sounds, which builds the event object of each raised event (Event,
// ProgressEvent, IOErrorEvent, SecurityErrorEvent, SampleDataEvent) and
// dispatches it on the Sound or SoundChannel.
#pragma once

#include "api/media/SoundEvents.h"

namespace player {

class DispatchingSoundEventSink : public SoundEventSink {
public:
    // Nothing is built when nobody listens, except for the two error
    // events, which are then reported as unhandled. Whatever a listener or
    // the construction throws is reported as uncaught with the target.
    void dispatchSoundEvent(qvmplus::ScriptObject* target, const SoundEvent& event) override;
    // The target's willTrigger.
    bool hasSoundListener(qvmplus::ScriptObject* target, const char* type) override;
};

} // namespace player
