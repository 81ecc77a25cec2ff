// The player's shader-job workers as one of its managers: made on first
// request, their threads in the player's thread list (suspended and resumed
// with it), shut down and joined with the player's other managers. It also
// keeps the started jobs in start order, completing each on the frame tick
// once every worker has done its rows, and the runtime that makes the
// shaders' programs.
#pragma once

#include <atomic>
#include <deque>
#include <memory>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerService.h"
#include "player/foundation/ShaderJobManager.h"
#include "player/render/soft/shader/ShaderProgram.h"

namespace player {

// A started job as the service keeps it: the workers' rows, then its
// completion on the main thread.
class CollectedShaderJob : public ShaderJobWork {
public:
    using ShaderJobWork::ShaderJobWork;
    // Writes the result to the target; with announce, sends its event.
    virtual void complete(bool announce) = 0;
    // Stops the job at its next row; its completion writes nothing.
    void cancelRows() { cancelled.store(1, std::memory_order_relaxed); }

    std::atomic<uint8_t> cancelled{0};
    std::atomic<int32_t> rowsDone{0};
};

class ShaderJobService : public PlayerService {
public:
    // processors: the workers to use (0: as many as the machine has, at most
    // 16).
    explicit ShaderJobService(ThreadList* threads, int32_t processors = 0) : manager(threads, processors) {}
    ~ShaderJobService() override { shutdown(); }

    // Queues job behind the others and starts the workers.
    void start(std::unique_ptr<CollectedShaderJob> job);
    // The frame tick's collection: completes, with their events, the jobs
    // at the head of the queue whose workers are all done.
    void tick() override { collect(true); }
    void collect(bool announce);
    // Waits for every queued job and completes them all without events.
    void finishAll();
    // Stops the queued jobs at their next row, joins the workers and drops
    // the jobs.
    void shutdown() override;
    int32_t queuedJobs() const { return int32_t(queue_.size()); }

    ShaderRuntime* runtime() const { return runtime_; }
    // Tests give the player a runtime that makes programs (not owned; null:
    // the player's own, which makes none).
    void setRuntime(ShaderRuntime* runtime) { runtime_ = runtime ? runtime : &playerRuntime_; }

    ShaderJobManager manager;

private:
    std::deque<std::unique_ptr<CollectedShaderJob>> queue_;
    ShaderRuntime playerRuntime_;
    ShaderRuntime* runtime_ = &playerRuntime_;
    bool shutDown_ = false;
};

// The player's shader service, made on first request.
inline ShaderJobService* shaderJobServiceOf(CorePlayer* player) {
    PlayerServices& services = player->services();
    auto* service = static_cast<ShaderJobService*>(services.get(PlayerServiceSlot::shaderJobs));
    if (!service) {
        auto made = std::make_unique<ShaderJobService>(&player->scriptClock().threadList());
        service = made.get();
        services.set(PlayerServiceSlot::shaderJobs, std::move(made));
    }
    return service;
}

// The player's shader-job manager, made on first request.
inline ShaderJobManager* shaderJobManagerOf(CorePlayer* player) {
    return &shaderJobServiceOf(player)->manager;
}

} // namespace player
