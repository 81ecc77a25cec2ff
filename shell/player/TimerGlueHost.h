// What the timer glue asks of the player it drives. The platform player
// answers it over the player core: the entry protocol, the core's frame
// tick, the stream service and the mixer's own timer service.
#pragma once

#include <cstdint>

#include "shell/support/HostView.h"

namespace ctshell {

class TimerGlueHost {
public:
    // Work run inside the player's entry; the entry calls run(context).
    struct Work {
        void (*run)(void* context);
        void* context;
    };

    virtual ~TimerGlueHost() = default;
    // Runs the work inside the player-entry protocol; false when it did not
    // run (a pending close was carried out instead, or the heap refused
    // entry, or an abort ended it).
    virtual bool enterPlayer(Work work) = 0;
    // The player's clock in milliseconds.
    virtual int32_t playerClockMillis() = 0;
    // One frame tick of the player core.
    virtual void doPlay() = 0;
    virtual HostView* hostView() = 0;
    virtual bool didLoadSent() const = 0;
    virtual void setDidLoadSent() = 0;
    // The host view hears once that the stage has its first frame.
    void sendDidLoadOnce();
    // Services the player's asynchronous URL streams.
    virtual void serviceStreams() = 0;
    // Whether the globals' sound mixer exists and its audio-queue output
    // failed to start, and the mixer's service from the tick in that case.
    virtual bool mixerNeedsTimerService() = 0;
    virtual void serviceMixerTimer() = 0;
};

inline void TimerGlueHost::sendDidLoadOnce() {
    if (didLoadSent()) return;
    if (HostView* view = hostView()) {
        setDidLoadSent();
        view->didLoad();
    }
}

} // namespace ctshell
