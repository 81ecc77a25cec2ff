// The platform's half of a StageWebView: a web view shown over the stage in
// the view port, and the client through which it reports page events back
// to script. Each platform gives its own (the platform player makes it);
// its reports enter the player by the entry protocol.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"

namespace player {
class CorePlayer;
class View;
} // namespace player

namespace qvmplus {

class BitmapDataObject;
class QvmCore;
class StageWebViewObject;
class String;

class CoreWebViewClient {
public:
    explicit CoreWebViewClient(StageWebViewObject* owner) : owner_(owner) {}
    virtual ~CoreWebViewClient() = default;

    // True when a listener prevented the change.
    virtual bool onLocationChanging(String* url);
    virtual void onLocationChange();
    // errorID 0 reports 3228.
    virtual void onError(String* text, int32_t errorID);
    virtual void onComplete();
    // Direction codes: 1 "none", 2 "top", 3 "bottom".
    virtual void onFocusIn(int32_t direction);
    virtual void onFocusOut(int32_t direction);
    StageWebViewObject* owner() const { return owner_; }
    // The view of the stage that holds the hidden sprite; null off a stage.
    player::View* stageView();

private:
    StageWebViewObject* owner_;
};

class PlatformWebView {
public:
    PlatformWebView(CoreWebViewClient* client, QvmCore* core) : client_(client), core_(core) {}
    virtual ~PlatformWebView() = default;
    PlatformWebView(const PlatformWebView&) = delete;
    PlatformWebView& operator=(const PlatformWebView&) = delete;

    // Tears down and deletes itself.
    virtual void close() { delete this; }
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual String* location() = 0;
    virtual String* title() = 0;
    virtual bool isHistoryBackEnabled() = 0;
    virtual void historyBack() = 0;
    virtual bool isHistoryForwardEnabled() = 0;
    virtual void historyForward() = 0;
    virtual void loadURL(String* url) = 0;
    virtual void loadString(String* text, String* mimeType) = 0;
    virtual void assignFocus(int32_t direction) = 0;
    virtual void updateViewPort() = 0;
    virtual void addedToStage(player::CorePlayer* player) = 0;
    virtual void removedFromStage(player::CorePlayer* player) = 0;
    virtual void nativeFocusOut() = 0;
    virtual bool drawViewPortToBitmapData(BitmapDataObject* bitmap) = 0;

    // The platform's maker of web views (the device installs one); null
    // when none is installed or it fails.
    using Factory = PlatformWebView* (*)(QvmCore* core, CoreWebViewClient* client);
    static void setFactory(Factory factory);
    static PlatformWebView* makeDevice(QvmCore* core, CoreWebViewClient* client);

    void setViewPort(const player::SRECT& rect) {
        viewPort_ = rect;
        updateViewPort();
    }
    const player::SRECT& viewPort() const { return viewPort_; }
    player::View* view() { return client_ ? client_->stageView() : nullptr; }
    CoreWebViewClient* client() const { return client_; }
    QvmCore* core() const { return core_; }

protected:
    CoreWebViewClient* client_;
    QvmCore* core_;
    player::SRECT viewPort_{0, 0, 0, 0};
};

} // namespace qvmplus
