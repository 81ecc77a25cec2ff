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
class VideoTexture;

// How a plane's texture is converted: the frame's colour matrix type (0
// BT.601, 1 BT.709, 2 SMPTE 240M, 3 FCC) and range, the black level of luma
// (16 at video range, 0 at full range) and the colour-space index (the
// type, plus 16 at full range; 5 for any other type).
struct PlaneColourState {
    int32_t matrixType = 0;
    bool fullRange = false;
    float blackLevel = 16.0f;
    int32_t colourSpace = 0;
    bool operator==(const PlaneColourState&) const = default;
    static PlaneColourState of(int32_t matrixType, bool fullRange);
};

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
    // The plane's surface: a texture a stream's frames were uploaded into
    // (null: none), converted by colour, and the part of it shown (video
    // pixels); handed over before each frame is drawn in place of the
    // node's store. The sink keeps a reference while it shows the texture.
    // Only a context that offers streams its textures is handed one.
    virtual void showTexture(VideoTexture* texture, const PlaneColourState& colour, const SRECT& source) {
        (void)texture;
        (void)colour;
        (void)source;
    }
    // The platform's own player shows its picture behind the stage at the
    // plane rectangle: the list leaves the rectangle transparent there.
    virtual void showPlatformVideo(bool on) { (void)on; }
};

// A player of the platform that shows a plane's video in a view of its own
// behind the stage: told where its picture goes whenever the part of the
// video shown (video pixels) or the plane rectangle (device pixels) changes.
class PlatformPlaneOutput {
public:
    virtual ~PlatformPlaneOutput() = default;
    virtual int32_t platformVideoWidth() const = 0;
    virtual int32_t platformVideoHeight() const = 0;
    virtual void layout(const SRECT& source, const SRECT& destination) = 0;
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
    // The platform's player shows the plane's video from now on (null: no
    // longer).
    virtual void setPlatformPlane(PlatformPlaneOutput* output) { (void)output; }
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

    // The surface a stream shows its frames on in texture form: the texture
    // (a reference held; null: none) and its colour. Each change counts a
    // generation.
    void setSurface(VideoTexture* texture, const PlaneColourState& colour, bool platformDecoded);
    VideoTexture* surfaceTexture() const { return surfaceTexture_; }
    const PlaneColourState& surfaceColour() const { return surfaceColour_; }
    bool surfacePlatformDecoded() const { return surfacePlatformDecoded_; }
    uint32_t surfaceGeneration() const { return surfaceGeneration_; }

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

    // The part of a w × h video that the plane shows at its zoom and pan
    // (video pixels): the visible width and height are the video's over
    // the zoom, placed by the pan within what is left over.
    SRECT sourceFor(int32_t w, int32_t h, double scaleX = 1, double scaleY = 1) const;

    // The platform player that shows this plane's video, or null; and
    // whether its picture shows now.
    PlatformPlaneOutput* platformOutput() const { return platformOutput_; }
    void setPlatformOutput(PlatformPlaneOutput* output) {
        platformOutput_ = output;
        platformShowing_ = false;
        platformLaidOut_ = false;
    }
    bool platformShowing() const { return platformShowing_; }
    // True when the flag changed.
    bool setPlatformShowing(bool on) {
        const bool changed = platformShowing_ != on;
        platformShowing_ = on;
        return changed;
    }
    // Hands the platform output its rectangles when they changed (or
    // always, with force).
    void layoutPlatformOutput(bool force);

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
    VideoTexture* surfaceTexture_ = nullptr;
    PlaneColourState surfaceColour_;
    bool surfacePlatformDecoded_ = false;
    uint32_t surfaceGeneration_ = 0;
    PlatformPlaneOutput* platformOutput_ = nullptr;
    bool platformShowing_ = false;
    bool platformLaidOut_ = false;
    SRECT platformSource_{0, 0, 0, 0};
    SRECT platformDestination_{0, 0, 0, 0};
};

} // namespace player
