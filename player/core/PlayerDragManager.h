// The player's drag-and-drop manager as the script API sees it: whether
// dragging is supported, the drop action, the drag in progress and its
// initiator, and the start of a drag. A platform with drag and drop derives
// its manager from it and installs a factory on the player; without one the
// player has none. Objects cross as the script objects they are.
#pragma once

#include <memory>
#include <string>

#include "player/foundation/PlatformEClipboard.h"

namespace qvmplus {
class ScriptObject;
}

namespace player {

class CorePlayer;

class PlayerDragManager {
public:
    // The drop action meaning no action.
    static constexpr const char* kNoAction = "none";

    // player: the player it belongs to (null: none); the drag state starts
    // reset.
    explicit PlayerDragManager(CorePlayer* player) : player_(player) {}
    virtual ~PlayerDragManager() = default;
    PlayerDragManager(const PlayerDragManager&) = delete;
    PlayerDragManager& operator=(const PlayerDragManager&) = delete;

    CorePlayer* player() const { return player_; }
    // The script class object (its identity only), kept the first time;
    // later calls do nothing.
    void setManagerClass(const void* classObject) {
        if (!managerClass_) managerClass_ = classObject;
    }
    const void* managerClass() const { return managerClass_; }

    virtual bool isSupported() const { return false; }
    virtual std::string dropAction() const { return kNoAction; }
    virtual void setDropAction(const std::string& action) { (void)action; }
    virtual void acceptDragDrop(qvmplus::ScriptObject* target) { (void)target; }
    virtual bool isDragging() const { return false; }
    virtual qvmplus::ScriptObject* dragInitiator() const { return nullptr; }
    virtual void doDrag(qvmplus::ScriptObject* initiator, qvmplus::ScriptObject* clipboard,
                        qvmplus::ScriptObject* image, qvmplus::ScriptObject* offset,
                        qvmplus::ScriptObject* options) {
        (void)initiator;
        (void)clipboard;
        (void)image;
        (void)offset;
        (void)options;
    }

    // The clipboard a drag starting now carries (its flags only: the
    // clipboard may go before the drag ends).
    void carryClipboard(const std::shared_ptr<PlatformEClipboard::Flags>& flags) { carried_ = flags; }
    // The platform's drag ended: the clipboard it carried is no longer
    // alive, whatever was dropped.
    void dragEnded() {
        if (std::shared_ptr<PlatformEClipboard::Flags> flags = carried_.lock()) flags->alive = false;
        carried_.reset();
    }

    // Forgets the drag in progress and what was dropped, then, for a
    // manager of a player, empties the second table of the player's VM
    // core's table pair.
    void resetDragState();

protected:
    // The platform's own drag state.
    virtual void clearDragState() {}

private:
    CorePlayer* player_;
    const void* managerClass_ = nullptr;
    std::weak_ptr<PlatformEClipboard::Flags> carried_;
};

} // namespace player
