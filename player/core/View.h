// A view binds one player to one display list and to the platform: it owns
// the platform's client, the display context the list is drawn into (and
// the lock that guards its hand-over), the input-method composition state
// and the render mode. It is the entry of the platform's draw call-back
// (updateDisplay) and of the frames the player shows (renderFrame).
//
// A view is a counted managed object: it lives while counted references
// (the platform window, the owner that attached it) hold it. detach() ends
// its ties to the player and the list before the last reference goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gc/GCMember.h"
#include "gc/RCObject.h"
#include "player/core/GpuResourceList.h"
#include "player/core/StageVideoPlanes.h"
#include "player/core/ViewClient.h"
#include "player/core/ViewDisplayContext.h"
#include "player/core/Zeziz3AService.h"
#include "player/display/DisplayList.h"
#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class CorePlayer;
struct TouchEventData;
struct GestureRecord;
struct VantelKey;

// What one compositing interface is charged: registered once, unregistered
// when it goes.
class GpuResourceRecord {
public:
    static constexpr int32_t kCategory = 11;
    GpuResourceRecord(GpuResourceList* anchor, int64_t amount) : anchor_(anchor), amount_(amount) {}
    virtual ~GpuResourceRecord();
    GpuResourceRecord(const GpuResourceRecord&) = delete;
    GpuResourceRecord& operator=(const GpuResourceRecord&) = delete;

    virtual int32_t category() const { return kCategory; }
    virtual int64_t amount() const { return amount_; }
    // Adds the amount to the list's totals (once).
    virtual void registerRecord();
    bool isRegistered() const { return list_ != nullptr; }

private:
    GpuResourceList* list_ = nullptr;
    GpuResourceList* anchor_;
    int64_t amount_;
};

// Marks the player as painting while it lives: only the outermost guard
// counts.
class PaintGuard {
public:
    explicit PaintGuard(CorePlayer* player);
    ~PaintGuard();
    PaintGuard(const PaintGuard&) = delete;
    PaintGuard& operator=(const PaintGuard&) = delete;

private:
    CorePlayer* player_ = nullptr;
};

class View : public HXgc::RCObject, public DisplayView {
public:
    // The render-mode names by index; empty for any other index.
    static const char* renderModeName(uint32_t index);
    static constexpr uint32_t kRenderAuto = 0, kRenderCpu = 1, kRenderGpu = 2, kRenderDirect = 3,
                              kRenderWindowless = 4, kRenderTransparent = 5;
    // Composition clause records get room for this many entries.
    static constexpr size_t kClauseCapacity = 128;

    // A view of list on the player's collector, unreferenced: the caller
    // takes a counted reference.
    static View* create(CorePlayer* player, DisplayList* list);
    View(CorePlayer* player, DisplayList* list);
    ~View() override;
    // Ends the view's ties: the display context goes, the list forgets the
    // view, the player and the list are forgotten. The destructor does it
    // when nothing did.
    void detach();

    CorePlayer* player() const { return player_; }
    DisplayList* displayList() const { return list_; }

    // ---- Configuration
    ViewClient* client() const { return client_.get(); }
    // Takes the client; the previous one is deleted and the orientations
    // cache dropped.
    void setClient(std::unique_ptr<ViewClient> client);
    uint32_t renderMode() const { return renderMode_; }
    void setRenderMode(uint32_t index) { renderMode_ = index; }
    int32_t fullScreenSizeMode() const { return fullScreenSizeMode_; }
    void* imeClient() const { return imeClient_; }
    void setImeClient(void* object);
    void setImeSuppressed(bool on) { imeSuppressed_ = on ? 1 : 0; }
    // ---- Soft keyboard
    // The object that asked for the soft keyboard (counted), kept until the
    // keyboard is deactivated.
    void setSoftKeyboardObject(void* object);
    void* softKeyboardObject() const { return softKeyboardObject_; }
    // The platform's text controller: kind 0 the keyboard went, 1 it came
    // (covering x, y, width, height in pixels), 2 it is about to come. The
    // event goes to the stored object (0) or the focus object (1, 2); the
    // answer is the dispatch's (for 2: true keeps the keyboard hidden).
    bool onSoftKeyboard(int32_t kind, int32_t x, int32_t y, int32_t width, int32_t height,
                        bool userTriggered);
    // The keyboard was hidden: "softKeyboardDeactivate" to the focus object.
    bool onSoftKeyboardHidden();
    // The two inside the caller's entry (PlayerInput's).
    bool softKeyboardEntered(int32_t kind, int32_t x, int32_t y, int32_t width, int32_t height,
                             bool userTriggered);
    bool softKeyboardHiddenEntered();
    // Shows the soft keyboard for an editable text field and tells the
    // player the field's stage bounds and its caret's rectangle in the view
    // (keepAboveSoftKeyboard). False for a field that cannot be edited or
    // when the platform did not show the keyboard.
    bool requestSoftKeyboardForField(SObject* field);
    // After a mouse release over node (null: none), on a platform with a
    // soft keyboard: the keyboard comes for the focus that asks for it when
    // it was released on, goes when the focus does not ask for it, and
    // goes when the player asked to close it.
    void softKeyboardAfterRelease(SObject* node);
    // ---- Input-method composition
    // Ends the composition (committed or dropped) unless the IME is
    // suppressed or unavailable; the composition goes to the focused text
    // field, else to the focus object, when the platform did not take it
    // or an IME client is set. Then the clauses and the text are freed.
    void endComposition(bool commit);
    // count 0 stores no text; otherwise a copy of count characters.
    void setCompositionText(const char16_t* characters, int32_t count);
    bool hasCompositionText() const { return composition_ != nullptr; }
    // Set while "imeStartComposition" is being dispatched.
    void setCompositionStarting(bool on) { compositionStarting_ = on ? 1 : 0; }
    bool compositionStarting() const { return compositionStarting_ != 0; }
    // Made on first use.
    std::vector<uint32_t>& compositionClauses();
    std::u16string& compositionText();
    // The cursor kind last worked out (CursorKind).
    int32_t lastCursorKind() const { return cursorKind_; }
    void setCursorKind(int32_t kind) { cursorKind_ = kind; }
    bool accelerationAllowed() const { return accelerationAllowed_ != 0; }

    // ---- Drawing
    // The draw call-back: draw 1 renders the list, 0 only makes sure a
    // context of the right size exists. The client's finishDraw answer, or
    // 0 when nothing could be drawn.
    int32_t updateDisplay(int32_t draw);
    ViewDisplayContext* createDisplayContext(const SRECT& bounds);
    void attachDisplayContext(ViewDisplayContext* context);
    void destroyDisplayContext();
    ViewDisplayContext* displayContext() const { return context_; }
    // Shows a frame: the dirty rectangles (at most four) painted, or the
    // last frame again. The Zeziz3A in the slot is serviced first.
    void renderFrame();
    // Stores the Zeziz3A of the stage (one slot, index 0): not owned;
    // storing another first disposes the current one's 3D context.
    void setZeziz3A(int32_t index, Zeziz3AService* zeziz3A);
    // The frame's service of the Zeziz3A (taken from the player when the
    // slot is empty): the first step of every frame drawn.
    void serviceZeziz3A();
    bool stage3DUnderList(SRECT& pixels) const override {
        return zeziz3A_ && zeziz3A_->shownUnderList(pixels);
    }
    BitmapSurface* stage3DSoftwareCopy() const override {
        return zeziz3A_ ? zeziz3A_->softwareCopy() : nullptr;
    }
    // The slot is emptied without disposing anything (a collected Zeziz3A).
    void forgetZeziz3A(Zeziz3AService* zeziz3A) {
        if (zeziz3A_ == zeziz3A) zeziz3A_ = nullptr;
    }
    void paintDirtyRects(DisplayList* list, int32_t count, const SRECT* rects);
    // Paints and presents rect (null: the whole surface).
    bool paintRect(const SRECT* rect, bool invalidateFirst);
    void finishFrame();
    // The dirty rectangles handed to the platform to be drawn.
    void requestRepaint();
    // Through the display context; else through the client for CPU pixels
    // (flags bit 0x100); else null.
    BitmapSurface* createSurface(int32_t width, int32_t height, int32_t format, uint32_t flags);
    void markDivorEviviDirty(bool invalidateStage);
    bool divorEviviDirty() const { return divorEviviDirty_ != 0; }

    // ---- Stage-video planes
    // Makes the list match the planes the display context offers (made
    // first when there is none): the old planes go when the number
    // changes, and every plane gets its output. True when planes exist.
    bool ensureStagePlanes();
    // Every plane leaves its position and goes. With notify, each plane's
    // client first hears that its render state is "unavailable" (not
    // while the view is being torn down).
    void releaseStagePlanes(bool notify = false);
    int32_t stagePlaneCount() const { return planeCount_; }
    int32_t stagePlanesLaidOut() const { return planesLaidOut_; }
    // Index 0 is the head of the list (the plane made last); null past the
    // end.
    StageVideoPlane* stagePlaneAt(int32_t index) const;
    StageVideoPlane* stagePlaneForSink(const StagePlaneSink* sink) const;
    // -1 when the plane is not in the list.
    int32_t stagePlaneIndex(const StageVideoPlane* plane) const;
    // The context stops showing the plane's position (nothing without a
    // context or for a plane not in the list).
    void detachStagePlane(StageVideoPlane* plane);
    // A plane's output comes or goes: without one the plane is no longer
    // shown (and leaves the context); with one it is shown. Changes mark
    // the layout dirty.
    void setStagePlaneSink(StageVideoPlane* plane, StagePlaneSink* sink);
    void setStagePlaneShown(StageVideoPlane* plane, bool on);
    // Lays the planes out when the layout is dirty: each plane's rectangle
    // in device pixels, the outputs given their placements and attached in
    // depth order (equal depths in list order), the positions past them
    // detached.
    void layoutStagePlanes();
    // Before a frame is drawn by a platform that draws through
    // updateDisplay: while the context offers planes (or planes are left
    // to take down), they are laid out as the frame drawing does and each
    // output is given its picture.
    void preparePlanes();

    // ---- Forwarders to the client
    bool isFullScreen() const override;
    bool isFullScreenInteractive() const { return client_->isFullScreenInteractive(); }
    void getViewBounds(SRECT& out) const { client_->getViewBounds(out); }
    void getWindowBounds(SRECT& out) const { client_->getWindowBounds(out); }
    void contentStarted() const { client_->contentStarted(); }
    const char* orientation() const { return client_->orientation(); }
    const char* deviceOrientation() const { return client_->deviceOrientation(); }
    void setOrientation(const char* name) const { client_->setOrientation(name); }
    // The aspect the content asks for also decides how the full-screen size
    // is reported: 1 portrait, 2 landscape, 0 any.
    void setAspectRatio(const char* name) {
        const std::string_view aspect = name ? name : "";
        fullScreenSizeMode_ = aspect == "portrait" ? 1 : aspect == "landscape" ? 2 : 0;
        client_->setAspectRatio(name);
    }
    bool autoOrients() const { return client_->autoOrients(); }
    void setAutoOrients(bool on) const { client_->setAutoOrients(on); }
    bool getImeEnabled() const { return client_->getImeEnabled(); }
    void setImeEnabled(bool on) const { client_->setImeEnabled(on); }
    std::string getImeConversionMode() const { return client_->getImeConversionMode(); }
    void setImeConversionMode(const std::string& mode) const { client_->setImeConversionMode(mode); }
    int32_t setImeCompositionString(const std::u16string& text) const {
        return client_->setImeCompositionString(text);
    }
    int32_t doImeConversion() const { return client_->doImeConversion(); }
    bool isImeUnavailable() const { return client_->isImeUnavailable(); }
    void disableIme() const { client_->disableIme(); }
    int32_t setImeActive(bool on) const { return client_->setImeActive(on); }
    void imeSelectionChanged(int32_t start, int32_t length) const {
        client_->imeSelectionChanged(start, length);
    }
    void onFocusEditText(bool focused) const { client_->onFocusEditText(focused); }
    void onEditTextGlobalBoundsChanged(const void* field, const SRECT& bounds) const {
        client_->onEditTextGlobalBoundsChanged(field, bounds);
    }
    int32_t editTextNeedsNewGlobalBounds(const void* field) const {
        return client_->editTextNeedsNewGlobalBounds(field);
    }
    void onEditTextSelectionChanged(bool flag) const { client_->onEditTextSelectionChanged(flag); }
    bool activateSoftKeyboard(bool userTriggered) const {
        return client_->activateSoftKeyboard(userTriggered);
    }
    bool deactivateSoftKeyboard() const { return client_->deactivateSoftKeyboard(); }
    // The client's list, asked once and cached.
    OrientationList supportedOrientations();
    // Leaving full screen marks that the player left it, then asks the
    // client.
    void setFullScreen(bool on, bool interactive);
    bool tracksCursor();

    // ---- Full screen and orientation notifications from the platform
    void onFullScreen(bool on, bool interactive);
    // True when the rotation is to be cancelled.
    bool onOrientationChanging(const char* before, const char* after);
    void onOrientationChange(const char* before, const char* after);

    // ---- Full-screen keyboard lock
    bool isKeyboardLockedFullScreen();
    void updateFullScreenKeyboardState(bool request);

    // ---- Mouse input (ViewMouseInput.cpp)
    // A native listener that sees the mouse before the player: an answer of
    // true takes the input.
    class EventListener {
    public:
        virtual ~EventListener();
        virtual bool mouseDown(View* view, int32_t x, int32_t y) = 0;
        virtual bool mouseMove(View* view, int32_t x, int32_t y) = 0;
        virtual bool mouseUp(View* view, int32_t x, int32_t y) = 0;
    };
    void addEventListener(EventListener* listener);
    // Found by identity; the list goes when it empties.
    void removeEventListener(EventListener* listener);
    // The platform's pointer, in view pixels. A move at the last position
    // is dropped unless forced; locked moves carry their movement. The
    // caller of onMouseMove enters the player, the other two enter it
    // themselves. clickCount -1 on a release lets the player detect
    // double clicks, as it does for every source (a platform's own double
    // click is not taken). True when the input changed or reached
    // anything.
    bool onMouseMove(int32_t x, int32_t y, bool force, bool locked);
    bool onMouseDown(int32_t x, int32_t y, int32_t clickCount);
    bool onMouseUp(int32_t x, int32_t y, int32_t clickCount);
    // The press and the release inside the caller's entry (PlayerInput's).
    bool mouseDownEntered(int32_t x, int32_t y, int32_t clickCount);
    bool mouseUpEntered(int32_t x, int32_t y, int32_t clickCount);
    // The hit test at point and the buttons' states that follow; called by
    // the handlers and once per tick.
    bool updateRollover(SPOINT point, bool buttonDown, int32_t clickCount);
    // Works out the cursor for what is under the pointer, stores it and
    // answers it.
    int32_t cursorKind();
    // Whether the button (or button-mode sprite) node is in asks for the
    // hand over it: its useHandCursor.
    bool handCursorWanted(SObject* node) const;

    // ---- Touch input (ViewTouchInput.cpp)
    // One record of the platform's touches, inside the player-entry
    // protocol of the caller. Nothing (false) while no object listens for
    // touch events or the record has no phase bit.
    bool onTouch(const TouchEventData& touch);
    // One recognised gesture, likewise; nothing while no object listens for
    // gesture events.
    bool onGesture(const GestureRecord& gesture);

    // ---- Keys (ViewKeyInput.cpp)
    // The platform's key down: "keyDown" to the focus (the stage without
    // one), the legacy "Key" listeners. out gets whether a listener
    // prevented the key's default action. Each enters the player itself.
    bool onKeyDown(const VantelKey& key, bool* out);
    // Queues the actions of the key conditions of node (a legacy button)
    // for key; true when some were queued.
    bool queueButtonKeyActions(SObject* node, int32_t key);
    // Its key up: "keyUp" likewise; ignored for content from version 8 on
    // without a pending key down.
    bool onKeyUp(const VantelKey& key);
    // The character or action the key produced: the full-screen exit key,
    // the focus moving by Tab and the arrows, "textInput" to the focus.
    // Nothing unless force after a key down whose default was prevented.
    bool onKeyPress(const VantelKey& key, bool force);
    // The three inside the caller's entry (PlayerInput's).
    bool keyDownEntered(const VantelKey& key, bool* out);
    bool keyUpEntered(const VantelKey& key);
    bool keyPressEntered(const VantelKey& key, bool force);
    // Tab and arrow navigation of the focus; out gets the edge report of
    // Tab (-1 or 1 past the first or last stop).
    bool navigateFocus(const VantelKey& key, int32_t* out);

    // ---- What the display list asks of its view
    bool screenSize(int32_t& width, int32_t& height) const override;
    void markStageChanged() override;
    SRECT visibleRect() const override;

    bool gcTrace(HXgc::GC* gc, size_t cursor) override {
        (void)gc;
        (void)cursor;
        return false;
    }

private:
    // The display bounds the client reports ({0,0,0,0} when it has none).
    SRECT displayBounds() const;
    // The size of the host surface: the host's pixel size in full screen,
    // else the drawable size.
    ViewSize pixelSizeFor(const ViewSize& size) const;
    // Under the context's plane lock: the state words set and the planes
    // laid out.
    void layOutPlanes(int32_t state);
    // Planes without an output get the context's output of their index.
    void bindStagePlanes();
    // A plane's hidden video node on the stage (null when it cannot be
    // made), and its removal when the plane goes.
    SObject* makePlaneVideoNode();
    void dropPlaneVideoNode(StageVideoPlane& plane);
    // Each plane's output gets the picture of its node and the part of it
    // shown; a new picture has the plane drawn again, and a new render
    // state goes to the plane's client.
    void showPlanePictures();
    // Tells the plane's client a render state (status 0: none) and colour
    // space when they differ from the last told.
    void reportPlaneState(StageVideoPlane& plane, int32_t status, int32_t space);

    // Whether a native listener takes the input (operation 0 down, 1
    // move, 2 up).
    bool listenerConsumes(int32_t operation, int32_t x, int32_t y);
    // The handlers' common gate: false when the input is dropped.
    bool mouseGate(int32_t operation, int32_t x, int32_t y);
    void broadcastMouse(const char* handler);
    // A key press taken by the clip actions of a legacy button.
    bool pressLegacyKeyButton(const VantelKey& key);
    // The display context's pending work is done before input is handled.
    void flushPendingWork();

    std::unique_ptr<std::vector<EventListener*>> listeners_;
    void* imeClient_ = nullptr;
    void* softKeyboardObject_ = nullptr;
    uint8_t compositionStarting_ = 0;
    std::unique_ptr<std::vector<uint32_t>> clauses_;
    std::unique_ptr<std::u16string> composition_;
    uint8_t imeSuppressed_ = 0;
    int32_t fullScreenSizeMode_ = 0;
    OrientationList orientations_;
    CorePlayer* player_ = nullptr;
    DisplayList* list_ = nullptr;
    PlatformCriticalSection lock_;
    ViewDisplayContext* context_ = nullptr;
    std::unique_ptr<ViewClient> client_;
    uint8_t keyDownHandled_ = 0;
    int32_t keyDownCount_ = 0;
    int32_t lastKeyLocation_ = 0;
    int32_t cursorKind_ = 1;
    uint32_t renderMode_ = 0;
    std::vector<std::unique_ptr<StageVideoPlane>> planes_;
    // The platform players' planes are laid out again on the next frame.
    bool divorEviviLayoutPending_ = false;
    int32_t planeCount_ = 0;
    int32_t planesLaidOut_ = 0;
    uint8_t divorEviviDirty_ = 0;
    uint8_t creatingPlanes_ = 0;
    SRECT zeziz3AViewport_;
    Zeziz3AService* zeziz3A_ = nullptr;
    uint8_t accelerationAllowed_ = 1;
    uint8_t keyboardLock_ = 0;
};

} // namespace player
