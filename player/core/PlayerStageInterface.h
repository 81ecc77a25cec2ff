// The stage's interface state: the platform's drag manager and the factory
// that makes it, the paste event a key command produced, the stage area
// legacy content shows in full screen and the platform's refusal of full
// screen, the legacy context-menu switch and the mouse cursor's kind (the
// drag manager's body in PlayerStageInterface.cpp).
#pragma once

#include <cstdint>
#include <memory>

#include "player/core/PlayerDragManager.h"
#include "player/core/PlayerPart.h"
#include "player/geometry/SRECT.h"

namespace player {

class PlayerStageInterface final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // The platform's drag manager: made through the installed factory on
    // the first request (its drag state reset) and kept until shutdown;
    // none while the player closes or after it stopped on a content error,
    // and none without a factory.
    using DragManagerFactory = std::unique_ptr<PlayerDragManager> (*)(CorePlayer* player);
    void setDragManagerFactory(DragManagerFactory factory) { dragManagerFactory_ = factory; }
    PlayerDragManager* dragManager();
    // The player's shutdown: the drag manager's state is reset and it goes.
    void dropDragManager();
    // Set while a paste event that a key command produced is dispatched:
    // the general clipboard may then be read.
    bool pasteEventInProgress() const { return pasteEvent_ != 0; }
    void setPasteEventInProgress(bool on) { pasteEvent_ = on ? 1 : 0; }
    // The stage area legacy content asks to show in full screen; empty
    // (xmin kRectEmpty) for the whole stage.
    const SRECT& fullScreenSourceRect() const { return fullScreenSourceRect_; }
    void setFullScreenSourceRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
        fullScreenSourceRect_ = SRECT{xmin, xmax, ymin, ymax};
    }
    // The stage's context-menu switch as legacy content sets it.
    bool legacyShowMenu() const { return legacyShowMenu_ != 0; }
    void setLegacyShowMenu(bool on) { legacyShowMenu_ = on ? 1 : 0; }
    // Set by the platform where the stage may not change its display state
    // at all: every displayState set is refused, "normal" included.
    bool isFullScreenForbidden() const { return fullScreenForbidden_ != 0; }
    void setFullScreenForbidden(bool forbidden) { fullScreenForbidden_ = forbidden ? 1 : 0; }
    // The mouse cursor's current kind (0 auto, 1 arrow, 2 button, 3 hand,
    // 4 ibeam), which the platform player's views show; the device shows no
    // cursor, so the script's choice is only kept (Mouse.cursor reads it
    // back).
    int32_t cursorKind() const { return cursorKind_; }
    void setCursorKind(int32_t kind) { cursorKind_ = kind; }

private:
    uint8_t pasteEvent_ = 0;
    uint8_t fullScreenForbidden_ = 0;
    uint8_t legacyShowMenu_ = 1;
    DragManagerFactory dragManagerFactory_ = nullptr;
    std::unique_ptr<PlayerDragManager> dragManager_;
    SRECT fullScreenSourceRect_;
    int32_t cursorKind_ = 0;
};

// The stage interface of player, for code that needs nothing else of it.
PlayerStageInterface& stageInterfaceOf(CorePlayer& player);

} // namespace player
