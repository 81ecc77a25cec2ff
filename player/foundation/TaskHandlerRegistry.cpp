#include "player/foundation/TaskHandlerRegistry.h"

#include <mutex>

namespace player {

namespace {

// The singly linked list of handlers, searched from its head.
struct TaskHandlerNode {
    TaskHandlerNode* next;
    const NativeExtensionTaskHandler* handler;
};

std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}
TaskHandlerNode* registryHead = nullptr;

} // namespace

void registerTaskHandler(const NativeExtensionTaskHandler* handler) {
    if (!handler) return;
    std::lock_guard<std::mutex> hold(registryLock());
    TaskHandlerNode** tail = &registryHead;
    for (; *tail; tail = &(*tail)->next)
        if ((*tail)->handler == handler) return;
    *tail = new TaskHandlerNode{nullptr, handler};
}

void unregisterTaskHandler(const NativeExtensionTaskHandler* handler) {
    std::lock_guard<std::mutex> hold(registryLock());
    for (TaskHandlerNode** link = &registryHead; *link; link = &(*link)->next) {
        if ((*link)->handler != handler) continue;
        TaskHandlerNode* gone = *link;
        *link = gone->next;
        delete gone;
        return;
    }
}

const NativeExtensionTaskHandler* findTaskHandler(const char* launchPath) {
    if (!launchPath) return nullptr;
    std::lock_guard<std::mutex> hold(registryLock());
    for (TaskHandlerNode* node = registryHead; node; node = node->next)
        if (node->handler->match && node->handler->match(node->handler, launchPath)) return node->handler;
    return nullptr;
}

bool isTaskExecutable(const char* launchPath) {
    return findTaskHandler(launchPath) != nullptr;
}

namespace {
thread_local const std::atomic<bool>* currentStopToken = nullptr;
} // namespace

void setCurrentTaskStopToken(const std::atomic<bool>* token) {
    currentStopToken = token;
}

bool taskStopRequested() {
    return currentStopToken && currentStopToken->load(std::memory_order_acquire);
}

} // namespace player
