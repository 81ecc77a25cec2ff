// The framework's text controls: a one-line text field (TextField) and a
// many-line text view (TextView) over one base. Text and ranges are UTF-16
// code units. A control edits only while it is the first responder (one
// control in the process at a time); becoming it asks the delegate first,
// tells it, and brings the soft keyboard up; resigning tells the delegate
// and takes the keyboard down. Typing (insertText, deleteBackward,
// returnKey, as the keyboard or key lines give it) asks the delegate's
// should-change with the range and the replacement, makes the edit, then
// tells of the change: a text view through its delegate, a text field
// through its editing-changed target and the text-change notification.
// A control draws its background, border and text into a bitmap context
// (renderInContext); secure entry draws one bullet a character and never
// the text, and description() gives a secure control's text by length.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/uikit/Event.h"
#include "host/uikit/View.h"

namespace hostcg {
class BitmapContext;
}

namespace hostuikit {

class Font;
class TextInput;

// UTF-16 and UTF-8 (a bad sequence reads as U+FFFD).
std::string toUTF8(const std::u16string& text);
std::u16string fromUTF8(const std::string& text);

// A range of code units; location kNotFound for none.
struct TextRange {
    static constexpr int64_t kNotFound = 0x7FFFFFFF;
    int64_t location = 0;
    int64_t length = 0;
    bool operator==(const TextRange&) const = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

class TextInputDelegate {
public:
    virtual ~TextInputDelegate() = default;
    virtual bool shouldBeginEditing(TextInput&) { return true; }
    virtual void didBeginEditing(TextInput&) {}
    virtual void didEndEditing(TextInput&) {}
    virtual bool shouldChangeText(TextInput&, TextRange range, const std::u16string& replacement) {
        (void)range;
        (void)replacement;
        return true;
    }
    // A text view's text changed by typing.
    virtual void didChange(TextInput&) {}
    virtual void didChangeSelection(TextInput&) {}
    // A text field's return key; a text view types a line feed instead.
    virtual bool shouldReturn(TextInput&) { return true; }
    virtual bool shouldClear(TextInput&) { return true; }
    // A text view's content offset moved.
    virtual void didScroll(TextInput&) {}
};

// Draws a run of text in a font into a context: the baseline's left end at
// (x, y) in the context's pixels, the font scaled by `scale`, in an ARGB
// colour. The platform above installs the one that draws with its font
// engine; without one, text is not drawn.
using TextPainter = std::function<void(hostcg::BitmapContext& context, const Font& font, double scale,
                                       const std::u16string& text, double x, double y, uint32_t argb)>;

class TextInput : public View {
public:
    static constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
    // Keyboard types, return key types and capitalisation kept as given.
    enum Alignment { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };

    ~TextInput() override;

    virtual bool isMultiline() const = 0;

    // ---- Content
    const std::u16string& text() const { return text_; }
    std::string textUTF8() const;
    // Replaces the text (no delegate call); the caret goes to its end.
    void setText(std::u16string text);
    void setTextUTF8(const std::string& text);
    TextRange selectedRange() const { return selection_; }
    // Clamped to the text; told to the delegate when it changes.
    void setSelectedRange(TextRange range);
    void selectAll();
    // A trace of the control: its kind and its text, a secure control's by
    // its length only.
    std::string description() const;

    // ---- Traits
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool on) { secure_ = on; }
    const std::shared_ptr<Font>& font() const { return font_; }
    void setFont(std::shared_ptr<Font> font) { font_ = std::move(font); }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    void setTextAlignment(int a) { alignment_ = a; }
    int keyboardType() const { return keyboardType_; }
    void setKeyboardType(int t) { keyboardType_ = t; }
    void setReturnKeyType(int t) { returnKeyType_ = t; }
    void setAutocapitalizationType(int t) { autocapitalization_ = t; }
    // 0 default, 1 no, 2 yes.
    void setAutocorrectionType(int t) { autocorrection_ = t; }
    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }
    // The layer's border.
    void setBorderWidth(double w) { borderWidth_ = w; }
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color c) { borderColor_ = c; }
    void setDelegate(TextInputDelegate* delegate) { delegate_ = delegate; }
    TextInputDelegate* delegate() const { return delegate_; }

    // ---- First responder
    static TextInput* firstResponder();
    bool isFirstResponder() const { return firstResponder() == this; }
    // False when the delegate refuses or the control is hidden or not in a
    // window.
    bool becomeFirstResponder();
    bool resignFirstResponder();
    // Stops being the first responder with nothing told: no delegate call,
    // the keyboard down without notifications (a control that goes while
    // nothing may be called).
    void abandonFirstResponder();
    // Ends editing of the first responder when it is view or inside it.
    static bool endEditing(View& view, bool force);

    // ---- Typing (the first responder's keyboard)
    // False when the delegate refused the edit.
    bool insertText(const std::u16string& text);
    bool insertTextUTF8(const std::string& text);
    bool deleteBackward();
    void returnKey();
    // A key for the first responder: down, Backspace (8) deletes, Enter
    // (13) returns, a character is typed (unless typedSeparately: a window
    // types its characters as text input of their own); up does nothing.
    // False when no control is the first responder (the key is not taken).
    static bool typeKey(const KeyEvent& key, bool typedSeparately = false);

    // ---- Drawing
    // Draws into context through toContext (points to its pixels), the
    // control's bounds origin at its origin.
    void renderInContext(hostcg::BitmapContext& context, const AffineTransform& toContext) const;
    static void setTextPainter(TextPainter painter);
    static bool hasTextPainter();

protected:
    TextInput(Rect frame);
    // The inner rectangle the text is set in, in the control's bounds.
    virtual Rect textRect() const;
    virtual void textDidChange();
    // What a kind of control draws over its background and border (a
    // text field's clear button).
    virtual void drawAccessories(hostcg::BitmapContext& context, const AffineTransform& toContext) const {
        (void)context;
        (void)toContext;
    }
    bool replace(TextRange range, const std::u16string& replacement);

private:
    std::u16string text_;
    TextRange selection_;
    bool secure_ = false;
    std::shared_ptr<Font> font_;
    Color textColor_{0, 0, 0, 1};
    int alignment_ = kAlignLeft;
    int keyboardType_ = 0, returnKeyType_ = 0, autocapitalization_ = 0, autocorrection_ = 0;
    bool editable_ = true;
    double borderWidth_ = 0;
    Color borderColor_{0, 0, 0, 1};
    TextInputDelegate* delegate_ = nullptr;
};

class TextField : public TextInput {
public:
    // Clear button modes: 0 never, 1 while editing, 2 unless editing, 3 always.
    explicit TextField(Rect frame = {}) : TextInput(frame) {}
    bool isMultiline() const override { return false; }
    int clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(int mode) { clearButtonMode_ = mode; }
    // Where the clear button sits in bounds (19 points square at the right).
    virtual Rect clearButtonRectForBounds(Rect bounds) const;
    // Whether the clear button shows now: there is text, and the mode
    // shows it in the present editing state.
    bool showsClearButton() const;
    // The editing-changed action.
    void setEditingChangedTarget(std::function<void()> target) { editingChanged_ = std::move(target); }
    // A tap that lifts on the clear button while it shows empties the text
    // unless the delegate refuses (its should-clear), and tells of the
    // change as typing does.
    void touchesEnded(const Event& event) override;

protected:
    void textDidChange() override;
    void drawAccessories(hostcg::BitmapContext& context, const AffineTransform& toContext) const override;

private:
    int clearButtonMode_ = 0;
    std::function<void()> editingChanged_;
};

class TextView : public TextInput {
public:
    explicit TextView(Rect frame = {}) : TextInput(frame) {}
    bool isMultiline() const override { return true; }
    virtual EdgeInsets contentInset() const { return inset_; }
    void setContentInset(EdgeInsets inset) { inset_ = inset; }
    Point contentOffset() const { return offset_; }
    // Tells the delegate when the offset moves, as any scrolling does.
    void setContentOffset(Point offset);
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }

protected:
    Rect textRect() const override;
    void textDidChange() override;

private:
    EdgeInsets inset_{8, 0, 8, 0};
    Point offset_;
    bool scrollEnabled_ = true;
};

} // namespace hostuikit
