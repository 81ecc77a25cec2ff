// Stage video: the hardware video planes a display context offers behind
// the display list. The view keeps one StageVideoPlane per plane offered:
// what script asks of it (viewport in stage pixels, pan, zoom, depth) and
// what the last layout made of it (the plane rectangle in device pixels).
// The context's output for a plane is its StagePlaneSink; the view lays
// the sinks out in depth order and attaches them at their positions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"

namespace player {

class SObject;
class VideoDecoderRef;
class VideoSlot;

// The display context's output for one plane.
class StagePlaneSink {
public:
    virtual ~StagePlaneSink() = default;
    // The plane rectangle (device pixels), the viewport rounded to integer
    // stage pixels, the zoom and the pan.
    virtual void setPlacement(const SRECT& plane, const SRECT& viewport, float zoomX, float zoomY, float panX,
                              float panY) = 0;
    // Its place in the stack of attached planes (0 lowest).
    virtual void setStackOrder(int32_t order) = 0;
    virtual void recomputePlacement() = 0;
    // The picture the plane shows now: the store of its video node (null:
    // none) and the part of it shown (video pixels, from the zoom and pan),
    // handed over before each frame is drawn. A context that shows no
    // pictures of its own ignores it.
    virtual void showPicture(VideoDecoderRef* store, const SRECT& source) {
        (void)store;
        (void)source;
    }
};

// The colour-space name of an index ("Unknown" past the table); index 21
// has none (null).
const char* stageVideoColorSpaceName(int32_t index);
// The render-state status name: 1 "software", 2 "accelerated", else
// "unavailable".
const char* stageVideoStatusName(int32_t status);

// What a plane is shown to script through; told when the view lets the
// plane go.
class StagePlaneClient {
public:
    virtual ~StagePlaneClient() = default;
    virtual void planeReleased() = 0;
    // The plane's render state changed: status 1 software, 2 accelerated,
    // else unavailable; the colour space by index.
    virtual void sendRenderState(int32_t status, int32_t colorSpaceIndex) = 0;
};

class StageVideoPlane {
public:
    // The client is told the plane goes.
    ~StageVideoPlane();
    StageVideoPlane() = default;
    StageVideoPlane(const StageVideoPlane&) = delete;
    StageVideoPlane& operator=(const StageVideoPlane&) = delete;

    // The errors the setters report: 0 stored (or unchanged), else the
    // script error number (2004 invalid value, 2006 out of range).
    static constexpr int32_t kInvalidValue = 2004, kOutOfRange = 2006;
    // A viewport side with this value means "no rectangle".
    static constexpr double kEmptySide = 134217727.0;

    // x, y, width, height in stage pixels. changed is set when the stored
    // rectangle changed.
    int32_t setViewport(double x, double y, double width, double height, bool& changed);
    int32_t setPan(double x, double y, bool& changed);
    int32_t setZoom(double x, double y, bool& changed);
    bool setDepth(int32_t depth);
    // True when the flag changed.
    bool setShown(bool on);

    // x, y, width, height of the viewport.
    void viewportRect(double (&xywh)[4]) const;
    double panX() const { return pan_[0]; }
    double panY() const { return pan_[1]; }
    double zoomX() const { return zoom_[0]; }
    double zoomY() const { return zoom_[1]; }
    int32_t depth() const { return depth_; }
    bool shown() const { return shown_ != 0; }

    // The viewport mapped through the list's view matrix (stage twips to
    // view twips) into device pixels, each side rounded; all zero unless
    // shown with a positive size, empty for a side at kEmptySide.
    SRECT mapPlaneRect(const MATRIX& viewMatrix) const;
    const SRECT& planeRect() const { return planeRect_; }
    void setPlaneRect(const SRECT& rect) { planeRect_ = rect; }
    // The viewport's sides rounded to integers.
    SRECT roundedViewport() const;

    // The plane's hidden video node on the stage (what a stream or a
    // camera attached to the plane shows its pictures on), or null.
    SObject* videoNode() const { return videoNode_; }
    void setVideoNode(SObject* node) { videoNode_ = node; }
    // What the view last handed the output and reported to the client: the
    // picture's generation, and the render state (-1: none yet).
    uint32_t shownGeneration = 0;
    int32_t reportedStatus = -1;
    int32_t reportedColorSpace = -1;

    StagePlaneClient* client() const { return client_; }
    void setClient(StagePlaneClient* client) { client_ = client; }
    StagePlaneSink* sink() const { return sink_; }
    void setSinkPointer(StagePlaneSink* sink) { sink_ = sink; }

    // The part of the video the plane shows, worked out for clip (null:
    // the whole plane rectangle) against the video renderer of the plane's
    // node; nothing without a renderer output. In plane mode 1 a new
    // source or destination is handed to the output.
    void updateSourceRect(const SRECT* clip, VideoSlot* renderer, int32_t planeMode);
    // left, right, top, bottom of the source last worked out.
    const int32_t (&lastSource() const)[4] { return lastSource_; }

    // The names of the colour-space indices, index 21 left out.
    static std::vector<std::string> colorSpaceNames(const std::vector<int32_t>& indices);

private:
    int32_t lastSource_[4] = {0, 0, 0, 0};
    SRECT lastDestination_{0, 0, 0, 0};
    double viewport_[4] = {0, 0, 0, 0};
    SRECT planeRect_{0, 0, 0, 0};
    double pan_[2] = {0, 0};
    double zoom_[2] = {1, 1};
    int32_t depth_ = 0;
    uint8_t shown_ = 0;
    StagePlaneSink* sink_ = nullptr;
    StagePlaneClient* client_ = nullptr;
    SObject* videoNode_ = nullptr;
};

} // namespace player
