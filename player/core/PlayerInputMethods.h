// The player's answer to the input-method calls of the legacy focus change:
// each goes to the stage's view and through it to the view's client
// (CoreInputMethods.cpp). Without a view the calls do nothing and the input
// method reads as enabled.
#pragma once

#include "player/core/PlayerPart.h"
#include "player/legacy/LegacyInputMethodHost.h"

namespace player {

class View;

class PlayerInputMethods final : public PlayerPart, public LegacyInputMethodHost {
public:
    using PlayerPart::PlayerPart;

    bool isFullScreen() override;
    bool fullScreenKeyboardAllowed() override;
    void setImeEnabled(bool on) override;
    bool imeEnabled() override;
    // The composition in progress goes to the field it was typed for.
    void endComposition() override;
    // The composition in progress has no field left to go to: dropped.
    void resetInputState() override;
    // No client of this system takes a notice of it.
    void lockedFieldFocused() override {}

private:
    View* view() const;
};

} // namespace player
