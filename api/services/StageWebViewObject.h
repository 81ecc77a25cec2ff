// The native halves of StageWebView and StageWebViewImpl. A StageWebView
// checks and keeps its view port and hands everything else to its platform
// web view (PlatformWebView), made by the platform player. While it is shown
// its hidden sprite (StageWebViewImpl) sits on the stage, holds keyboard
// focus for the page and ends the event path of keys there. The platform
// object's reports come back through the client and become events here.
#pragma once

#include <cstdint>

#include "api/display/SpriteObject.h"
#include "api/services/PlatformWebView.h"
#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class CorePlayer;
}

namespace qvmplus {

class BitmapDataObject;
class RectangleObject;
class StageObject;
class StageWebViewObject;
class WebViewDisposeJob;

class StageWebViewImplObject : public SpriteObject {
public:
    using SpriteObject::SpriteObject;
    ~StageWebViewImplObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    StageWebViewObject* owner() const { return owner_.get(); }
    void setOwner(StageWebViewObject* owner) { owner_ = owner; }

    void onNativeFocusOut();
    bool isNativeViewHost() const override { return true; }
    // A stage child like any other while its web view is shown.
    bool nativeViewShown() const override { return owner_.get() != nullptr; }
    void updateNativeView() override;

private:
    HXgc::GCRCMember<StageWebViewObject> owner_;
};

class StageWebViewImplClass : public ClassClosure {
public:
    explicit StageWebViewImplClass(VTable* cvtable)
        : ClassClosure(cvtable, StageWebViewImplObject::createFor) {}
};

class StageWebViewObject : public EventDispatcherObject {
public:
    StageWebViewObject(VTable* ivtable, ScriptObject* delegate);
    ~StageWebViewObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    PlatformWebView* platformView() const { return platformView_; }
    StageWebViewImplObject* impl() const { return impl_.get(); }
    bool disposed() const { return disposed_ != 0; }
    CoreWebViewClient* client() { return &client_; }
    // The stage of the hidden sprite, null when it is on none.
    StageObject* implStage();

    // ---- Natives
    void init(bool useNative);
    void loadURL(String* url);
    void loadString(String* text, String* mimeType);
    void stop();
    void reload();
    void historyBack();
    void historyForward();
    String* get_location();
    String* get_title();
    bool get_isHistoryBackEnabled();
    bool get_isHistoryForwardEnabled();
    ScriptObject* get_stage();
    void set_stage(StageObject* stage);
    ScriptObject* get_viewPort();
    void set_viewPort(RectangleObject* rect);
    void assignFocus(String* direction);
    void drawViewPortToBitmapData(BitmapDataObject* bitmap);
    void dispose();

    // The deferred half of dispose (a later frame).
    void finishDispose();

private:
    friend class WebViewDisposeJob;
    void checkUsable();
    // Takes the hidden sprite off its stage (removedFromStage first).
    void detachFromStage();

    CoreWebViewClient client_;
    PlatformWebView* platformView_ = nullptr;
    HXgc::GCRCMember<StageWebViewImplObject> impl_;
    WebViewDisposeJob* disposeJob_ = nullptr;
    uint8_t disposed_ = 0;
    player::CorePlayer* player_ = nullptr;
};

class StageWebViewClass : public ClassClosure {
public:
    explicit StageWebViewClass(VTable* cvtable) : ClassClosure(cvtable, StageWebViewObject::createFor) {}
};

} // namespace qvmplus
