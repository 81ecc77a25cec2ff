// The controller of a device stage text's control: it makes the text field
// (one line) or text view (many lines) on first use, places it over the
// stage view, is its delegate (editing begins only when allowed, edits
// pass maxChars and the restrict map, the return key reports Enter), and
// follows the soft keyboard's notifications, panning the stage so that the
// control stays above the keyboard.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/foundation/NotificationCenter.h"
#include "host/uikit/TextInput.h"

namespace hostcg {
class BitmapContext;
}

namespace qvmplus {

class CTStageText;
class RestrictMap;

// The one-line control of a stage text: its clear button sits a line's
// height from the top, centred on the first line of text whatever the
// field's height.
class CTUITextField final : public hostuikit::TextField {
public:
    hostuikit::Rect clearButtonRectForBounds(hostuikit::Rect bounds) const override;
};

class CTStageTextCntlr final : public hostuikit::TextInputDelegate {
public:
    CTStageTextCntlr(CTStageText* stageText, bool multiline);
    ~CTStageTextCntlr() override;
    CTStageTextCntlr(const CTStageTextCntlr&) = delete;
    CTStageTextCntlr& operator=(const CTStageTextCntlr&) = delete;

    // The control, made on first use.
    hostuikit::TextInput& textView();
    // The view the control is shown in when it is a stage view, else null.
    hostuikit::View* stageView() const;
    // Shows the control in view; null takes it away.
    void setStage(hostuikit::View* view);
    void beginEditing();
    void endEditing();
    void setDisableInteraction(bool on);
    bool editable();
    void setEditable(bool on);
    void setBorder(bool on);
    void setBorderColor(hostuikit::Color color);
    std::u16string text();
    void setText(std::u16string text);
    void setKeyboardType(int type) { textView().setKeyboardType(type); }
    void setReturnKeyType(int type) { textView().setReturnKeyType(type); }
    void setTextAlignment(int alignment) { textView().setTextAlignment(alignment); }
    void setAutocapitalizationType(int type) { textView().setAutocapitalizationType(type); }
    void setAutoCorrect(bool on) { textView().setAutocorrectionType(on ? 2 : 1); }
    bool displayAsPassword() { return textView().isSecureTextEntry(); }
    void setDisplayAsPassword(bool on) { textView().setSecureTextEntry(on); }
    void setTextColor(hostuikit::Color color) { textView().setTextColor(color); }
    void setBackgroundColor(hostuikit::Color color) { textView().setBackgroundColor(color); }
    void setFont(std::shared_ptr<hostuikit::Font> font) { textView().setFont(std::move(font)); }
    void setVisible(bool on) { textView().setHidden(!on); }
    // rect in the stage view's points.
    void updateViewPort(const hostcg::Rect& rect);
    int32_t selectionStartIndex();
    int32_t selectionEndIndex();
    void setSelectionFrom(int32_t from, int32_t to);
    void renderInContext(hostcg::BitmapContext& context, const hostcg::AffineTransform& toContext);
    bool willDispatchSoftKeyboardDeactivateEvent() const { return dispatchSoftKeyboardDeactivateEvent_; }
    void setRestrictMap(std::unique_ptr<RestrictMap> map);

    // ---- The control's delegate
    bool shouldBeginEditing(hostuikit::TextInput&) override;
    void didBeginEditing(hostuikit::TextInput&) override;
    void didEndEditing(hostuikit::TextInput&) override;
    bool shouldChangeText(hostuikit::TextInput&, hostuikit::TextRange range,
                          const std::u16string& replacement) override;
    void didChange(hostuikit::TextInput&) override;
    bool shouldReturn(hostuikit::TextInput&) override;
    bool shouldClear(hostuikit::TextInput&) override { return true; }

    // ---- The keyboard's notifications
    void keyboardDidShow(const hostfoundation::Notification& note);
    void keyboardWillHide(const hostfoundation::Notification& note);
    void keyboardDidHide(const hostfoundation::Notification& note);
    void panStageForVisibility(const hostcg::Rect& keyboard);
    void appWillResignActive();

private:
    void teardown();

    CTStageText* stageText_;
    std::shared_ptr<hostuikit::TextInput> textView_;
    bool multiline_;
    bool editable_ = true;
    bool border_ = false;
    hostuikit::Color borderColor_{0.5, 0.5, 0.5, 1};
    bool softKeyboardPanningEnabled_;
    bool softKeyboardOrientationChanging_ = false;
    int softKeyboardDeactivateTriggerType_ = 0;
    bool dispatchSoftKeyboardDeactivateEvent_ = true;
    bool disableInteraction_ = false;
    std::unique_ptr<RestrictMap> restrictMap_;
    hostfoundation::NotificationCenter::ObserverId textObserver_ = 0;
};

} // namespace qvmplus
