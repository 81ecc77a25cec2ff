// Edits the content's text fields with the soft keyboard: while a field
// has the keyboard, a native text control (a text field for one line, a
// text view for many) lies over its text area, takes its text, font,
// colour, alignment, password mode and selection, and hands every edit
// back to the field as typed input: only the range that changed is
// replaced, so the field's formats and the characters the script set stay.
// The controller follows the keyboard's notifications, reports them to
// the player as soft-keyboard events and pans the stage so that the field
// stays above the keyboard.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/foundation/NotificationCenter.h"
#include "host/uikit/TextInput.h"
#include "player/geometry/SRECT.h"

namespace player {
class RichEdit;
class SObject;
class View;
namespace richtext {
class RichEdit;
}
} // namespace player

namespace ctshell {

class CTStageView;

class TextEditController final : public hostuikit::TextInputDelegate {
public:
    // ---- The editor's placement, in points of the stage view
    // Every user of the full-screen factor takes its whole part.
    static int32_t wholeFactor(double factor) { return factor < 1 ? 1 : int32_t(factor); }
    // The field's stage rectangle (SRECT from node bounds, stage
    // coordinates) as the native editor's rectangle: multiplied by the
    // whole full-screen factor in full screen, else divided by the screen
    // scale and truncated; below API level 8 taken as points, from 8 as
    // twips through the stage scale factor (sx, sy).
    static hostcg::Rect fieldRect(const player::SRECT& stage, int32_t apiLevel, double sx, double sy,
                                  bool fullScreen, double factor, double screenScale);
    // The horizontal offset of centred (1) and right (2) text.
    static double alignmentOffset(int alignment, double screenScale);
    struct EditorFrame {
        hostcg::Rect frame;
        double leftMargin = 0, topMargin = 0; // many lines: the text's inset
        int clearButtonMode = 0;              // one line: 3 always, 0 never
    };
    // rect: fieldRect's; gutter: the field's (2, 2) through its parents'
    // scales; margin: its left margin in stage points.
    static EditorFrame editorFrame(const hostcg::Rect& rect, bool multiline, double screenScale,
                                   hostcg::Point gutter, double margin, int alignment);
    // The first line a text view shows at content offset y (lines of
    // lineHeight, taken whole), to the nearest line, halves away from 0.
    static int32_t firstVisibleLine(double offsetY, double lineHeight);

    TextEditController(CTStageView* stageView, player::View* view);
    ~TextEditController() override;
    TextEditController(const TextEditController&) = delete;
    TextEditController& operator=(const TextEditController&) = delete;

    CTStageView* stageView() const { return stageView_; }

    // ---- What the view client forwards
    // Opens (true) or closes the native editing session of the focused
    // field; true unless full screen takes no input.
    bool showSoftKeyboard(bool show);
    bool isKeyboardActive() const { return keyboardActive_; }
    // The native editors' editable state: it follows the type of the field
    // edited (taken when a session opens, told when script changes it);
    // an editor that is not editable takes no keys.
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    // y (stage-view points) at or below the keyboard's top while it is up.
    bool isTouchPointInsideSoftKeyboardViewArea(hostcg::Point point) const;
    void onFocusEditText(bool focused) { (void)focused; }
    void onEditTextGlobalBoundsChanged(const void* field, const player::SRECT& bounds);
    bool editTextNeedsNewGlobalBounds(const void* field) const;
    void onEditTextSelectionChanged(bool flag);
    void scrollEditTextIntoView();

    // The native editors, made on first use.
    hostuikit::TextField& textInputField();
    hostuikit::TextView& textInputView();
    // The field being edited (null when none).
    player::richtext::RichEdit* focusedRichEdit() const;
    // The whole native text applied to the field: the changed range as
    // typed input; false while the application resigns active.
    bool setTextAndDispatchEvents(const std::u16string& text);

    // ---- The native editors' delegate
    bool shouldChangeText(hostuikit::TextInput&, hostuikit::TextRange range,
                          const std::u16string& replacement) override;
    void didChange(hostuikit::TextInput& control) override;
    void didChangeSelection(hostuikit::TextInput& control) override;
    void didBeginEditing(hostuikit::TextInput& control) override;
    void didEndEditing(hostuikit::TextInput& control) override;
    bool shouldReturn(hostuikit::TextInput& control) override;
    // The text view stays at its left margin: it never scrolls sideways.
    void didScroll(hostuikit::TextInput& control) override;

    // The compatibility switches read here, counted from the record's
    // first bit: a one-line field that gets the keyboard while all its
    // text is selected shows it all selected; the keyboard's going is
    // reported (and the stage panned back) also when no field is edited.
    static constexpr uint32_t kSelectAllSwitch = 51;
    static constexpr uint32_t kReportEveryHideSwitch = 60;

    // ---- The keyboard
    void keyboardDidShow(const hostfoundation::Notification& note);
    void keyboardWillHide();
    void keyboardDidHide();

    // Whether the application resigns active now (no edit is taken then).
    using ResignationQuery = bool (*)();
    static void setResignationQuery(ResignationQuery query) { resignation_ = query; }

private:
    player::SObject* focusedEditNode() const;
    hostuikit::TextInput* activeEditor();
    void placeEditor(const hostcg::Rect& rect);
    void startEditingSession(bool multiline);
    void endEditingSession(bool multiline);
    bool isEnvironmentPreventingChange() const { return resignation_ && resignation_(); }

    static ResignationQuery resignation_;

    CTStageView* stageView_;
    player::View* view_;
    std::shared_ptr<hostuikit::TextField> field_;
    std::shared_ptr<hostuikit::TextView> textView_;
    bool keyboardActive_ = false;
    bool editable_ = true;
    // The keyboard up is the one an editor of this controller brought.
    bool keyboardForEditor_ = false;
    bool controllerShouldPan_ = false;
    bool suppressSelectionChange_ = false;
    double textViewLeftMargin_ = 0, textViewTopMargin_ = 0;
    bool panningEnabled_ = true;
    bool hidingPanningEnabled_ = true;
    double keyboardHeight_ = 0, keyboardWidth_ = 0;
    int32_t editFieldMaxChars_ = 0;
    hostcg::Rect editFieldBounds_;
    hostuikit::TextRange selectionRange_;
    // The node of the field being edited, checked against the player's
    // focus on every use (a field that lost the focus is not edited).
    player::SObject* focusedNode_ = nullptr;
    bool editSessionEnded_ = true;
    bool sessionLive_ = false;
    bool keyboardHideOnOrientationChange_ = false;
    int32_t triggerType_ = 0;
};

} // namespace ctshell
