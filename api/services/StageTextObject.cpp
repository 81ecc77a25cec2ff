#include "api/services/StageTextObject.h"

#include <cmath>
#include <cstring>
#include <string>

#include "api/display/BitmapDataObject.h"
#include "api/display/StageObject.h"
#include "api/geom/RectangleClass.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/EventBuilders.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "player/display/DisplayList.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/CodeContextFrame.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// A public method of the receiver's class, called with argc arguments.
void callPublicMethod(Toplevel* toplevel, ScriptObject* receiver, const char* name) {
    QvmCore* core = toplevel->core();
    Multiname m(core->internStaticLatin1(name), core->publicNamespace());
    const uint32_t binding = toplevel->lookupBinding(receiver->traits(), m);
    Atom argv[1] = {receiver->selfAtom()};
    toplevel->callPropertyByBinding(receiver->selfAtom(), m, 0, argv, receiver->vtable(), binding);
}

// ---- The code tables of the enumerated properties

const char* const kReturnKeyLabels[] = {"default", "done", "go", "next", "search"};
const char* const kTextAligns[] = {"left", "right", "center", "justify", "start", "end"};
const char* const kKeyboardTypes[] = {"default", "punctuation", "url", "number", "contact", "email"};
const char* const kAutoCapitalizes[] = {"none", "word", "sentence", "all"};

template <size_t N>
int32_t codeOf(QvmCore* core, String* value, const char* const (&table)[N], const char* property,
               Toplevel* toplevel) {
    if (value) {
        String* name = core->internStringObject(value);
        for (size_t i = 0; i < N; ++i)
            if (name == core->internStaticLatin1(table[i])) return int32_t(i);
    }
    toplevel->raiseArgumentError1(kParameterNotAcceptedValueError, core->internStaticLatin1(property));
}

template <size_t N>
String* nameOf(QvmCore* core, int32_t code, const char* const (&table)[N], const char* fallback) {
    if (code >= 0 && size_t(code) < N) return core->internStaticLatin1(table[code]);
    return core->internStaticLatin1(fallback);
}

player::PlayerQvmCore* playerCoreOf(QvmCore* core) {
    return dynamic_cast<player::PlayerQvmCore*>(core);
}

// ---- The control of a player with no text controls of its own

class MemoryStageText final : public PlatformStageText {
public:
    MemoryStageText(QvmCore* core, Callback* callback) : PlatformStageText(core, callback) {}

    void setDisableInteraction(bool) override {}
    bool drawViewPortToBitmapData(BitmapDataObject*) override { return false; }
    void setText(String* text) override { text_ = utf8(text); }
    String* getText() override { return string(text_); }
    void setFontFamily(String* family) override {
        hasFamily_ = family != nullptr;
        family_ = utf8(family);
    }
    String* getFontFamily() override { return hasFamily_ ? string(family_) : nullptr; }
    void setFontSize(int32_t size) override { fontSize_ = size; }
    int32_t getFontSize() override { return fontSize_; }
    void setColor(uint32_t argb) override { color_ = argb; }
    uint32_t getColor() override { return color_; }
    void setBold(bool on) override { bold_ = on; }
    bool getBold() override { return bold_; }
    void setItalic(bool on) override { italic_ = on; }
    bool getItalic() override { return italic_; }
    void setDisplayAsPassword(bool on) override { password_ = on; }
    bool getDisplayAsPassword() override { return password_; }
    void setMaxChars(int32_t count) override { maxChars_ = count; }
    int32_t getMaxChars() override { return maxChars_; }
    void setRestrict(String* pattern) override {
        hasRestrict_ = pattern != nullptr;
        restrict_ = utf8(pattern);
    }
    String* getRestrict() override { return hasRestrict_ ? string(restrict_) : nullptr; }
    void setReturnKeyLabel(int32_t code) override { returnKey_ = code; }
    int32_t getReturnKeyLabel() override { return returnKey_; }
    void setTextAlign(int32_t code) override { align_ = code; }
    int32_t getTextAlign() override { return align_; }
    void setSoftKeyboardType(int32_t code) override { keyboard_ = code; }
    int32_t getSoftKeyboardType() override { return keyboard_; }
    void setAutoCapitalize(int32_t code) override { capitalize_ = code; }
    int32_t getAutoCapitalize() override { return capitalize_; }
    void setLocale(String* locale) override { locale_ = utf8(locale); }
    String* getLocale() override { return string(locale_); }
    void addToStage(StageObject*) override {}
    void removeFromStage(StageObject*) override {}
    bool getEditable() override { return editable_; }
    void setEditable(bool on) override { editable_ = on; }
    bool getAutoCorrect() override { return autoCorrect_; }
    void setAutoCorrect(bool on) override { autoCorrect_ = on; }
    bool getVisible() override { return visible_; }
    void setVisible(bool on) override { visible_ = on; }
    void setViewPort(StageObject*, const player::SRECT&) override {}
    void assignFocus() override {}
    void endEditing() override {}
    void selectRange(int32_t from, int32_t to) override {
        anchor_ = from;
        active_ = to;
    }
    int32_t selectionAnchorIndex() override { return anchor_; }
    int32_t selectionActiveIndex() override { return active_; }

private:
    static std::string utf8(String* s) { return s ? std::string(UTF8StringCopy(s).c_str()) : std::string(); }
    String* string(const std::string& s) { return core()->stringFromUTF8(s.data(), int32_t(s.size())); }

    std::string text_, family_, restrict_, locale_;
    bool hasFamily_ = false, hasRestrict_ = false;
    int32_t fontSize_ = 12, maxChars_ = 0, returnKey_ = 0, align_ = 4, keyboard_ = 0, capitalize_ = 0;
    uint32_t color_ = 0xFF000000;
    bool bold_ = false, italic_ = false, password_ = false, editable_ = true, autoCorrect_ = false,
         visible_ = true;
    int32_t anchor_ = 0, active_ = 0;
};

PlatformStageText::Factory gFactory = nullptr;

} // namespace

// ---- The platform control's reports

void PlatformStageText::setFactory(Factory factory) {
    gFactory = factory;
}

PlatformStageText* PlatformStageText::create(QvmCore* core, Toplevel* toplevel, Callback* callback,
                                             const uint8_t* multiline) {
    if (gFactory)
        if (PlatformStageText* made = gFactory(core, toplevel, callback, multiline)) return made;
    return new MemoryStageText(core, callback);
}

namespace {

// Runs work inside the player's entry protocol; false when the player
// closed instead (or there is none).
template <class Work>
bool enterFor(QvmCore* core, Work&& work) {
    player::PlayerQvmCore* vm = playerCoreOf(core);
    player::CorePlayer* owner = vm ? vm->player() : nullptr;
    if (!owner) {
        work();
        return true;
    }
    return enterPlayer(*owner, std::forward<Work>(work));
}

} // namespace

void PlatformStageText::notifyFocusChange(bool focusIn) {
    enterFor(core_, [&] {
        if (callback_) callback_->onFocusChange(focusIn);
    });
}

void PlatformStageText::notifyChange() {
    enterFor(core_, [&] {
        if (callback_) callback_->onChange();
    });
}

bool PlatformStageText::notifySoftKeyboardActivating() {
    bool prevented = false;
    enterFor(core_, [&] {
        if (callback_) prevented = callback_->onSoftKeyboardActivating();
    });
    return prevented;
}

void PlatformStageText::notifySoftKeyboardActivate(const player::SRECT& keyboard) {
    enterFor(core_, [&] {
        if (callback_) callback_->onSoftKeyboardActivate(keyboard);
    });
}

void PlatformStageText::notifySoftKeyboardDeactivate(bool userTriggered) {
    enterFor(core_, [&] {
        if (callback_)
            callback_->onSoftKeyboardDeactivate(
                core_->internStaticLatin1(userTriggered ? "userTriggered" : "contentTriggered"));
    });
}

bool PlatformStageText::notifyReturnKey() {
    bool prevented = false;
    enterFor(core_, [&] {
        if (!callback_) return;
        StageTextKey enter;
        enter.noCharacter = true;
        enter.keyCode = 13;
        const bool down = callback_->onKey(enter, true);
        const bool up = callback_->onKey(enter, false);
        prevented = down || up;
    });
    return prevented;
}

void PlatformStageText::notifyComplete() {
    enterFor(core_, [&] {
        if (callback_) callback_->onComplete();
    });
}

// ---- Init options

ScriptObject* StageTextInitOptionsObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(StageTextInitOptionsObject)))
        StageTextInitOptionsObject(cls->ivtable(), cls->prototype());
}

// ---- The proxy

StageTextImplObject::~StageTextImplObject() {
    owner_.clear();
}

ScriptObject* StageTextImplObject::createFor(ClassClosure* cls) {
    auto* proxy = makeDisplayObject<StageTextImplObject>(cls);
    proxy->finishSpriteConstruction();
    proxy->setFlags(proxy->flags() | kInternalOverlay);
    return proxy;
}

bool StageTextImplObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = SpriteObject::gcTrace(gc, cursor);
    if (cursor == 0) owner_.trace(gc);
    return more;
}

void StageTextImplObject::setOwner(StageTextObject* owner) {
    owner_ = owner;
}

void StageTextImplObject::onNativeFocusOut() {
    StageTextObject* owner = owner_.get();
    if (!owner) return;
    if (PlatformStageText* platform = owner->platformText()) platform->endEditing();
    dispatchTypedEvent(owner,
                       FocusEventArgs{.type = core()->internStaticLatin1("focusOut"), .bubbles = false});
}

void StageTextImplObject::onNativeSoftKeyboardActivate() {
    StageTextObject* owner = owner_.get();
    if (!owner) return;
    player::SRECT keyboard{0, 0, 0, 0};
    if (auto* stage = dynamic_cast<StageObject*>(get_stage()))
        if (auto* rect = dynamic_cast<RectangleObject*>(stage->get_softKeyboardRect())) {
            keyboard.xmin = int32_t(std::lround(rect->x()));
            keyboard.ymin = int32_t(std::lround(rect->y()));
            keyboard.xmax = int32_t(std::lround(rect->x() + rect->width()));
            keyboard.ymax = int32_t(std::lround(rect->y() + rect->height()));
        }
    owner->onSoftKeyboardActivate(keyboard);
}

bool StageTextImplObject::onNativeSoftKeyboardActivating() {
    StageTextObject* owner = owner_.get();
    return owner ? owner->onSoftKeyboardActivating() : false;
}

void StageTextImplObject::onNativeSoftKeyboardDeactivate(String* triggerType) {
    if (StageTextObject* owner = owner_.get()) owner->onSoftKeyboardDeactivate(triggerType);
}

void StageTextImplObject::onNativeDisplayStateChangeForStage() {
    if (StageTextObject* owner = owner_.get()) owner->onDisplayStateChange();
}

void StageTextImplObject::updateNativeView() {
    StageTextObject* owner = owner_.get();
    PlatformStageText* platform = owner ? owner->platformText() : nullptr;
    if (!platform) return;
    auto* rect = dynamic_cast<RectangleObject*>(owner->get_viewPort());
    if (!rect) return;
    player::SRECT r;
    r.xmin = int32_t(rect->x());
    r.xmax = int32_t(rect->x() + rect->width());
    r.ymin = int32_t(rect->y());
    r.ymax = int32_t(rect->y() + rect->height());
    platform->setViewPort(dynamic_cast<StageObject*>(get_stage()), r);
}

void StageTextImplObject::leaveStageForShutdown() {
    StageTextObject* owner = owner_.get();
    if (!owner) return;
    // In the code context the StageText was made in; an error of its
    // script half only ends this StageText's part of the shutdown.
    CodeContextFrame code(core(), owner->creationCodeContext());
    TryFrame frame(core());
    try {
        owner->leaveStage();
        frame.leave();
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
    }
}

// ---- The StageText

StageTextObject::~StageTextObject() {
    // A proxy on a stage holds its owner, and the player's shutdown takes
    // every proxy off its stage first, so a StageText is finalized while
    // shown only when its stage goes with it in the same sweep. No script
    // runs and neither the stage nor its list is touched from here: the
    // control alone leaves the stage, before it is deleted.
    if (platform_) {
        if (onStage_) platform_->removeFromStage(nullptr);
        onStage_ = 0;
        platform_->destroy();
        platform_ = nullptr;
    }
    if (StageTextImplObject* proxy = proxy_.get()) proxy->setOwner(nullptr);
    proxy_.clear();
    for (double& edge : viewPort_) edge = kUnset;
    multiline_ = 0;
}

ScriptObject* StageTextObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(StageTextObject)))
        StageTextObject(cls->ivtable(), cls->prototype());
}

bool StageTextObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) proxy_.trace(gc);
    return more;
}

void StageTextObject::checkNotDisposed() {
    if (!platform_) toplevel()->raiseError(kDisposedError);
}

StageObject* StageTextObject::proxyStage() {
    StageTextImplObject* proxy = proxy_.get();
    return proxy ? dynamic_cast<StageObject*>(proxy->get_stage()) : nullptr;
}

void StageTextObject::setInputMark(bool on) {
    if (StageTextImplObject* proxy = proxy_.get())
        proxy->setFlags(on ? proxy->flags() | DisplayObject::kNeedsSoftKeyboard
                           : proxy->flags() & ~uint32_t(DisplayObject::kNeedsSoftKeyboard));
}

void StageTextObject::init(StageTextInitOptionsObject* options) {
    player::PlayerQvmCore* vm = playerCoreOf(core());
    ClassClosure* proxyClass = vm ? vm->playerClass(toplevel(), "vantel.text:StageTextImpl") : nullptr;
    if (proxyClass) {
        auto* proxy = dynamic_cast<StageTextImplObject*>(proxyClass->constructNoArgs());
        proxy_ = proxy;
        if (proxy) proxy->setOwner(this);
    }
    multiline_ = options && options->get_multiline() ? 1 : 0;
    platform_ = PlatformStageText::create(core(), toplevel(), static_cast<PlatformStageText::Callback*>(this),
                                          &multiline_);
    platform_->setLocale(core()->internStaticLatin1("en"));
    platform_->setFontSize(12);
    platform_->setEditable(true);
    setInputMark(true);
}

bool StageTextObject::get_editable() {
    checkNotDisposed();
    return platform_->getEditable();
}

void StageTextObject::set_editable(bool value) {
    checkNotDisposed();
    platform_->setEditable(value);
    setInputMark(value);
}

String* StageTextObject::get_text() {
    checkNotDisposed();
    return platform_->getText();
}

void StageTextObject::set_text(String* value) {
    checkNotDisposed();
    platform_->setText(value);
}

String* StageTextObject::get_fontFamily() {
    checkNotDisposed();
    return platform_->getFontFamily();
}

void StageTextObject::set_fontFamily(String* value) {
    checkNotDisposed();
    platform_->setFontFamily(value);
}

int32_t StageTextObject::get_fontSize() {
    checkNotDisposed();
    return platform_->getFontSize();
}

void StageTextObject::set_fontSize(int32_t value) {
    checkNotDisposed();
    platform_->setFontSize(value);
}

uint32_t StageTextObject::get_color() {
    checkNotDisposed();
    return platform_->getColor() & 0xFFFFFF;
}

void StageTextObject::set_color(uint32_t value) {
    checkNotDisposed();
    platform_->setColor(value | 0xFF000000u);
}

String* StageTextObject::get_fontWeight() {
    checkNotDisposed();
    return core()->internStaticLatin1(platform_->getBold() ? "bold" : "normal");
}

void StageTextObject::set_fontWeight(String* value) {
    checkNotDisposed();
    const char* const table[] = {"normal", "bold"};
    platform_->setBold(codeOf(core(), value, table, "fontWeight", toplevel()) == 1);
}

String* StageTextObject::get_fontPosture() {
    checkNotDisposed();
    return core()->internStaticLatin1(platform_->getItalic() ? "italic" : "normal");
}

void StageTextObject::set_fontPosture(String* value) {
    checkNotDisposed();
    const char* const table[] = {"normal", "italic"};
    platform_->setItalic(codeOf(core(), value, table, "fontPosture", toplevel()) == 1);
}

bool StageTextObject::get_displayAsPassword() {
    checkNotDisposed();
    return platform_->getDisplayAsPassword();
}

void StageTextObject::set_displayAsPassword(bool value) {
    checkNotDisposed();
    platform_->setDisplayAsPassword(value);
}

int32_t StageTextObject::get_maxChars() {
    checkNotDisposed();
    return platform_->getMaxChars();
}

void StageTextObject::set_maxChars(int32_t value) {
    checkNotDisposed();
    platform_->setMaxChars(value);
}

String* StageTextObject::get_restrict() {
    checkNotDisposed();
    return platform_->getRestrict();
}

void StageTextObject::set_restrict(String* value) {
    checkNotDisposed();
    platform_->setRestrict(value);
}

String* StageTextObject::get_returnKeyLabel() {
    checkNotDisposed();
    return nameOf(core(), platform_->getReturnKeyLabel(), kReturnKeyLabels, "default");
}

void StageTextObject::set_returnKeyLabel(String* value) {
    checkNotDisposed();
    platform_->setReturnKeyLabel(codeOf(core(), value, kReturnKeyLabels, "returnKeyLabel", toplevel()));
}

String* StageTextObject::get_textAlign() {
    checkNotDisposed();
    return nameOf(core(), platform_->getTextAlign(), kTextAligns, "start");
}

void StageTextObject::set_textAlign(String* value) {
    checkNotDisposed();
    platform_->setTextAlign(codeOf(core(), value, kTextAligns, "textAlign", toplevel()));
}

String* StageTextObject::get_softKeyboardType() {
    checkNotDisposed();
    return nameOf(core(), platform_->getSoftKeyboardType(), kKeyboardTypes, "default");
}

void StageTextObject::set_softKeyboardType(String* value) {
    checkNotDisposed();
    platform_->setSoftKeyboardType(codeOf(core(), value, kKeyboardTypes, "softKeyboardType", toplevel()));
}

String* StageTextObject::get_autoCapitalize() {
    checkNotDisposed();
    return nameOf(core(), platform_->getAutoCapitalize(), kAutoCapitalizes, "none");
}

void StageTextObject::set_autoCapitalize(String* value) {
    checkNotDisposed();
    platform_->setAutoCapitalize(codeOf(core(), value, kAutoCapitalizes, "autoCapitalize", toplevel()));
}

bool StageTextObject::get_autoCorrect() {
    checkNotDisposed();
    return platform_->getAutoCorrect();
}

void StageTextObject::set_autoCorrect(bool value) {
    checkNotDisposed();
    platform_->setAutoCorrect(value);
}

String* StageTextObject::get_locale() {
    checkNotDisposed();
    return platform_->getLocale();
}

void StageTextObject::set_locale(String* value) {
    checkNotDisposed();
    platform_->setLocale(value);
}

bool StageTextObject::get_visible() {
    checkNotDisposed();
    return platform_->getVisible();
}

void StageTextObject::set_visible(bool value) {
    checkNotDisposed();
    platform_->setVisible(value);
}

int32_t StageTextObject::get_selectionAnchorIndex() {
    checkNotDisposed();
    return platform_->selectionAnchorIndex();
}

int32_t StageTextObject::get_selectionActiveIndex() {
    checkNotDisposed();
    return platform_->selectionActiveIndex();
}

void StageTextObject::assignFocus() {
    checkNotDisposed();
    if (!platform_->getEditable()) return;
    StageObject* stage = proxyStage();
    if (!stage) return;
    stage->_assignFocus(proxy_.get(), core()->internStaticLatin1("none"));
    platform_->assignFocus();
}

void StageTextObject::selectRange(int32_t anchorIndex, int32_t activeIndex) {
    checkNotDisposed();
    platform_->selectRange(anchorIndex, activeIndex);
}

ScriptObject* StageTextObject::get_stage() {
    return proxyStage();
}

void StageTextObject::set_stage(StageObject* stage) {
    checkNotDisposed();
    changeStage(stage);
}

void StageTextObject::changeStage(StageObject* stage) {
    StageTextImplObject* proxy = proxy_.get();
    if (!proxy) return;
    StageObject* current = proxyStage();
    if (stage == current) return;
    auto callSwallowing = [&](const char* method) {
        TryFrame frame(core());
        try {
            callPublicMethod(toplevel(), proxy, method);
            frame.leave();
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
        }
    };
    if (current) {
        callSwallowing("removeFullScreenListeners");
        if (platform_) platform_->removeFromStage(current);
        onStage_ = 0;
        if (auto* parent = dynamic_cast<ContainerObject*>(proxy->get_parent())) parent->removeChild(proxy);
        if (!stage) {
            proxy->setOwner(nullptr);
            return;
        }
    } else {
        if (!stage) return;
        proxy->setOwner(this);
    }
    stage->addChild(proxy);
    if (platform_) {
        platform_->addToStage(stage);
        onStage_ = 1;
    }
    callSwallowing("addFullScreenListeners");
}

ScriptObject* StageTextObject::get_viewPort() {
    for (double edge : viewPort_)
        if (edge == kUnset) return player::newRectangle(toplevel(), 0, 0, 0, 0);
    const double xywh[4] = {viewPort_[0], viewPort_[1], viewPort_[2] - viewPort_[0],
                            viewPort_[3] - viewPort_[1]};
    return player::newRectangleOf(toplevel(), xywh);
}

void StageTextObject::set_viewPort(RectangleObject* rect) {
    checkNotDisposed();
    if (!rect) toplevel()->raiseNullArgumentError("rect");
    const double x = rect->x(), y = rect->y(), w = rect->width(), h = rect->height();
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        toplevel()->raiseArgumentError(kInvalidParameterError);
    if (x < -8192 || x > 8191 || y < -8192 || y > 8191 || x + w > 8191 || y + h > 8191)
        toplevel()->raiseArgumentError(kIndexOutOfBoundsError);
    const double edges[4] = {x, y, x + w, y + h};
    for (double edge : edges)
        if (edge == kUnset) toplevel()->raiseArgumentError(kInvalidParameterError);
    if (edges[0] > edges[2] || edges[1] > edges[3]) toplevel()->raiseArgumentError(kInvalidParameterError);
    if (std::memcmp(edges, viewPort_, sizeof edges) == 0) return;
    std::memcpy(viewPort_, edges, sizeof edges);
    player::SRECT r;
    r.xmin = int32_t(x);
    r.xmax = int32_t(x + w);
    r.ymin = int32_t(y);
    r.ymax = int32_t(y + h);
    platform_->setViewPort(proxyStage(), r);
}

void StageTextObject::drawViewPortToBitmapData(BitmapDataObject* bitmap) {
    if (!bitmap) toplevel()->raiseNullArgumentError("bitmap");
    checkNotDisposed();
    if (double(bitmap->get_width()) != viewPort_[2] - viewPort_[0] ||
        double(bitmap->get_height()) != viewPort_[3] - viewPort_[1])
        toplevel()->raiseArgumentError(kInvalidParameterError);
    platform_->drawViewPortToBitmapData(bitmap);
}

void StageTextObject::dispose() {
    checkNotDisposed();
    changeStage(nullptr);
    platform_->destroy();
    platform_ = nullptr;
    if (StageTextImplObject* proxy = proxy_.get()) proxy->setOwner(nullptr);
    proxy_.clear();
}

// ---- Reports of the control

void StageTextObject::onDisplayStateChange() {
    if (!platform_) return;
    StageObject* stage = proxyStage();
    bool passive = false;
    if (stage) {
        String* state = core()->internStringObject(stage->get_displayState());
        passive = state == core()->internStaticLatin1("fullScreen");
    }
    platform_->setDisableInteraction(passive);
}

void StageTextObject::onFocusChange(bool focusIn) {
    if (!focusIn) return;
    StageTextImplObject* proxy = proxy_.get();
    if (StageObject* stage = proxyStage()) {
        player::DisplayList* list = proxy->displayListOf();
        if (!list || list->keyFocus != proxy->node()) {
            proxy->set_softKeyboardInputAreaOfInterest(get_viewPort());
            stage->set_focus(proxy);
        }
    }
    dispatchTypedEvent(this, FocusEventArgs{.type = core()->internStaticLatin1("focusIn"), .bubbles = false});
}

void StageTextObject::onChange() {
    String* type = core()->internStaticLatin1("change");
    if (willTrigger(type)) dispatchSimpleEvent(this, type, false, false);
}

bool StageTextObject::onSoftKeyboardActivating() {
    if (StageObject* stage = proxyStage()) stage->setSoftKeyboardRectangle(0, 0, 0, 0);
    return dispatchSoftKeyboardEvent(this, core()->internStaticLatin1("softKeyboardActivating"), false, true,
                                     nullptr, core()->internStaticLatin1("contentTriggered"));
}

void StageTextObject::onSoftKeyboardActivate(const player::SRECT& keyboard) {
    if (StageObject* stage = proxyStage())
        stage->setSoftKeyboardRectangle(keyboard.xmin, keyboard.ymin, keyboard.xmax - keyboard.xmin,
                                        keyboard.ymax - keyboard.ymin);
    dispatchSoftKeyboardEvent(this, core()->internStaticLatin1("softKeyboardActivate"), false, false, nullptr,
                              core()->internStaticLatin1("contentTriggered"));
}

void StageTextObject::onSoftKeyboardDeactivate(String* triggerType) {
    if (StageObject* stage = proxyStage()) stage->setSoftKeyboardRectangle(0, 0, 0, 0);
    dispatchSoftKeyboardEvent(this, core()->internStaticLatin1("softKeyboardDeactivate"), false, false,
                              nullptr,
                              triggerType ? triggerType : core()->internStaticLatin1("contentTriggered"));
}

ScriptObject* StageTextObject::proxyObject() {
    return proxy_.get();
}

bool StageTextObject::onKey(const StageTextKey& key, bool down) {
    KeyboardEventArgs args;
    args.type = core()->internStaticLatin1(down ? "keyDown" : "keyUp");
    args.bubbles = false;
    args.cancelable = down;
    args.charCode = key.noCharacter ? 0 : key.character;
    args.keyCode = key.keyCode;
    args.keyLocation = key.keyLocation;
    return dispatchTypedEvent(this, args);
}

void StageTextObject::onComplete() {
    String* type = core()->internStaticLatin1("complete");
    if (willTrigger(type)) dispatchSimpleEvent(this, type, false, false);
}

} // namespace qvmplus
