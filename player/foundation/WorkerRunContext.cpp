#include "player/foundation/WorkerRunContext.h"

#include "player/foundation/CTFileManager.h"

namespace player {

WorkerRunContext::WorkerRunContext() = default;

WorkerRunContext::~WorkerRunContext() = default;

CTFileManager* WorkerRunContext::fileManager() {
    if (!fileManager_) {
        fileManager_ = std::make_unique<CTFileManager>(CTFileManager::kSandbox);
        fileManager_->configure(CTFileManager::kConfigureWord);
    }
    return fileManager_.get();
}

void WorkerRunContext::releaseFileManager() {
    fileManager_.reset();
}

} // namespace player
