#include "player/core/ShaderJobService.h"

namespace player {

void ShaderJobService::start(std::unique_ptr<CollectedShaderJob> job) {
    if (shutDown_ || !job) return;
    CollectedShaderJob* work = job.get();
    queue_.push_back(std::move(job));
    manager.submit(work);
}

void ShaderJobService::collect(bool announce) {
    while (!queue_.empty() && queue_.front()->isDone()) {
        std::unique_ptr<CollectedShaderJob> job = std::move(queue_.front());
        queue_.pop_front();
        job->complete(announce);
    }
}

void ShaderJobService::finishAll() {
    for (const auto& job : queue_) job->waitDone(ShaderJobManager::kStopLimitMs);
    collect(false);
}

void ShaderJobService::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    // A worker deep in a long band stops at its next row, so that the join
    // below ends soon.
    for (const auto& job : queue_) job->cancelRows();
    manager.shutdown();
    queue_.clear();
}

} // namespace player
