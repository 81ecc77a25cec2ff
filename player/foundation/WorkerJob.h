// A job of a player's job worker: run on the worker thread, completed on the
// main thread with the player, or aborted when the worker shuts down before
// or while running it. The worker links queued jobs through next.
#pragma once

#include <cstdint>

namespace player {

class ASyncPlayer;
class WorkerRunContext;

class WorkerJob {
public:
    WorkerJob* next = nullptr;
    // Its place in the worker's order, given when it is posted (0: never
    // posted); read and written under the worker's lock.
    uint64_t ticket = 0;

    virtual void destroy() { delete this; }
    virtual void run(WorkerRunContext& context) = 0;
    virtual void complete(ASyncPlayer* player) = 0;
    // From the main thread; a job being run learns it from here.
    virtual void abort() {}

protected:
    virtual ~WorkerJob() = default;
};

} // namespace player
