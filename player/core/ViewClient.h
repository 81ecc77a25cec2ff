// The platform side of a view: every operation the view and its users call
// on the window's client, with the neutral answer of the base. Operations
// the base only declares are pure here; DefaultViewClient answers them with
// nothing, and a view holding it never draws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/geometry/SRECT.h"

namespace player {

class BitmapSurface;
class View;
class ViewDisplayContext;

// A width and height in pixels.
struct ViewSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const ViewSize&) const = default;
};

// The orientation names a client supports, shared with the view's cache.
using OrientationList = std::shared_ptr<const std::vector<std::string>>;

class ViewClient {
public:
    explicit ViewClient(View* view) : view_(view) {}
    // Clears the enabled byte.
    virtual ~ViewClient() { enabled_ = 0; }
    ViewClient(const ViewClient&) = delete;
    ViewClient& operator=(const ViewClient&) = delete;

    View* view() const { return view_; }
    void setView(View* view) { view_ = view; }

    // ---- Mouse
    virtual void captureMouse() {}
    virtual void releaseMouse() {}
    virtual bool tracksCursor() = 0;

    // ---- Input method
    virtual bool getImeEnabled() { return enabled_ != 0; }
    virtual void setImeEnabled(bool enabled) = 0;
    // "UNKNOWN" when the platform has no conversion mode.
    virtual std::string getImeConversionMode() = 0;
    virtual void setImeConversionMode(const std::string& mode) = 0;
    // True when the client ended the composition itself.
    virtual bool endImeComposition(bool commit) = 0;
    virtual void disableIme() { setImeActive(false); }
    virtual int32_t setImeActive(bool active) {
        (void)active;
        return 0;
    }
    // While true the view never hands a composition to the focus.
    virtual bool isImeUnavailable() { return true; }
    virtual void imeSelectionChanged(int32_t start, int32_t length) {
        (void)start;
        (void)length;
    }
    virtual int32_t setImeCompositionString(const std::u16string& text) {
        (void)text;
        return 0;
    }
    virtual int32_t doImeConversion() { return 0; }

    // ---- Text fields
    virtual void onFocusEditText(bool focused) { (void)focused; }
    virtual void onEditTextGlobalBoundsChanged(const void* field, const SRECT& bounds) {
        (void)field;
        (void)bounds;
    }
    virtual int32_t editTextNeedsNewGlobalBounds(const void* field) {
        (void)field;
        return 0;
    }
    virtual void onEditTextSelectionChanged(bool flag) { (void)flag; }

    // ---- The pointer over text fields
    // A pointer that selects text by dragging (a mouse); a touch scrolls
    // and places the caret when it lifts.
    virtual bool pointerSelectsByDrag() { return false; }
    // Releases over a text field are handled by the field.
    virtual bool handlesReleaseInField() { return true; }

    // ---- Soft keyboard
    virtual bool supportsSoftKeyboard() { return false; }
    virtual bool isKeyboardActive() { return true; }
    // True when the keyboard was shown.
    virtual bool activateSoftKeyboard(bool userTriggered) {
        (void)userTriggered;
        return false;
    }
    virtual bool deactivateSoftKeyboard() { return false; }
    // The platform's text-input controller, which edits the focused field
    // natively: whether there is one, and its editable state (told when
    // script changes the focused field's type).
    virtual bool hasTextInputController() { return false; }
    virtual bool textInputEditable() { return false; }
    virtual void setTextInputEditable(bool editable) { (void)editable; }
    // The client masks password text itself (maskPasswordCharacters);
    // otherwise a field shows "*" for each character.
    virtual bool masksPasswordText() { return false; }
    // The platform replaces password characters by its mask character.
    virtual void maskPasswordCharacters(char16_t* characters, int32_t count) {
        (void)characters;
        (void)count;
    }

    // ---- Full screen and orientation
    virtual bool isFullScreen() = 0;
    virtual void setFullScreen(bool on, bool interactive) = 0;
    virtual bool isFullScreenInteractive() { return isFullScreen() && interactive_ != 0; }
    // The current stage orientation's name; null for none.
    virtual const char* orientation() { return nullptr; }
    virtual void setOrientation(const char* name) { (void)name; }
    virtual void setAspectRatio(const char* name) { (void)name; }
    virtual const char* deviceOrientation() { return nullptr; }
    virtual bool autoOrients() { return false; }
    virtual void setAutoOrients(bool on) { (void)on; }
    // Null for none.
    virtual OrientationList supportedOrientations() { return nullptr; }

    // ---- Drawing
    virtual bool canDraw() { return true; }
    // Becomes the result of View::updateDisplay.
    virtual int32_t finishDraw() { return 1; }
    virtual void requestDisplay() {}
    virtual bool needsFirstDisplay() { return false; }
    virtual void beginPaint() {}
    virtual void paintWithoutContext(BitmapSurface* surface) = 0;
    virtual void getWindowBounds(SRECT& out) { (void)out; }
    // The view area in pixels.
    virtual void getViewBounds(SRECT& out) = 0;
    // The drawable area in pixels.
    virtual void getDisplayBounds(SRECT& out) = 0;
    // The platform must run the draw call-back for rect.
    virtual void invalidateRect(const SRECT& rect) = 0;
    // The root content's first frame is ready.
    virtual void contentStarted() = 0;
    // A new display context, or null.
    virtual ViewDisplayContext* createDisplayContext(int32_t preference, uint32_t renderMode,
                                                     const ViewSize& size, const ViewSize& pixelSize) = 0;
    // A pixel surface of no display context, or null.
    virtual BitmapSurface* createSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) = 0;
    virtual void* factory() = 0;

protected:
    uint8_t enabled_ = 1;
    View* view_ = nullptr;
    uint8_t interactive_ = 0;
    uint8_t spare_ = 0;
};

// The client a view starts with: it answers nothing, so nothing is drawn.
class DefaultViewClient : public ViewClient {
public:
    using ViewClient::ViewClient;

    bool tracksCursor() override { return false; }
    void setImeEnabled(bool) override {}
    std::string getImeConversionMode() override { return "UNKNOWN"; }
    void setImeConversionMode(const std::string&) override {}
    bool endImeComposition(bool) override { return false; }
    void disableIme() override {}
    bool isFullScreen() override { return false; }
    void setFullScreen(bool, bool) override {}
    bool isFullScreenInteractive() override { return false; }
    bool canDraw() override { return false; }
    int32_t finishDraw() override { return 0; }
    void paintWithoutContext(BitmapSurface*) override {}
    void getViewBounds(SRECT&) override {}
    void getDisplayBounds(SRECT&) override {}
    void invalidateRect(const SRECT&) override {}
    void contentStarted() override {}
    ViewDisplayContext* createDisplayContext(int32_t, uint32_t, const ViewSize&, const ViewSize&) override {
        return nullptr;
    }
    BitmapSurface* createSurface(int32_t, int32_t, int32_t, uint32_t) override { return nullptr; }
    void* factory() override { return nullptr; }
};

} // namespace player
