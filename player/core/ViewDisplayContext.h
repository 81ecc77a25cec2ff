// The render target of a view: what the display list paints into (its
// DisplayContext half) and what the view asks of it (pending work, its
// compositing interface, resizing, presentation, the stage-video planes).
//
// The compositing interface is the context's own: whether it still works,
// its size and the amount it reports for resource accounting. It is not the
// display list's GPU interface, which stays null for a context that paints
// in software.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/core/DisplayGPULock.h"
#include "player/core/ViewClient.h"
#include "player/display/DisplayList.h"
#include "player/geometry/SRECT.h"

namespace player {

class CriticalSection;
class GpuResourceRecord;
class IGPUCompositing;
class StagePlaneSink;
class View;
class VideoDisplayContext;

// Work of the context that must be done before input is handled or the
// context goes.
class ContextPendingWork {
public:
    virtual ~ContextPendingWork() = default;
    virtual void flush() = 0;
};

class ContextCompositing {
public:
    virtual ~ContextCompositing();
    // False once the device behind it is lost.
    virtual bool isUsable() const = 0;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // Bytes charged to the player's resource list.
    virtual int64_t resourceAmount() const { return 0; }
    // The accounting record, registered the first time a view draws with
    // this interface; it goes (and unregisters) with the interface.
    GpuResourceRecord* resourceRecord() const { return resourceRecord_.get(); }
    void setResourceRecord(std::unique_ptr<GpuResourceRecord> record);

private:
    std::unique_ptr<GpuResourceRecord> resourceRecord_;
};

// A compositing context a display context draws through, with the area and
// value it was given.
struct CompositingTarget {
    IGPUCompositing* compositing = nullptr;
    SRECT rect;
    int32_t value = 0;
    // 1 when the rectangle was given.
    uint8_t hasRect = 0;
};

class ViewDisplayContext : public DisplayContext {
public:
    ViewDisplayContext() : gpuLock_(this) {}
    ~ViewDisplayContext() override = default;

    // The view it renders for; the view sets itself when it takes the
    // context.
    View* view() const { return view_; }
    void setView(View* view) { view_ = view; }
    DisplayGPULock& gpuLock() { return gpuLock_; }

    // The size (pixels) of the surface drawn into now.
    virtual ViewSize currentSurface() const { return {}; }
    // Whether a drawable of width × height needs a resize: always while the
    // first force flag is up, else when the current surface differs.
    bool needsResize(int32_t width, int32_t height) const;
    // The content and stage rectangles of a full-screen view (the whole
    // surface otherwise), the bars beside the content (room for two; null:
    // not wanted) and the host size (null: not wanted); answers the number
    // of non-empty bars.
    int32_t fitViewport(SRECT& content, SRECT& stage, SRECT* bars, ViewSize* hostSize) const;
    // The code of colour-space kind 0 to 8 into code; false (code left as it
    // was) for any other kind.
    static bool colorSpaceCode(int32_t kind, int32_t& code);
    // Video spaces 0 to 3, plus 16 in full range; 5 for any other space.
    static int32_t videoColorSpaceCode(int32_t space, bool fullRange);
    // Raster contexts drawing into a GPU surface name its compositing
    // context here; rect null: no rectangle.
    void setSecondaryTarget(IGPUCompositing* compositing, int32_t value, const SRECT* rect);
    const CompositingTarget& secondaryTarget() const { return secondary_; }
    // The force flags (stateBytes): the view's display update clears both
    // after a resize and raises both when the context must be rebuilt.
    void setForceFlags(uint8_t a, uint8_t b) {
        stateBytes[0] = a;
        stateBytes[1] = b;
    }

    // Null when nothing is pending.
    virtual ContextPendingWork* pendingWork() { return nullptr; }
    // Null for a context that cannot composite at all.
    virtual ContextCompositing* compositingInterface() const = 0;
    // Whether the drawable size (with the host surface's) differs from the
    // context's, and the resize; false when it failed.
    virtual bool needsResize(const ViewSize& size, const ViewSize& pixelSize) = 0;
    virtual bool resize(const ViewSize& size, const ViewSize& pixelSize) = 0;
    void resetAfterResize() { stateBytes[0] = stateBytes[1] = 0; }
    // Shows the rectangle (pixels) of what was painted.
    virtual void presentRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // Whether the pixels survive from one frame to the next.
    virtual bool keepsContents() const { return true; }
    bool keepsPicture() const override { return keepsContents(); }
    virtual BitmapSurface* createSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) {
        (void)width;
        (void)height;
        (void)format;
        (void)flags;
        return nullptr;
    }
    // A deferred update of the overlay planes.
    virtual bool hasPendingUpdate() const { return false; }
    virtual void runPendingUpdate() {}
    // Shows the previous frame again.
    virtual void presentLastFrame() {}
    virtual bool usesPlanes() const { return true; }
    virtual void endPlaneFrame() {}
    // The stage-video planes offered, and the lock of the plane state. A
    // context whose platform has no video hardware offers count planes of
    // its own drawing when its maker asks (none by default).
    virtual void offerStagePlanes(int32_t count) { (void)count; }
    virtual int32_t planeCount() const { return 0; }
    virtual CriticalSection* planeLock() { return nullptr; }
    // The output of plane index (0 to planeCount - 1); null: none. The
    // outputs are the context's and go with it.
    virtual StagePlaneSink* planeSink(int32_t index) {
        (void)index;
        return nullptr;
    }
    // Shows sink at stack position position, and stops showing whatever is
    // at a position.
    virtual void attachPlane(int32_t position, StagePlaneSink* sink) {
        (void)position;
        (void)sink;
    }
    virtual void detachPlane(int32_t position) { (void)position; }
    // The colour-space indices the planes can show.
    virtual std::vector<int32_t> supportedColorSpaces() const { return {}; }
    // What a video stream on a plane of this context may ask of the GPU
    // (its platform decoder among it); null for a context that paints in
    // software.
    virtual VideoDisplayContext* videoContext() { return nullptr; }
    // The picture the last present showed: premultiplied ARGB words, rows
    // top first and stride bytes apart. False for a context that keeps none
    // (its frames are the pixel surface's).
    struct PresentedPicture {
        const uint32_t* pixels = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        size_t stride = 0;
    };
    virtual bool presentedPicture(PresentedPicture& out) const {
        (void)out;
        return false;
    }
    // A text naming the rendering back end (the stage's displayContextInfo);
    // false when the context cannot tell.
    virtual bool describe(std::string& out) const {
        (void)out;
        return false;
    }

    // The plane state words the view writes while laying planes out.
    int32_t planeState[2] = {0, 0};
    uint8_t stateBytes[2] = {0, 0};

private:
    CompositingTarget primary_;
    CompositingTarget secondary_;
    View* view_ = nullptr;
    DisplayGPULock gpuLock_;
};

} // namespace player
