#include "shell/view/TextEditController.h"

#include <algorithm>
#include <cmath>

#include "host/uikit/Font.h"
#include "host/uikit/SoftKeyboard.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerCompatibilityFlags.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/View.h"
#include "player/core/input/PlayerInput.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/text/device/DeviceFontSet.h"
#include "player/text/device/PlatformEDevice.h"
#include "player/text/richedit/RichEdit.h"
#include "shell/player/CTRuntime.h"
#include "shell/support/CTAppDescriptor.h"
#include "shell/support/CTUtilities.h"
#include "shell/view/CTStageView.h"
#include "shell/view/CTStageViewController.h"
#include "shell/view/CTStandaloneView.h"

namespace ctshell {

using player::richtext::RichEdit;

TextEditController::ResignationQuery TextEditController::resignation_ = nullptr;

namespace {

double scaleOfMatrix(double a, double b) {
    return std::sqrt(a * a + b * b);
}

// A node's own scale on each axis.
hostcg::Point nodeScale(const player::SObject* node) {
    const player::MATRIX& m = node->matrix;
    if (m.floatForm()) return {scaleOfMatrix(m._fp.a, m._fp.b), scaleOfMatrix(m._fp.c, m._fp.d)};
    return {scaleOfMatrix(m._fixed.a / 65536.0, m._fixed.b / 65536.0),
            scaleOfMatrix(m._fixed.c / 65536.0, m._fixed.d / 65536.0)};
}

hostuikit::Color colorOf(uint32_t argb) {
    return {double((argb >> 16) & 0xFF) / 255, double((argb >> 8) & 0xFF) / 255, double(argb & 0xFF) / 255,
            double(argb >> 24) / 255};
}

int alignmentOf(const RichEdit& field) {
    // Centre and right; left and justified text stay left.
    switch (field.defaultParaFormat.align) {
    case 2:
        return hostuikit::TextInput::kAlignCenter;
    case 1:
        return hostuikit::TextInput::kAlignRight;
    default:
        return hostuikit::TextInput::kAlignLeft;
    }
}

// A switch of the compatibility record current in a VM core (the running
// script's, else the core's default record); none without a core.
bool switchOn(qvmplus::QvmCore* core, uint32_t bit) {
    auto* flags =
        core ? dynamic_cast<player::PlayerCompatibilityFlags*>(core->currentCompatibilityFlags()) : nullptr;
    return flags && flags->isRecordBitSet(bit);
}

// The whole non-empty text is selected.
bool selectsAll(const RichEdit& field, int64_t length) {
    return length > 0 && std::min(field.selectionBegin, field.selectionEnd) == 0 &&
           std::abs(field.selectionEnd - field.selectionBegin) >= length;
}

} // namespace

// ---- Placement

hostcg::Rect TextEditController::fieldRect(const player::SRECT& stage, int32_t apiLevel, double sx, double sy,
                                           bool fullScreen, double factor, double screenScale) {
    int32_t edges[4] = {stage.xmin, stage.xmax, stage.ymin, stage.ymax};
    for (int32_t& e : edges)
        e = fullScreen ? e * wholeFactor(factor)
                       : int32_t(float(e) / float(screenScale > 0 ? screenScale : 1));
    const int32_t xmin = edges[0], xmax = edges[1], ymin = edges[2], ymax = edges[3];
    if (apiLevel < 8) return {{double(xmin), double(ymin)}, {double(xmax - xmin), double(ymax - ymin)}};
    const double x = sx * xmin / 20, y = sy * ymin / 20;
    return {{x, y}, {sx * xmax / 20 - x, sy * ymax / 20 - y}};
}

double TextEditController::alignmentOffset(int alignment, double s) {
    if (alignment == hostuikit::TextInput::kAlignCenter) return s <= 1 ? 4.0 : -3.0;
    if (alignment == hostuikit::TextInput::kAlignRight) return s <= 1 ? 8.0 : -4.5;
    return 0;
}

TextEditController::EditorFrame TextEditController::editorFrame(const hostcg::Rect& rect, bool multiline,
                                                                double s, hostcg::Point gutter, double margin,
                                                                int alignment) {
    EditorFrame out;
    if (multiline) {
        out.frame = rect;
        out.leftMargin = (2 - gutter.x) / s + alignmentOffset(alignment, s) + (s <= 1 ? 6 : 7) - margin / s;
        out.topMargin = (2 - gutter.y) / s + (s <= 1 ? 7 : 8);
        return out;
    }
    const double h = (2 - gutter.x) / s + (s <= 1 ? -2 : -1) - margin / s;
    const double v = s <= 1 ? (2 - gutter.y) / s - 1 : (2 - gutter.y) / s + 0.2;
    out.frame = {{rect.origin.x - h, rect.origin.y - v}, {rect.size.width + h, rect.size.height + v}};
    out.clearButtonMode = out.frame.size.width < 80 ? 0 : 3;
    return out;
}

int32_t TextEditController::firstVisibleLine(double offsetY, double lineHeight) {
    const int32_t line = int32_t(lineHeight);
    if (line < 1) return 0;
    return int32_t(std::round((offsetY - 7) / line));
}

// ---- Life

TextEditController::TextEditController(CTStageView* stageView, player::View* view)
    : stageView_(stageView), view_(view) {
    hostfoundation::NotificationCenter& center = hostfoundation::NotificationCenter::defaultCenter();
    center.addObserver(
        hostuikit::SoftKeyboard::kDidShowNotification, nullptr,
        [this](const hostfoundation::Notification& n) { keyboardDidShow(n); }, this);
    center.addObserver(
        hostuikit::SoftKeyboard::kWillHideNotification, nullptr,
        [this](const hostfoundation::Notification&) { keyboardWillHide(); }, this);
    center.addObserver(
        hostuikit::SoftKeyboard::kDidHideNotification, nullptr,
        [this](const hostfoundation::Notification&) { keyboardDidHide(); }, this);
    panningEnabled_ = CTAppDescriptor::activeDescriptor().softKeyboardBehavior() != "none";
}

TextEditController::~TextEditController() {
    hostfoundation::NotificationCenter::defaultCenter().removeObservers(this);
    // Nothing may be called from here: the editors go without notices.
    for (hostuikit::TextInput* editor : {static_cast<hostuikit::TextInput*>(field_.get()),
                                         static_cast<hostuikit::TextInput*>(textView_.get())}) {
        if (!editor) continue;
        editor->abandonFirstResponder();
        editor->setDelegate(nullptr);
        editor->removeFromSuperview();
    }
}

void TextEditController::setEditable(bool editable) {
    editable_ = editable;
    if (field_) field_->setEditable(editable);
    if (textView_) textView_->setEditable(editable);
}

hostuikit::TextField& TextEditController::textInputField() {
    if (!field_) {
        field_ = std::make_shared<hostuikit::TextField>();
        field_->setHidden(true);
        field_->setDelegate(this);
        field_->setTextColor({0, 0, 0, 1});
        field_->setBackgroundColor({0, 0, 0, 0});
        field_->setFont(hostuikit::Font::systemFontOfSize(17));
        field_->setClearButtonMode(3);
        field_->setReturnKeyType(9);
        field_->setEditable(editable_);
        field_->setEditingChangedTarget([this] {
            if (field_) setTextAndDispatchEvents(field_->text());
        });
        if (stageView_) stageView_->addSubview(field_);
    }
    return *field_;
}

hostuikit::TextView& TextEditController::textInputView() {
    if (!textView_) {
        textView_ = std::make_shared<hostuikit::TextView>();
        textView_->setHidden(true);
        textView_->setDelegate(this);
        textView_->setTextColor({0, 0, 0, 1});
        textView_->setBackgroundColor({0, 0, 0, 0});
        textView_->setFont(hostuikit::Font::systemFontOfSize(17));
        textView_->setAutocorrectionType(2);
        textView_->setScrollEnabled(false);
        textView_->setEditable(editable_);
        if (stageView_) stageView_->addSubview(textView_);
    }
    return *textView_;
}

player::SObject* TextEditController::focusedEditNode() const {
    player::CorePlayer* player = view_ ? view_->player() : nullptr;
    player::SObject* node = player ? player->displayHost().focusedTextField() : nullptr;
    return node && node->richEdit() ? node : nullptr;
}

RichEdit* TextEditController::focusedRichEdit() const {
    // The field edited is the one that still holds the focus.
    if (!focusedNode_ || focusedEditNode() != focusedNode_) return nullptr;
    return dynamic_cast<RichEdit*>(focusedNode_->richEdit());
}

hostuikit::TextInput* TextEditController::activeEditor() {
    if (field_ && !field_->isHidden()) return field_.get();
    if (textView_ && !textView_->isHidden()) return textView_.get();
    return nullptr;
}

bool TextEditController::isTouchPointInsideSoftKeyboardViewArea(hostcg::Point point) const {
    if (!keyboardActive_ || !stageView_) return false;
    return point.y >= stageView_->bounds().size.height - keyboardHeight_;
}

bool TextEditController::editTextNeedsNewGlobalBounds(const void* field) const {
    return field && sessionLive_ && focusedRichEdit() && static_cast<const void*>(focusedRichEdit()) == field;
}

// ---- Sessions

bool TextEditController::showSoftKeyboard(bool show) {
    if (!view_ || !view_->player()) return false;
    if (view_->isFullScreen() && !view_->isFullScreenInteractive()) return false;
    player::SObject* node = focusedEditNode();
    if (show == keyboardActive_ && node && node == focusedNode_ && sessionLive_) return true;
    if (hostuikit::TextInput* editor = activeEditor()) {
        editSessionEnded_ = true;
        editor->resignFirstResponder();
    }
    focusedNode_ = node;
    sessionLive_ = false;
    RichEdit* field = focusedRichEdit();
    // The requests come from inside the player: "softKeyboardActivating"
    // is dispatched in its entry.
    if (!show || !field || view_->softKeyboardEntered(2, 0, 0, 0, 0, false)) {
        focusedNode_ = nullptr;
        return true;
    }
    hidingPanningEnabled_ = false;
    suppressSelectionChange_ = false;
    keyboardHideOnOrientationChange_ = false;
    triggerType_ = 0;
    sessionLive_ = true;
    if (void* object = node->getScriptObject()) view_->setSoftKeyboardObject(object);

    const std::u16string text = field->getWideText(0, field->textLength, u'\n');
    const bool password = (field->flags & RichEdit::kPassword) != 0;
    editFieldMaxChars_ = field->maxChars;
    // A field placed in this frame has not been drawn yet: its device
    // matrix is made current first, so that the editor's font has the size
    // the field's text shows at.
    field->updateDeviceMatrix();
    RichEdit::LineMetricsAnswer metrics;
    field->getLineMetrics(0, metrics);
    const player::richtext::ECharFormat& format = field->defaultCharFormat;
    const double screenScale = CTUtilities::scale();
    const hostcg::Point stageScale = stageView_ ? stageView_->_scaleFactor() : hostcg::Point{1, 1};
    const float pixels = player::richtext::deviceFontSize(format, field, field->contentVersion());
    const int32_t points = int32_t(double(pixels) / screenScale * stageScale.y + 0.5);
    const std::string family = player::richtext::mapDeviceFontName(format.font().name());
    const bool bold = format.flags & player::richtext::ECharFormat::kBold;
    const bool italic = format.flags & player::richtext::ECharFormat::kItalic;
    std::shared_ptr<hostuikit::Font> font =
        points > 0 ? hostuikit::Font::fontWithName(
                         std::string(player::richtext::mapFamilyOrKeep(family, bold, italic)), float(points))
                   : nullptr;
    if (!font && points > 0) font = hostuikit::Font::systemFontOfSize(float(points));

    player::CorePlayer* player = view_->player();
    const player::SRECT stage = node->subtreeBounds(player->coordinates().nodeToStageMatrix(node->parent),
                                                    false, false, false, false);
    const hostcg::Rect rect =
        fieldRect(stage, player->application().apiLevel(), stageScale.x, stageScale.y, false, 1, screenScale);

    const bool multiline = (field->flags & RichEdit::kMultiline) != 0;
    hostuikit::TextInput& editor = multiline ? static_cast<hostuikit::TextInput&>(textInputView())
                                             : static_cast<hostuikit::TextInput&>(textInputField());
    // A field the script made dynamic is shown but takes no keys.
    setEditable(!(field->flags & RichEdit::kReadOnly));
    editor.setText(text);
    editor.setSecureTextEntry(password);
    editor.setFont(font);
    editor.setTextColor(colorOf(format.color.argb));
    editor.setTextAlignment(alignmentOf(*field));
    placeEditor(rect);
    if (multiline) {
        textView_->setContentOffset({textViewLeftMargin_, textViewTopMargin_});
        selectionRange_ = {std::min(field->selectionBegin, field->selectionEnd),
                           std::abs(field->selectionEnd - field->selectionBegin)};
        editor.setSelectedRange(selectionRange_);
    }
    editor.setHidden(false);
    editor.becomeFirstResponder();
    if (!multiline && focusedRichEdit() == field && switchOn(player->vmCore(), kSelectAllSwitch) &&
        selectsAll(*field, int64_t(text.size())))
        editor.selectAll();
    hidingPanningEnabled_ = true;
    return true;
}

void TextEditController::placeEditor(const hostcg::Rect& rect) {
    RichEdit* field = focusedRichEdit();
    if (!field) return;
    const double s = CTUtilities::scale();
    const hostcg::Point stageScale = stageView_ ? stageView_->_scaleFactor() : hostcg::Point{1, 1};
    // The gutter through the scales of the field's node and its parents.
    hostcg::Point gutter{2, 2};
    player::DisplayList* list = focusedNode_->displayList();
    for (player::SObject* n = focusedNode_; n && (!list || n != list->root()); n = n->parent) {
        const hostcg::Point own = nodeScale(n);
        gutter.x *= own.x;
        gutter.y *= own.y;
    }
    const double margin = field->toDeviceUnits(field->defaultParaFormat.leftMargin, false) * stageScale.x;
    const bool multiline = (field->flags & RichEdit::kMultiline) != 0;
    const EditorFrame placed = editorFrame(rect, multiline, s, gutter, margin, alignmentOf(*field));
    editFieldBounds_ = rect;
    if (multiline) {
        textViewLeftMargin_ = placed.leftMargin;
        textViewTopMargin_ = placed.topMargin;
        textInputView().setFrame(placed.frame);
        textInputView().setContentInset({-placed.topMargin, -placed.leftMargin, 0, 0});
    } else {
        textInputField().setFrame(placed.frame);
        textInputField().setClearButtonMode(placed.clearButtonMode);
    }
    if (panningEnabled_) scrollEditTextIntoView();
}

void TextEditController::onEditTextGlobalBoundsChanged(const void* field, const player::SRECT& bounds) {
    if (!sessionLive_ || !field || static_cast<const void*>(focusedRichEdit()) != field) return;
    player::CorePlayer* player = view_ ? view_->player() : nullptr;
    if (!player) return;
    const hostcg::Point stageScale = stageView_ ? stageView_->_scaleFactor() : hostcg::Point{1, 1};
    hostcg::Rect rect =
        player->application().apiLevel() < 8
            ? hostcg::Rect{{double(bounds.xmin), double(bounds.ymin)},
                           {double(bounds.xmax - bounds.xmin), double(bounds.ymax - bounds.ymin)}}
            : hostcg::Rect{{stageScale.x * bounds.xmin / 20, stageScale.y * bounds.ymin / 20},
                           {stageScale.x * (bounds.xmax - bounds.xmin) / 20,
                            stageScale.y * (bounds.ymax - bounds.ymin) / 20}};
    const double s = CTUtilities::scale();
    rect = {{rect.origin.x / s, rect.origin.y / s}, {rect.size.width / s, rect.size.height / s}};
    placeEditor(rect);
}

void TextEditController::startEditingSession(bool multiline) {
    editSessionEnded_ = false;
    if (multiline) textInputView().setScrollEnabled(true);
    (void)multiline;
    RichEdit* field = sessionLive_ ? focusedRichEdit() : nullptr;
    if (!field || !view_->player()) return;
    enterPlayer(*view_->player(), [&] {
        field->flags |= RichEdit::kEditorShown;
        focusedNode_->invalidate(player::kNodeChanged);
    });
}

void TextEditController::endEditingSession(bool multiline) {
    editSessionEnded_ = true;
    hostuikit::TextInput* editor = multiline ? static_cast<hostuikit::TextInput*>(textView_.get())
                                             : static_cast<hostuikit::TextInput*>(field_.get());
    RichEdit* field = focusedRichEdit();
    if (field && view_->player()) {
        player::CorePlayer* player = view_->player();
        enterPlayer(*player, [&] {
            field->flags &= ~RichEdit::kEditorShown;
            focusedNode_->invalidate(player::kNodeChanged);
            if (multiline && textView_ && editor->font()) {
                const double line = editor->font()->ascender() - editor->font()->descender();
                field->scrollByLines(firstVisibleLine(textView_->contentOffset().y, line) - field->scrollV);
            }
            // The frame-timing step: the field, drawn again, shows at once.
            player->frameTick().accountFrameTime();
        });
    }
    if (editor) {
        editor->setHidden(true);
        if (multiline) textView_->setScrollEnabled(false);
    }
    focusedNode_ = nullptr;
}

// ---- Edits

bool TextEditController::shouldChangeText(hostuikit::TextInput& control, hostuikit::TextRange range,
                                          const std::u16string& replacement) {
    RichEdit* field = sessionLive_ ? focusedRichEdit() : nullptr;
    if (!field || isEnvironmentPreventingChange()) return false;
    if (editFieldMaxChars_ >= 1 &&
        int64_t(control.text().size()) + int64_t(replacement.size()) - range.length > editFieldMaxChars_)
        return false;
    bool accepted = false;
    if (!enterPlayer(*view_->player(), [&] {
            accepted = field->acceptsText(replacement.data(), int32_t(replacement.size()), true);
        }))
        return false;
    return accepted;
}

bool TextEditController::setTextAndDispatchEvents(const std::u16string& text) {
    if (isEnvironmentPreventingChange()) return false;
    RichEdit* field = focusedRichEdit();
    if (editSessionEnded_ || !sessionLive_ || !field) return true;
    hostuikit::TextInput* editor = activeEditor();
    player::CorePlayer* player = view_->player();
    bool refused = false;
    const bool entered = enterPlayer(*player, [&] {
        const hostuikit::TextRange kept = editor ? editor->selectedRange() : selectionRange_;
        const std::string before = field->getHtmlText();
        const std::u16string old = field->getWideText(0, field->textLength, u'\n');
        // Only the range that changed is replaced, as typed input: the
        // rest of the field keeps its characters and formats.
        size_t prefix = 0;
        while (prefix < old.size() && prefix < text.size() && old[prefix] == text[prefix]) ++prefix;
        size_t suffix = 0;
        while (suffix < old.size() - prefix && suffix < text.size() - prefix &&
               old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix])
            ++suffix;
        if (prefix != old.size() || prefix != text.size()) {
            suppressSelectionChange_ = true;
            field->setSelection(int32_t(prefix), int32_t(old.size() - suffix), true, false, true, true);
            suppressSelectionChange_ = false;
            const std::u16string middle = text.substr(prefix, text.size() - suffix - prefix);
            if (middle.empty())
                field->deleteSelection(true);
            else
                field->insertAtCaret(middle.data(), int32_t(middle.size()), true, true);
        }
        if (!(field->flags & RichEdit::kEditorShown)) focusedNode_->invalidate(player::kNodeChanged);
        const std::string after = field->getHtmlText();
        if (after != before) player->textFields().fieldChanged(focusedNode_);
        // The field refused part of the edit: the control shows its text.
        const std::u16string now = field->getWideText(0, field->textLength, u'\n');
        refused = now != text;
        if (refused && editor) {
            editor->setText(now);
        } else if (kept.location != hostuikit::TextRange::kNotFound) {
            field->setSelection(int32_t(kept.location), int32_t(kept.location + kept.length), true, false,
                                true, false);
        }
    });
    return entered;
}

void TextEditController::didChange(hostuikit::TextInput& control) {
    if (control.isMultiline()) didScroll(control);
    selectionRange_ = control.selectedRange();
    setTextAndDispatchEvents(control.text());
}

void TextEditController::didChangeSelection(hostuikit::TextInput& control) {
    if (!control.isMultiline() || control.selectedRange() == selectionRange_) return;
    selectionRange_ = control.selectedRange();
    if (selectionRange_.location == hostuikit::TextRange::kNotFound) return;
    RichEdit* field = sessionLive_ ? focusedRichEdit() : nullptr;
    if (!field || suppressSelectionChange_) return;
    enterPlayer(*view_->player(), [&] {
        const int32_t begin = int32_t(selectionRange_.location),
                      end = int32_t(begin + selectionRange_.length);
        if (std::min(field->selectionBegin, field->selectionEnd) != begin ||
            std::max(field->selectionBegin, field->selectionEnd) != end)
            field->setSelection(begin, end, false, false, true, false);
    });
}

void TextEditController::onEditTextSelectionChanged(bool flag) {
    RichEdit* field = sessionLive_ ? focusedRichEdit() : nullptr;
    if (!field) return;
    if (!(field->flags & RichEdit::kMultiline)) {
        // One line: a selection of the whole text shows as all selected.
        if (field_ && !field_->isHidden() && view_->player() &&
            switchOn(view_->player()->vmCore(), kSelectAllSwitch) &&
            selectsAll(*field, int64_t(field_->text().size())))
            field_->selectAll();
        return;
    }
    if (flag || suppressSelectionChange_ || !textView_ || textView_->isHidden()) return;
    const int64_t n = int64_t(textView_->text().size());
    const int64_t lo = std::min<int64_t>(std::min(field->selectionBegin, field->selectionEnd), n);
    const hostuikit::TextRange range{
        lo, std::min<int64_t>(std::abs(field->selectionEnd - field->selectionBegin), n - lo)};
    if (range != selectionRange_) {
        selectionRange_ = range;
        suppressSelectionChange_ = true;
        textView_->setSelectedRange(range);
        suppressSelectionChange_ = false;
    }
}

bool TextEditController::shouldReturn(hostuikit::TextInput& control) {
    setTextAndDispatchEvents(control.text());
    if (sessionLive_) {
        player::CorePlayer* player = view_->player();
        if (focusedRichEdit() && player) {
            // Enter down and up to the view, as the keyboard gives them.
            player::PlayerInput::of(*player).send(player::InputEvent::key(true, 13, 13), view_);
            player::PlayerInput::of(*player).send(player::InputEvent::key(false, 13, 13), view_);
            triggerType_ = 1;
            enterPlayer(*player, [&] {
                if (player::DisplayList* list = view_->displayList()) {
                    list->resetInteraction();
                    list->setTabFocus(nullptr, 0);
                }
            });
        }
        sessionLive_ = false;
    }
    control.resignFirstResponder();
    return true;
}

void TextEditController::didScroll(hostuikit::TextInput& control) {
    if (&control != textView_.get()) return;
    const hostcg::Point offset = textView_->contentOffset();
    if (offset.x != textViewLeftMargin_) textView_->setContentOffset({textViewLeftMargin_, offset.y});
}

void TextEditController::didBeginEditing(hostuikit::TextInput& control) {
    startEditingSession(control.isMultiline());
}

void TextEditController::didEndEditing(hostuikit::TextInput& control) {
    editSessionEnded_ = true;
    endEditingSession(control.isMultiline());
}

// ---- The keyboard

void TextEditController::keyboardDidShow(const hostfoundation::Notification& note) {
    hostcg::Rect frame;
    auto found = note.userInfo.find(hostuikit::SoftKeyboard::kFrameEndKey);
    if (found != note.userInfo.end())
        if (const auto* end = std::any_cast<hostcg::Rect>(&found->second)) frame = *end;
    if (stageView_) {
        const hostcg::Point a = stageView_->convertPointFrom(frame.origin, nullptr);
        const hostcg::Point b = stageView_->convertPointFrom(
            {frame.origin.x + frame.size.width, frame.origin.y + frame.size.height}, nullptr);
        frame = {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::abs(b.x - a.x), std::abs(b.y - a.y)}};
    }
    keyboardHeight_ = frame.size.height;
    keyboardWidth_ = frame.size.width;
    keyboardActive_ = true;
    keyboardForEditor_ =
        (field_ && field_->isFirstResponder()) || (textView_ && textView_->isFirstResponder());
    if (!sessionLive_ || !focusedRichEdit() || !view_) return;
    if (keyboardHideOnOrientationChange_) {
        (void)view_->onSoftKeyboard(2, 0, 0, 0, 0, false);
        keyboardHideOnOrientationChange_ = false;
    }
    const double s = CTUtilities::scale();
    const double height = stageView_ ? stageView_->bounds().size.height : 0;
    view_->onSoftKeyboard(1, 0, int32_t(s * std::trunc(height - keyboardHeight_)),
                          int32_t(s * keyboardWidth_), int32_t(s * keyboardHeight_), false);
    if (panningEnabled_) scrollEditTextIntoView();
}

void TextEditController::keyboardWillHide() {
    controllerShouldPan_ = focusedNode_ != nullptr;
}

void TextEditController::keyboardDidHide() {
    // The runtime's record: with the switch the going is reported whatever
    // was edited.
    qvmplus::QvmCore* runtimeCore = CTRuntime::exists()        ? CTRuntime::instance()->core()
                                    : view_ && view_->player() ? view_->player()->vmCore()
                                                               : nullptr;
    // (A keyboard another control brought up, a stage text's, is that
    // control's to report: only the editors' keyboard counts.)
    if (keyboardForEditor_ && switchOn(runtimeCore, kReportEveryHideSwitch)) controllerShouldPan_ = true;
    keyboardForEditor_ = false;
    keyboardActive_ = false;
    keyboardHeight_ = 0;
    if (!controllerShouldPan_ || !view_) return;
    if (view_->softKeyboardObject())
        view_->onSoftKeyboard(0, 0, 0, 0, 0, triggerType_ == 1);
    else
        view_->onSoftKeyboardHidden();
    if (panningEnabled_ && hidingPanningEnabled_) scrollEditTextIntoView();
    keyboardHideOnOrientationChange_ = stageView_ && stageView_->isReorienting();
}

void TextEditController::scrollEditTextIntoView() {
    if (!stageView_) return;
    auto* container = dynamic_cast<CTStandaloneView*>(stageView_->superview());
    if (!container) return;
    const hostcg::Rect bounds = stageView_->bounds();
    if (sessionLive_ && keyboardActive_ && focusedRichEdit()) {
        hostcg::Rect visible = bounds;
        visible.size.height -= keyboardHeight_;
        hostcg::Rect target = editFieldBounds_;
        target.size.height = std::min(target.size.height, visible.size.height);
        container->stageViewController().scrollRectIntoView(target, visible);
        return;
    }
    container->stageViewController().scrollRectIntoView(bounds, bounds);
}

} // namespace ctshell
