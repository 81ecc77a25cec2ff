// The input-method calls the legacy focus change makes on the player's view
// (the view's input-method client): the host answers them; tests record
// them. A player without a view has no host.
#pragma once

namespace player {

class LegacyInputMethodHost {
public:
    virtual ~LegacyInputMethodHost() = default;

    virtual bool isFullScreen() = 0;
    // In full screen, whether keyboard input is let through (the player's
    // first keyboard byte set and its second clear).
    virtual bool fullScreenKeyboardAllowed() = 0;
    virtual void setImeEnabled(bool on) = 0;
    virtual bool imeEnabled() = 0;
    // Ends the text composition in progress.
    virtual void endComposition() = 0;
    // Resets the input state when nothing has the focus.
    virtual void resetInputState() = 0;
    // A style-locked text field took the focus.
    virtual void lockedFieldFocused() = 0;
};

} // namespace player
