#include "shell/player/CTComponentFactory.h"

#include "player/core/PlayerDragManager.h"
#include "shell/player/CTClipboard.h"
#include "shell/player/CTDragManager.h"
#include "shell/player/CTPlayer.h"
#include "shell/player/CTWindow.h"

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

std::unique_ptr<player::WorkerDomainProvider> CTComponentFactory::createWorkerDomainProvider(void* owner) {
    (void)owner;
    return std::make_unique<player::UnsupportedWorkerDomainProvider>();
}

std::unique_ptr<player::WorkerProvider> CTComponentFactory::createWorkerProvider(void* owner) {
    (void)owner;
    return std::make_unique<player::UnsupportedWorkerProvider>();
}

std::unique_ptr<CTDragManager> CTComponentFactory::createDragManager(CTPlayer* player) {
    if (!player) return nullptr;
    return std::make_unique<CTDragManager>(player->platformPlayer());
}

namespace {

// The player's drag manager answered by the device's: objects cross as the
// script objects the device's manager was given.
class CTPlayerDragManager : public player::PlayerDragManager {
public:
    CTPlayerDragManager(CTPlayer* player, std::unique_ptr<CTDragManager> device)
        : PlayerDragManager(player), device_(std::move(device)) {}

    bool isSupported() const override { return device_->isSupported(); }
    std::string dropAction() const override {
        const char* action = device_->dropAction();
        return action ? action : kNoAction;
    }
    void setDropAction(const std::string& action) override { device_->setDropAction(action.c_str()); }
    void acceptDragDrop(qvmplus::ScriptObject* target) override { device_->acceptDragDrop(target); }
    bool isDragging() const override { return device_->isDragging(); }
    qvmplus::ScriptObject* dragInitiator() const override {
        return static_cast<qvmplus::ScriptObject*>(device_->dragInitiator());
    }

protected:
    void clearDragState() override { device_->clearState(); }

private:
    std::unique_ptr<CTDragManager> device_;
};

} // namespace

std::unique_ptr<player::PlayerDragManager> CTComponentFactory::createPlayerDragManager(CTPlayer* player) {
    std::unique_ptr<CTDragManager> device = createDragManager(player);
    if (!device) return nullptr;
    return std::make_unique<CTPlayerDragManager>(player, std::move(device));
}

CTDragManager::CTDragManager(CTPlayer* player)
    : HXgc::GCRoot(player->legacy().collector(), true), player_(player) {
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
