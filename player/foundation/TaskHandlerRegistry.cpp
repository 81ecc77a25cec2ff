#include "player/foundation/TaskHandlerRegistry.h"

#include <mutex>

#include "player/foundation/CTFileManager.h"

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

bool isRegisteredExecutablePath(CTFileManager* files, const std::string& path) {
    if (path.empty()) return false;
    VantelFileString text = VantelFileString::fromUtf8(path.c_str());
    if (files && canonicalizePathFully(files, &text) && text.utf8()) return isTaskExecutable(text.utf8());
    return isTaskExecutable(path.c_str());
}

namespace {
thread_local const std::atomic<bool>* currentStopToken = nullptr;
thread_local const std::atomic<bool>* currentForceToken = nullptr;
} // namespace

void setCurrentTaskStopToken(const std::atomic<bool>* token, const std::atomic<bool>* force) {
    currentStopToken = token;
    currentForceToken = token ? force : nullptr;
}

const std::atomic<bool>* currentTaskStopToken() {
    return currentStopToken;
}

const std::atomic<bool>* currentTaskForceToken() {
    return currentForceToken;
}

bool taskForceStopRequested() {
    return currentForceToken && currentForceToken->load(std::memory_order_acquire);
}

bool taskStopRequested() {
    return currentStopToken && currentStopToken->load(std::memory_order_acquire);
}

} // namespace player
