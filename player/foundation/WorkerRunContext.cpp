#include "player/foundation/WorkerRunContext.h"

#include <atomic>

namespace player {

namespace {

std::atomic<WorkerFileServiceFactory> factory{nullptr};

} // namespace

void setWorkerFileServiceFactory(WorkerFileServiceFactory value) {
    factory.store(value, std::memory_order_release);
}

WorkerFileService* WorkerRunContext::fileService() {
    if (!fileService_)
        if (WorkerFileServiceFactory make = factory.load(std::memory_order_acquire)) fileService_ = make();
    return fileService_;
}

void WorkerRunContext::releaseFileService() {
    delete fileService_;
    fileService_ = nullptr;
}

} // namespace player
