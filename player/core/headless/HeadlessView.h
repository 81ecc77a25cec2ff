// Drawing where no window exists: a view client that reports a fixed
// drawable size, a display context that paints in software into the back
// one of two memory surfaces and flips them to show it, the render host the stage paints with, and
// HeadlessView, which attaches all of them to a headless player's stage and writes each presented frame as a
// PNG file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gc/GCRoot.h"
#include "player/core/View.h"
#include "player/core/ViewClient.h"
#include "player/core/ViewDisplayContext.h"
#include "player/display/VideoSlot.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/ImageTagDecoder.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

namespace player {

class HeadlessPlayer;

// What the stage of a headless player paints with: the player's answers,
// CPU surfaces made through the view, image tags decoded on the calling
// thread.
class HeadlessRenderHost : public RenderHost {
public:
    explicit HeadlessRenderHost(CorePlayer* player) : player_(player) {}

    CTGlobals* globals() const override;
    int32_t contentVersion() const override;
    bool usesFloatMatrices() const override;
    // Always: large paints, filters, copies and colour transforms split into
    // bands on the background threads (unless the DisableMulticoreRenderer
    // setting turned them off).
    bool allowsThreadedRendering() const override { return true; }
    bool isBitmapSizeAllowed(int32_t width, int32_t height) const override;
    void flagContentError() override;
    bool contentErrorFlagged() const override;
    bool gpuEdgeSwitch() const override { return false; }
    // A CPU surface (kCreateCpuPixels) through the view when one is set,
    // else directly; null when the size is refused.
    BitmapSurface* createSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) override;
    // No worker: nothing is split into bands.
    void postToPlayerWorker(WorkerJob* job) override;
    Telemetry* telemetry() const override;
    HXgc::GC* collector() const override;
    ImageBuilder* imageBuilder() override { return &decoder_; }

    void setView(View* view) { view_ = view; }
    // A CPU surface of this host, or null.
    BitmapSurface* newCpuSurface(int32_t width, int32_t height, int32_t format);

private:
    CorePlayer* player_;
    View* view_ = nullptr;
    ImageTagDecoder decoder_;
    mutable bool contentError_ = false;
};

// A plane output that keeps what the layout gave it and the picture it
// shows: the headless context offers planes through these when asked to
// and draws their pictures under the list in software.
class RecordingPlaneSink : public StagePlaneSink {
public:
    RecordingPlaneSink() = default;
    ~RecordingPlaneSink() override;
    RecordingPlaneSink(const RecordingPlaneSink&) = delete;
    RecordingPlaneSink& operator=(const RecordingPlaneSink&) = delete;
    void setPlacement(const SRECT& planeRect, const SRECT& viewportRect, float zoomX, float zoomY, float panX,
                      float panY) override {
        plane = planeRect;
        viewport = viewportRect;
        zoom[0] = zoomX;
        zoom[1] = zoomY;
        pan[0] = panX;
        pan[1] = panY;
    }
    void setStackOrder(int32_t value) override { order = value; }
    void recomputePlacement() override { ++placements; }
    // Holds a counted reference to the store while it shows it.
    void showPicture(VideoDecoderRef* store, const SRECT& sourceRect) override;
    // The picture shown now (null: none).
    SBitmapCore* picture() const;
    void showPlatformVideo(bool on) override { platformVideo = on; }

    SRECT plane, viewport;
    // The part of the picture shown (picture pixels).
    SRECT source;
    float zoom[2] = {0, 0}, pan[2] = {0, 0};
    int32_t order = -1;
    int32_t placements = 0;
    // The platform's player shows its video behind the plane.
    bool platformVideo = false;

private:
    VideoDecoderRef* store_ = nullptr;
};

// The display context: a swap chain of two surfaces. The list paints into
// the back surface and presents what it painted; the next paint into the
// back surface, or the next look at the picture shown, flips the two. Before
// a flip the back surface is brought up to date from the front where it is
// older and not shown anew, so only what changed since the last flip and is
// not painted again is copied, never the presented rectangles themselves.
class CpuDisplayContext : public ViewDisplayContext {
public:
    // The longest side of a drawable area.
    static constexpr int32_t kMaxSide = 16384;
    // Null surfaces when the size is refused or memory runs out: the
    // context is then unusable.
    CpuDisplayContext(HeadlessRenderHost* host, const ViewSize& size);
    ~CpuDisplayContext() override;

    BitmapSurface* pixelSurface() const override;
    ContextCompositing* compositingInterface() const override;
    bool describe(std::string& out) const override {
        out = "software";
        return true;
    }
    bool needsResize(const ViewSize& size, const ViewSize& pixelSize) override;
    using ViewDisplayContext::needsResize;
    bool resize(const ViewSize& size, const ViewSize& pixelSize) override;
    ViewSize currentSurface() const override { return size_; }
    void presentRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    BitmapSurface* createSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) override;

    // The picture shown, with everything presented so far.
    CpuBitmapSurface* frontSurface();
    ViewSize size() const { return size_; }
    // The rectangles presented since the last takePresented, in order.
    std::vector<SRECT> takePresented();
    const std::vector<SRECT>& presented() const { return presented_; }
    // Pixels copied between the two surfaces so far (bringing the back
    // surface up to date, or presenting by copy when a flip cannot be had).
    int64_t pixelsCopied() const { return pixelsCopied_; }

    // Test hooks: the next resize fails; the interface turns unusable.
    bool failNextResize = false;
    void loseDevice();

    // Stage-video planes: none unless offered (a headless window has no
    // video hardware); the outputs record their layout, and attached holds
    // the output shown at each stack position (null: none).
    void offerPlanes(int32_t count);
    void offerStagePlanes(int32_t count) override { offerPlanes(count); }
    int32_t planeCount() const override { return int32_t(planeSinks_.size()); }
    StagePlaneSink* planeSink(int32_t index) override;
    void attachPlane(int32_t position, StagePlaneSink* sink) override;
    void detachPlane(int32_t position) override;
    std::vector<int32_t> supportedColorSpaces() const override { return colorSpaces; }
    // Where an attached plane shows a picture the list leaves a hole, and
    // the pictures go under it, the plane at the highest stack position
    // in front.
    void planeHoles(std::vector<SRECT>& holes) const override;
    void platformVideoHoles(std::vector<SRECT>& holes) const override;
    void composePlanesUnder(BitmapSurface* surface, const SRECT& painted) override;
    RecordingPlaneSink* recordingSink(int32_t index) const;
    std::vector<StagePlaneSink*> attached;
    std::vector<int32_t> colorSpaces;

private:
    class Compositing;
    class BackSurface;
    bool makeSurfaces(const ViewSize& size);
    // Shows what was presented since the last flip (see above).
    void flip();
    void copyArea(CpuBitmapSurface& from, CpuBitmapSurface& to, const std::vector<SRECT>& area,
                  const std::vector<SRECT>& except);

    HeadlessRenderHost* host_;
    ViewSize size_;
    std::unique_ptr<BackSurface> back_;
    std::unique_ptr<CpuBitmapSurface> front_;
    std::unique_ptr<Compositing> compositing_;
    std::vector<SRECT> presented_;
    // Since the last flip: what was written into the back surface (the
    // rectangles it was locked for) and what was presented; and where the
    // front surface is newer than the back one.
    std::vector<SRECT> written_;
    std::vector<SRECT> shown_;
    std::vector<SRECT> frontNewer_;
    int64_t pixelsCopied_ = 0;
    std::vector<std::unique_ptr<RecordingPlaneSink>> planeSinks_;
};

// Makes the display context of a GPU rendering engine (3 "gpu", 4
// "direct") for a view; null when the context cannot be set up. The GL
// contexts live above this floor: whoever runs the view hands one in.
using DisplayContextMaker = std::function<ViewDisplayContext*(
    int32_t engine, View* view, const ViewSize& size, const ViewSize& pixelSize)>;

// The client: a drawable area of a fixed size, contexts in software (or by
// the maker for a GPU engine), and the painted rectangles presented when a
// draw finishes.
class HeadlessViewClient : public ViewClient {
public:
    static constexpr int32_t kEngineSoftware = 1, kEngineGPU = 3, kEngineDirect = 4;

    HeadlessViewClient(View* view, HeadlessRenderHost* host, const ViewSize& size);

    // The rendering engine contexts are made for, and the maker of the GPU
    // engines' contexts. Without a maker a GPU engine's creation fails.
    int32_t engine = kEngineSoftware;
    DisplayContextMaker contextMaker;
    // The stage-video planes each software context offers (the runner's
    // choice: a headless window has no video hardware of its own).
    int32_t offeredPlanes = 0;

    // Password text shows as the device shows it: a black circle for each
    // character.
    bool masksPasswordText() override { return true; }
    void maskPasswordCharacters(char16_t* characters, int32_t count) override {
        for (int32_t i = 0; characters && i < count; ++i) characters[i] = u'\u25CF';
    }

    // A new drawable size (the platform resized the window).
    void setSize(const ViewSize& size) { size_ = size; }
    ViewSize size() const { return size_; }
    // Test hooks: creation attempts fail; what was asked for.
    int32_t refuseCreations = 0;
    struct CreationRequest {
        int32_t preference;
        uint32_t renderMode;
        ViewSize size;
        ViewSize pixelSize;
    };
    std::vector<CreationRequest> creationRequests;
    std::vector<SRECT> invalidated;
    int32_t paintsWithoutContext = 0;

    // A device with a soft keyboard (a virtual device's, or a test's): the
    // keyboard is shown when asked and hidden when asked; the requests are
    // counted. Without one the keyboard is never supported.
    bool softKeyboard = false;
    int32_t keyboardShows = 0, keyboardHides = 0;
    // An input method that is there (tests): ending a composition is
    // counted and leaves it to the player.
    bool imeAvailable = false;
    int32_t compositionsEnded = 0;

    bool tracksCursor() override { return false; }
    void setImeEnabled(bool) override {}
    std::string getImeConversionMode() override { return "UNKNOWN"; }
    void setImeConversionMode(const std::string&) override {}
    bool endImeComposition(bool) override {
        ++compositionsEnded;
        return false;
    }
    bool isImeUnavailable() override { return !imeAvailable; }
    bool supportsSoftKeyboard() override { return softKeyboard; }
    bool activateSoftKeyboard(bool) override {
        if (!softKeyboard) return false;
        ++keyboardShows;
        return true;
    }
    bool deactivateSoftKeyboard() override {
        if (!softKeyboard) return false;
        ++keyboardHides;
        return true;
    }
    bool isFullScreen() override { return fullScreen_; }
    void setFullScreen(bool on, bool interactive) override {
        fullScreen_ = on;
        interactive_ = interactive ? 1 : 0;
    }
    // Presents what the list painted in this draw, then tells the sink.
    int32_t finishDraw() override;
    void paintWithoutContext(BitmapSurface*) override { ++paintsWithoutContext; }
    void getViewBounds(SRECT& out) override { out = SRECT{0, size_.width, 0, size_.height}; }
    void getDisplayBounds(SRECT& out) override { out = SRECT{0, size_.width, 0, size_.height}; }
    void invalidateRect(const SRECT& rect) override { invalidated.push_back(rect); }
    void contentStarted() override {}
    ViewDisplayContext* createDisplayContext(int32_t preference, uint32_t renderMode, const ViewSize& size,
                                             const ViewSize& pixelSize) override;
    BitmapSurface* createSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) override;
    void* factory() override { return nullptr; }

private:
    HeadlessRenderHost* host_;
    ViewSize size_;
    bool fullScreen_ = false;
};

// A headless view on a headless player's stage list. Each draw the player's
// platform runs after a tick that asked for a display update
// (HeadlessPlatform::frameTimerFired, or drawFrame) presents the painted
// rectangles; with a folder, every presented frame is written there as
// frame-0001.png, frame-0002.png, ... (a frame without change repeats the
// last picture).
class HeadlessView {
public:
    // Made inside the player's entry; the stage list must exist.
    HeadlessView(HeadlessPlayer* player, const ViewSize& size, std::string pngFolder = {});
    ~HeadlessView();
    HeadlessView(const HeadlessView&) = delete;
    HeadlessView& operator=(const HeadlessView&) = delete;

    // Null once the player went.
    View* view() const { return view_; }
    HeadlessViewClient* client() const { return client_; }
    // The software context; null while the view draws through another.
    CpuDisplayContext* context() const;
    ViewDisplayContext* displayContext() const;
    HeadlessRenderHost& renderHost() { return host_; }

    // The display link: View::updateDisplay(1) inside the player's entry;
    // its answer (0 when nothing was drawn or the player is gone).
    int32_t drawFrame();
    // Frames written, and the first failure ("" while none failed): a frame
    // that could not be written, or a picture that cannot be made.
    int32_t framesWritten() const { return framesWritten_; }
    const std::string& writeError() const { return writeError_; }
    // The rectangles presented in the last draw.
    const std::vector<SRECT>& lastPresented() const { return lastPresented_; }

    // The player is shutting down: the view lets go of it.
    void playerGone();

private:
    void frameDrawn(ViewDisplayContext* context);

    HeadlessPlayer* player_;
    HeadlessRenderHost host_;
    View* view_ = nullptr;
    // A counted reference alone does not keep the view through a full
    // collection: the slot above is a root while the view is held.
    std::unique_ptr<HXgc::GCRoot> viewRoot_;
    HeadlessViewClient* client_ = nullptr;
    std::string folder_;
    int32_t framesWritten_ = 0;
    std::string writeError_;
    std::vector<SRECT> lastPresented_;
};

} // namespace player
