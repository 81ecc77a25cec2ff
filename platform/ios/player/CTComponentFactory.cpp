#include "platform/ios/player/CTComponentFactory.h"

#include "platform/ios/player/CTClipboard.h"
#include "platform/ios/player/CTDragManager.h"
#include "platform/ios/player/CTPlayer.h"
#include "platform/ios/player/CTWindow.h"

namespace ctshell {

void* CTComponentFactory::createWindow(CTPlayer* player, const void* options, int flag) {
    (void)flag;
    if (!player) return nullptr;
    CTWindow* window = CTWindow::create(player, nullptr, nullptr);
    if (options) window->copyOptions(*static_cast<const player::WindowInitOptions*>(options));
    return window;
}

player::Window* CTComponentFactory::createWindow(player::CorePlayer* player, player::View* view,
                                                 const player::WindowInitOptions* options) {
    auto* platformPlayer = dynamic_cast<CTPlayer*>(player);
    if (!platformPlayer || !view) return nullptr;
    return static_cast<CTWindow*>(createWindow(platformPlayer, options, 0));
}

void* CTComponentFactory::createDisplayState(void* value, void* owner) {
    (void)value;
    (void)owner;
    return nullptr;
}

void* CTComponentFactory::createDisplayState(void* owner) {
    (void)owner;
    return nullptr;
}

void* CTComponentFactory::createDatagramSocketSupport(void* owner) {
    (void)owner;
    return nullptr;
}

void* CTComponentFactory::createCamera(CTPlayer* player) {
    (void)player;
    return nullptr;
}

std::unique_ptr<CTDragManager> CTComponentFactory::createDragManager(CTPlayer* player) {
    if (!player) return nullptr;
    return std::make_unique<CTDragManager>(player->platformPlayer());
}

CTDragManager::CTDragManager(CTPlayer* player) : HXgc::GCRoot(player->collector(), true), player_(player) {
    clearState();
}

CTDragManager::~CTDragManager() {
    clearState();
    managerClass_ = nullptr;
}

bool CTDragManager::gcTrace(HXgc::GC* gc, size_t cursor) {
    (void)gc;
    (void)cursor;
    return false;
}

void CTDragManager::clearState() {
    for (void*& reference : dragReferences_) reference = nullptr;
    for (void*& reference : dropReferences_) reference = nullptr;
    for (int& word : dropWords_) word = 0;
    list_.clear();
    dragging_ = false;
}

player::PlatformEClipboard* CTComponentFactory::createClipboard(void* owner, uint8_t kind) {
    return CTClipboard::create(owner, kind);
}

} // namespace ctshell
