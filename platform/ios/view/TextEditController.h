// Edits the content's text fields with the soft keyboard over the stage
// view. This system has no soft keyboard yet: the controller reports none,
// never shows one and lets focus changes pass.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"

namespace ctshell {

class CTStageView;

class TextEditController {
public:
    explicit TextEditController(CTStageView* stageView) : stageView_(stageView) {}

    CTStageView* stageView() const { return stageView_; }
    void onFocusEditText(bool focused) { (void)focused; }
    void onEditTextGlobalBoundsChanged(const void* field, const player::SRECT& bounds) {
        (void)field;
        (void)bounds;
    }
    bool editTextNeedsNewGlobalBounds(const void* field) const {
        (void)field;
        return false;
    }
    void onEditTextSelectionChanged(bool flag) { (void)flag; }
    bool isKeyboardActive() const { return false; }
    // True when the keyboard was shown (or hidden) as asked: never.
    bool showSoftKeyboard(bool show) {
        (void)show;
        return false;
    }

private:
    CTStageView* stageView_;
};

} // namespace ctshell
