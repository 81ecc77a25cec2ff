#include "api/services/ios/CTStageTextCntlr.h"

#include <algorithm>
#include <cstdlib>

#include "api/services/ios/CTStageText.h"
#include "api/services/ios/CTStageTextHost.h"
#include "api/services/ios/RestrictMap.h"
#include "host/uikit/Application.h"
#include "host/uikit/Font.h"
#include "host/uikit/Screen.h"
#include "host/uikit/SoftKeyboard.h"

namespace qvmplus {

namespace {

constexpr const char* kWillResignActive = hostuikit::Application::kWillResignActiveNotification;

// The text view's left inset: -8 on systems before 7.0, -4 from it.
double textViewLeftInset() {
    const std::string& version = hostuikit::Screen::main().profile().systemVersion;
    return std::atof(version.c_str()) < 7.0 ? -8 : -4;
}

// Keeps a one-line control's text on one line: tabs become spaces.
std::u16string oneLine(std::u16string text) {
    std::replace(text.begin(), text.end(), u'\t', u' ');
    return text;
}

hostcg::Rect convertFromWindow(const hostuikit::View* view, const hostcg::Rect& r) {
    const hostcg::Point a = view->convertPointFrom(r.origin, nullptr);
    const hostcg::Point b =
        view->convertPointFrom({r.origin.x + r.size.width, r.origin.y + r.size.height}, nullptr);
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::abs(b.x - a.x), std::abs(b.y - a.y)}};
}

} // namespace

hostuikit::Rect CTUITextField::clearButtonRectForBounds(hostuikit::Rect bounds) const {
    hostuikit::Rect r = TextField::clearButtonRectForBounds(bounds);
    const double lineHeight = font() ? double(font()->ascender()) - font()->descender() : 0;
    r.origin.y = (lineHeight - r.size.height) / 2;
    return r;
}

CTStageTextCntlr::CTStageTextCntlr(CTStageText* stageText, bool multiline)
    : stageText_(stageText), multiline_(multiline),
      softKeyboardPanningEnabled_(stageText->host() ? stageText->host()->softKeyboardPanning() : true) {
    hostfoundation::NotificationCenter& center = hostfoundation::NotificationCenter::defaultCenter();
    center.addObserver(
        hostuikit::SoftKeyboard::kDidShowNotification, nullptr,
        [this](const hostfoundation::Notification& n) { keyboardDidShow(n); }, this);
    center.addObserver(
        hostuikit::SoftKeyboard::kWillHideNotification, nullptr,
        [this](const hostfoundation::Notification& n) { keyboardWillHide(n); }, this);
    center.addObserver(
        hostuikit::SoftKeyboard::kDidHideNotification, nullptr,
        [this](const hostfoundation::Notification& n) { keyboardDidHide(n); }, this);
    center.addObserver(
        kWillResignActive, nullptr, [this](const hostfoundation::Notification&) { appWillResignActive(); },
        this);
}

CTStageTextCntlr::~CTStageTextCntlr() {
    teardown();
    hostfoundation::NotificationCenter::defaultCenter().removeObservers(this);
    if (textView_) {
        // The control may go while the collector finalizes, when no script
        // may run: the keyboard goes down without its notifications.
        textView_->abandonFirstResponder();
        textView_->setDelegate(nullptr);
        textView_->removeFromSuperview();
    }
    restrictMap_.reset();
}

void CTStageTextCntlr::teardown() {
    if (!multiline_ && textView_ && textObserver_) {
        hostfoundation::NotificationCenter::defaultCenter().removeObserver(textObserver_);
        textObserver_ = 0;
    }
}

hostuikit::TextInput& CTStageTextCntlr::textView() {
    if (textView_) return *textView_;
    if (multiline_) {
        auto view = std::make_shared<hostuikit::TextView>();
        view->setContentInset({-4, textViewLeftInset(), 0, 0});
        textView_ = view;
    } else {
        auto field = std::make_shared<CTUITextField>();
        field->setClearButtonMode(1);
        textView_ = field;
        textObserver_ = hostfoundation::NotificationCenter::defaultCenter().addObserver(
            hostuikit::TextInput::kTextFieldTextDidChangeNotification, field.get(),
            [this](const hostfoundation::Notification&) {
                if (textView_) didChange(*textView_);
            },
            this);
    }
    textView_->setDelegate(this);
    textView_->setBackgroundColor({0, 0, 0, 0});
    textView_->setAutocapitalizationType(0);
    textView_->setAutocorrectionType(1);
    textView_->setReturnKeyType(0);
    textView_->setTextColor({0, 0, 0, 1});
    textView_->setFont(hostuikit::Font::systemFontOfSize(12));
    return *textView_;
}

hostuikit::View* CTStageTextCntlr::stageView() const {
    return textView_ ? textView_->superview() : nullptr;
}

void CTStageTextCntlr::setStage(hostuikit::View* view) {
    hostuikit::TextInput& control = textView();
    if (view) {
        view->addSubview(textView_);
        return;
    }
    // A control taken out of the window stops editing.
    if (control.isFirstResponder()) control.resignFirstResponder();
    control.removeFromSuperview();
}

void CTStageTextCntlr::beginEditing() {
    textView().becomeFirstResponder();
}

void CTStageTextCntlr::endEditing() {
    hostuikit::TextInput::endEditing(textView(), true);
}

void CTStageTextCntlr::setDisableInteraction(bool on) {
    disableInteraction_ = on;
    if (on) endEditing();
}

bool CTStageTextCntlr::editable() {
    hostuikit::View* stage = stageView();
    CTStageTextHost* host = stageText_->host();
    if (stage && (disableInteraction_ || (host && host->isFullScreenNonInteractive(stage)))) return false;
    return editable_;
}

void CTStageTextCntlr::setEditable(bool on) {
    if (multiline_) textView().setEditable(on && !disableInteraction_);
    editable_ = on;
    if (!on) endEditing();
}

void CTStageTextCntlr::setBorder(bool on) {
    border_ = on;
    textView().setBorderWidth(on ? 1 : 0);
    if (on) textView().setBorderColor(borderColor_);
}

void CTStageTextCntlr::setBorderColor(hostuikit::Color color) {
    borderColor_ = color;
    textView().setBorderColor(color);
}

std::u16string CTStageTextCntlr::text() {
    return textView().text();
}

void CTStageTextCntlr::setText(std::u16string text) {
    textView().setText(multiline_ ? std::move(text) : oneLine(std::move(text)));
}

void CTStageTextCntlr::updateViewPort(const hostcg::Rect& rect) {
    textView().setFrame(rect);
}

int32_t CTStageTextCntlr::selectionStartIndex() {
    if (!multiline_) return -1;
    const hostuikit::TextRange r = textView().selectedRange();
    return r.location == hostuikit::TextRange::kNotFound ? -1 : int32_t(r.location);
}

int32_t CTStageTextCntlr::selectionEndIndex() {
    if (!multiline_) return -1;
    const hostuikit::TextRange r = textView().selectedRange();
    return r.location == hostuikit::TextRange::kNotFound ? -1 : int32_t(r.location + r.length);
}

void CTStageTextCntlr::setSelectionFrom(int32_t from, int32_t to) {
    hostuikit::TextInput& control = textView();
    const uint32_t n = uint32_t(control.text().size());
    // Compared unsigned: a negative index reads as the end.
    const uint32_t a = std::min(uint32_t(from), n), b = std::min(uint32_t(to), n);
    const uint32_t lo = std::min(a, b), hi = std::max(a, b);
    if (multiline_) {
        control.setSelectedRange({int64_t(lo), int64_t(hi - lo)});
        return;
    }
    if (lo == 0 && hi == n && n != 0 && stageText_->compatibilityLevel() > 5) control.selectAll();
}

void CTStageTextCntlr::renderInContext(hostcg::BitmapContext& context,
                                       const hostcg::AffineTransform& toContext) {
    hostuikit::TextInput& control = textView();
    const bool hidden = control.isHidden();
    control.setHidden(false);
    control.renderInContext(context, toContext);
    control.setHidden(hidden);
}

void CTStageTextCntlr::setRestrictMap(std::unique_ptr<RestrictMap> map) {
    restrictMap_ = std::move(map);
}

// ---- Delegate

bool CTStageTextCntlr::shouldBeginEditing(hostuikit::TextInput&) {
    if (!editable_) return false;
    hostuikit::View* stage = stageView();
    CTStageTextHost* host = stageText_->host();
    const bool player = stage && host && host->hasPlayer(stage);
    if (player && host->isFullScreenNonInteractive(stage)) return false;
    if (!player) return true;
    if (hostuikit::SoftKeyboard::shared().isVisible()) return true;
    return !stageText_->notifySoftKeyboardActivating();
}

void CTStageTextCntlr::didBeginEditing(hostuikit::TextInput&) {
    stageText_->notifyFocusChange(true);
}

void CTStageTextCntlr::didEndEditing(hostuikit::TextInput&) {
    stageText_->notifyFocusChange(false);
}

bool CTStageTextCntlr::shouldChangeText(hostuikit::TextInput& control, hostuikit::TextRange range,
                                        const std::u16string& replacement) {
    const int32_t maxChars = stageText_->cache().maxChars;
    if (maxChars != 0) {
        const int64_t growth = int64_t(replacement.size()) - range.length;
        const int64_t newLength = int64_t(control.text().size()) + growth;
        // Unsigned: a negative limit never refuses.
        if (uint64_t(newLength) > uint64_t(uint32_t(maxChars)) &&
            (growth > 0 || stageText_->compatibilityLevel() > 4))
            return false;
    }
    if (restrictMap_ && !replacement.empty())
        for (char16_t unit : replacement)
            if (!restrictMap_->isCharAvailable(unit, false)) return false;
    return true;
}

void CTStageTextCntlr::didChange(hostuikit::TextInput&) {
    stageText_->notifyChange();
}

bool CTStageTextCntlr::shouldReturn(hostuikit::TextInput& control) {
    if (multiline_) return true;
    if (stageText_->notifyReturnKey()) return false;
    softKeyboardDeactivateTriggerType_ = 1;
    control.resignFirstResponder();
    return true;
}

// ---- The keyboard

void CTStageTextCntlr::keyboardDidShow(const hostfoundation::Notification& note) {
    hostuikit::View* stage = stageView();
    hostcg::Rect frame;
    auto found = note.userInfo.find(hostuikit::SoftKeyboard::kFrameEndKey);
    if (stage && found != note.userInfo.end())
        if (const auto* end = std::any_cast<hostcg::Rect>(&found->second))
            frame = convertFromWindow(stage, *end);
    CTStageTextHost* host = stageText_->host();
    const int32_t scale = int32_t(host ? host->screenScale() : 1.0);
    const int32_t x = int32_t(frame.origin.x), y = int32_t(frame.origin.y);
    const player::SRECT scaled{x * scale, int32_t(frame.origin.x + frame.size.width) * scale, y * scale,
                               int32_t(frame.origin.y + frame.size.height) * scale};
    if (!textView_ || !textView_->isFirstResponder()) return;
    if (softKeyboardOrientationChanging_) {
        (void)stageText_->notifySoftKeyboardActivating();
        softKeyboardOrientationChanging_ = false;
    }
    panStageForVisibility(frame);
    stageText_->notifySoftKeyboardActivate(scaled);
}

void CTStageTextCntlr::keyboardWillHide(const hostfoundation::Notification&) {
    dispatchSoftKeyboardDeactivateEvent_ = textView_ && textView_->isFirstResponder();
}

void CTStageTextCntlr::keyboardDidHide(const hostfoundation::Notification&) {
    if (stageText_->compatibilityLevel() > 5) dispatchSoftKeyboardDeactivateEvent_ = true;
    if (!dispatchSoftKeyboardDeactivateEvent_) return;
    stageText_->notifySoftKeyboardDeactivate(softKeyboardDeactivateTriggerType_ == 1);
    softKeyboardDeactivateTriggerType_ = 0;
    hostuikit::View* stage = stageView();
    CTStageTextHost* host = stageText_->host();
    if (softKeyboardPanningEnabled_ && stage && host)
        host->scrollRectIntoView(stage, stage->bounds(), stage->bounds());
    softKeyboardOrientationChanging_ = stage && host && host->isReorienting(stage);
}

void CTStageTextCntlr::panStageForVisibility(const hostcg::Rect& keyboard) {
    hostuikit::View* stage = stageView();
    CTStageTextHost* host = stageText_->host();
    if (!softKeyboardPanningEnabled_ || !stage || !host || !textView_) return;
    hostcg::Rect visible = stage->bounds();
    visible.size.height -= keyboard.size.height;
    hostcg::Rect target = textView_->frame();
    if (target.size.height > visible.size.height) target.size.height = visible.size.height;
    host->scrollRectIntoView(stage, target, visible);
}

void CTStageTextCntlr::appWillResignActive() {
    if (textView_) textView_->resignFirstResponder();
}

} // namespace qvmplus
