// The native halves of StageText, StageTextInitOptions and StageTextImpl.
// A StageText checks and keeps its view port and hands every other property
// to its platform control (PlatformStageText). While it is shown it keeps a
// hidden, zero-sized proxy sprite on the stage (StageTextImpl) that holds
// the stage's keyboard focus for the control and relays focus, key,
// soft-keyboard and full-screen events to it. The control's reports come
// back through the callback and become events on the StageText.
#pragma once

#include <cstdint>

#include "api/display/SpriteObject.h"
#include "api/services/PlatformStageText.h"
#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class BitmapDataObject;
class RectangleObject;
class StageObject;
class StageTextObject;

class StageTextInitOptionsObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls);

    bool get_multiline() { return multiline_ != 0; }
    void set_multiline(bool value) { multiline_ = value ? 1 : 0; }

private:
    uint8_t multiline_ = 0;
};

class StageTextInitOptionsClass : public ClassClosure {
public:
    explicit StageTextInitOptionsClass(VTable* cvtable)
        : ClassClosure(cvtable, StageTextInitOptionsObject::createFor) {}
};

// The proxy. It carries the native-view host mark, and the mark of an input
// text while its StageText is editable.
class StageTextImplObject : public SpriteObject {
public:
    using SpriteObject::SpriteObject;
    ~StageTextImplObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    StageTextObject* owner() const { return owner_.get(); }
    void setOwner(StageTextObject* owner);

    // ---- Natives its script half calls; each does nothing without an owner
    void onNativeFocusOut();
    void onNativeSoftKeyboardActivate();
    bool onNativeSoftKeyboardActivating();
    void onNativeSoftKeyboardDeactivate(String* triggerType);
    void onNativeDisplayStateChangeForStage();

    bool isNativeViewHost() const override { return true; }
    // Places the control again at the owner's view port (a resized display).
    void updateNativeView() override;
    // The owner leaves the stage as a stage set to null does.
    void leaveStageForShutdown() override;

private:
    HXgc::GCRCMember<StageTextObject> owner_;
};

class StageTextImplClass : public ClassClosure {
public:
    explicit StageTextImplClass(VTable* cvtable) : ClassClosure(cvtable, StageTextImplObject::createFor) {}
};

class StageTextObject : public EventDispatcherObject, public PlatformStageText::Callback {
public:
    static constexpr int32_t kDisposedError = 3694;
    // The view port before any was set.
    static constexpr double kUnset = 134217727.0;

    using EventDispatcherObject::EventDispatcherObject;
    ~StageTextObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    StageTextImplObject* proxy() const { return proxy_.get(); }
    // The stored view port: left, top, right, bottom.
    const double* viewPortEdges() const { return viewPort_; }

    // ---- Natives
    void init(StageTextInitOptionsObject* options);
    bool get_editable();
    void set_editable(bool value);
    String* get_text();
    void set_text(String* value);
    String* get_fontFamily();
    void set_fontFamily(String* value);
    int32_t get_fontSize();
    void set_fontSize(int32_t value);
    uint32_t get_color();
    void set_color(uint32_t value);
    String* get_fontWeight();
    void set_fontWeight(String* value);
    String* get_fontPosture();
    void set_fontPosture(String* value);
    bool get_displayAsPassword();
    void set_displayAsPassword(bool value);
    int32_t get_maxChars();
    void set_maxChars(int32_t value);
    bool get_multiline() { return multiline_ != 0; }
    String* get_restrict();
    void set_restrict(String* value);
    String* get_returnKeyLabel();
    void set_returnKeyLabel(String* value);
    String* get_textAlign();
    void set_textAlign(String* value);
    String* get_softKeyboardType();
    void set_softKeyboardType(String* value);
    String* get_autoCapitalize();
    void set_autoCapitalize(String* value);
    bool get_autoCorrect();
    void set_autoCorrect(bool value);
    String* get_locale();
    void set_locale(String* value);
    bool get_visible();
    void set_visible(bool value);
    int32_t get_selectionAnchorIndex();
    int32_t get_selectionActiveIndex();
    void assignFocus();
    void selectRange(int32_t anchorIndex, int32_t activeIndex);
    ScriptObject* get_stage();
    void set_stage(StageObject* stage);
    ScriptObject* get_viewPort();
    void set_viewPort(RectangleObject* rect);
    void drawViewPortToBitmapData(BitmapDataObject* bitmap);
    void dispose();
    // Off the stage with no disposal check (the player's shutdown).
    void leaveStage() { changeStage(nullptr); }

    // ---- Its own virtual operations, after the dispatcher's in this order:
    // the control, the display-state relay, then what the control reports
    // (PlatformStageText::Callback), each in the interface's order.
    virtual PlatformStageText* platformText() const { return platform_; }
    virtual void onDisplayStateChange();
    void onFocusChange(bool focusIn) override;
    void onChange() override;
    bool onSoftKeyboardActivating() override;
    void onSoftKeyboardActivate(const player::SRECT& keyboard) override;
    void onSoftKeyboardDeactivate(String* triggerType) override;
    ScriptObject* proxyObject() override;
    bool onKey(const StageTextKey& key, bool down) override;
    void onComplete() override;

private:
    void checkNotDisposed();
    // The stage change without the disposal check (dispose, destruction).
    void changeStage(StageObject* stage);
    StageObject* proxyStage();
    void setInputMark(bool on);

    HXgc::GCRCMember<StageTextImplObject> proxy_;
    PlatformStageText* platform_ = nullptr;
    double viewPort_[4] = {kUnset, kUnset, kUnset, kUnset};
    uint8_t multiline_ = 0;
    // The control was added to the proxy's stage and not yet taken off.
    uint8_t onStage_ = 0;
};

class StageTextClass : public ClassClosure {
public:
    explicit StageTextClass(VTable* cvtable) : ClassClosure(cvtable, StageTextObject::createFor) {}
};

} // namespace qvmplus
