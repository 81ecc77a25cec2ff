// The input-method calls of the legacy focus change, on the stage's view
// (PlayerInputMethods).
#include "player/core/CorePlayer.h"
#include "player/core/PlayerInputMethods.h"
#include "player/core/View.h"

namespace player {

View* PlayerInputMethods::view() const {
    return PlayerViews::viewOf(player_.stageDisplayList());
}

bool PlayerInputMethods::isFullScreen() {
    View* v = view();
    return v && v->isFullScreen();
}

bool PlayerInputMethods::fullScreenKeyboardAllowed() {
    // Keys reach content in full screen only in the interactive form.
    View* v = view();
    return v && v->isFullScreenInteractive();
}

void PlayerInputMethods::setImeEnabled(bool on) {
    if (View* v = view()) v->setImeEnabled(on);
}

bool PlayerInputMethods::imeEnabled() {
    View* v = view();
    return !v || v->getImeEnabled();
}

void PlayerInputMethods::endComposition() {
    // Committed: the text typed so far is kept.
    if (View* v = view()) v->endComposition(true);
}

void PlayerInputMethods::resetInputState() {
    if (View* v = view()) v->setCompositionText(nullptr, 0);
}

} // namespace player
