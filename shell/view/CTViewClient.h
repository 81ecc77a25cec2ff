// The view client of a player's per-window view on this device: full
// screen, stage orientation and aspect ratio through the stage view and
// its responder chain, the soft keyboard through the text-edit controller,
// the content bounds, and the display contexts the view renders into (in
// software, presented on the application's surface).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/core/ViewClient.h"

namespace hostuikit {
class PresentationSurface;
}

namespace player {
class HeadlessRenderHost;
}

namespace ctshell {

class CTPlayer;
class CTStageView;
class TextEditController;

class CTViewClient : public player::ViewClient {
public:
    // The core's aspect-ratio and orientation names.
    static constexpr const char* kPortrait = "portrait";
    static constexpr const char* kLandscape = "landscape";
    static constexpr const char* kAny = "any";
    // The character shown for each password character.
    static constexpr char16_t kPasswordMask = u'\u25CF';

    // The initial aspect ratio and auto-orientation come from the active
    // application descriptor. surface: where the software contexts present
    // (null: the application's).
    CTViewClient(player::View* view, CTStageView* stageView,
                 hostuikit::PresentationSurface* surface = nullptr);
    ~CTViewClient() override;

    CTStageView* stageView() const { return stageView_; }

    // 1 on the first call, 0 afterwards.
    int32_t claimFirstRender();
    // The content's area in pixels: the stage view's content size at the
    // screen scale, or the full-screen source rectangle's size.
    player::SRECT contentBoundsInPixels();
    // The interface orientation of a core name, and back.
    static int orientationOfName(const char* name);
    static const char* nameOfInterfaceOrientation(int orientation);
    static const char* nameOfDeviceOrientation(int orientation);

    // ---- Mouse and input method
    bool tracksCursor() override { return false; }
    // The device has no input method to turn on.
    bool getImeEnabled() override { return false; }
    void setImeEnabled(bool) override {}
    std::string getImeConversionMode() override { return "UNKNOWN"; }
    void setImeConversionMode(const std::string&) override {}
    bool endImeComposition(bool) override { return false; }

    // ---- Text fields and the soft keyboard
    void onFocusEditText(bool focused) override;
    void onEditTextGlobalBoundsChanged(const void* field, const player::SRECT& bounds) override;
    int32_t editTextNeedsNewGlobalBounds(const void* field) override;
    void onEditTextSelectionChanged(bool flag) override;
    bool supportsSoftKeyboard() override { return true; }
    bool isKeyboardActive() override;
    bool activateSoftKeyboard(bool userTriggered) override;
    bool deactivateSoftKeyboard() override;
    bool hasTextInputController() override { return true; }
    bool textInputEditable() override;
    void setTextInputEditable(bool editable) override;
    bool masksPasswordText() override { return true; }
    void maskPasswordCharacters(char16_t* characters, int32_t count) override;

    // ---- Full screen and orientation
    bool isFullScreen() override;
    void setFullScreen(bool on, bool interactive) override;
    const char* orientation() override;
    void setOrientation(const char* name) override;
    void setAspectRatio(const char* name) override;
    const char* deviceOrientation() override;
    bool autoOrients() override;
    void setAutoOrients(bool on) override;
    player::OrientationList supportedOrientations() override;

    // ---- Drawing
    // The view's display is updated at once.
    void requestDisplay() override;
    bool needsFirstDisplay() override { return claimFirstRender() != 0; }
    // Presents what the list painted in this draw.
    int32_t finishDraw() override;
    void paintWithoutContext(player::BitmapSurface*) override {}
    void getViewBounds(player::SRECT& out) override { out = contentBoundsInPixels(); }
    void getDisplayBounds(player::SRECT& out) override { out = contentBoundsInPixels(); }
    void invalidateRect(const player::SRECT& rect) override;
    void contentStarted() override {}
    // Engine 1: a software context; engines 3 and 4: the GPU and direct
    // OpenGL ES 2 contexts over the player's ES 2 context and host layer.
    // Null when the context cannot be set up (the view asks again later).
    player::ViewDisplayContext* createDisplayContext(int32_t preference, uint32_t renderMode,
                                                     const player::ViewSize& size,
                                                     const player::ViewSize& pixelSize) override;
    player::BitmapSurface* createSurface(int32_t width, int32_t height, int32_t format,
                                         uint32_t flags) override;
    void* factory() override { return nullptr; }
    bool isGpuEngine() const;

private:
    CTStageView* stageView_;
    hostuikit::PresentationSurface* surface_;
    std::unique_ptr<TextEditController> textEditController_;
    int32_t renderStarted_ = 0;
    std::unique_ptr<player::HeadlessRenderHost> surfaceHost_;
    CTPlayer* surfaceHostPlayer_ = nullptr;
};

} // namespace ctshell
