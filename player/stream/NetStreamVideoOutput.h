// The pictures of a playing stream on the Video nodes linked to it: the
// frame due at the stream time goes onto the first linked video node (the
// attached display) and stays there, the stream's current frame, until the
// next one replaces it. In software every display has a store of its own
// (player/media/VideoFrameStore) into which the frame's surface or YUV
// planes are written; the node draws the store. Size changes post
// "NetStream.Video.DimensionChange", and the render state goes to the
// node's object as "renderState". The stream owns it.
//
// Everything here runs on the main thread. The linked nodes, the current
// frame and the pending reports are the decode side's: they are read and
// written under the stream's decode lock (the decode step presents a frame
// under it and posts what it collected after releasing it).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/media/YuvFrameBuffer.h"
#include "player/stream/NetStreamPart.h"
#include "player/stream/StreamVideoWatcher.h"

namespace player {

class SObject;
class VideoDisplayContext;
class VideoSlot;

class NetStreamVideoOutput final : public NetStreamPart {
public:
    explicit NetStreamVideoOutput(NetStreamCore& stream);
    ~NetStreamVideoOutput();

    // The due frame onto the attached display; true when it changed.
    bool presentFrame(int32_t timeMs);
    // One frame onto one display; true when shown (or nothing to show).
    bool showFrameOn(SObject* node, DecodedFrame& frame, bool accelerated);
    // Content of version 7 and below: the frame on every further display.
    void drawOnOtherNodes(DecodedFrame& frame);
    void clearDisplays(bool unlink);
    void onVideoDimensionChange(int32_t width, int32_t height);
    // A size the decoder reports: the display draws at it, no status.
    void takeDecoderSize(int32_t width, int32_t height);
    // After a decode step's frame: a render state changed since the last
    // frame shown is reported once a frame is shown.
    void latchRenderState();
    // Once each frame shown since the last call: the "render" event is due.
    bool takeRenderEvent();
    // "renderState" to the node's object: "software" or "accelerated" with
    // the codec's description when the content may have it.
    void reportRenderState(SObject* node, bool accelerated);
    // Statuses and events the decode step collected under its lock.
    void postVideoReports();
    // The stage video may draw the stream's plane: the decoder did not ask
    // to wait for its first frame, or that frame is decoded.
    bool videoPlaneReady() const;
    // The video side of the GPU context whose plane shows display, or null
    // (a plain display, or a context that paints in software).
    VideoDisplayContext* planeVideoContext(SObject* display) const;
    // Whether the attached display is a plane of a GPU context, as the
    // decoder was last configured or linked for.
    bool acceleratedDisplay() const { return acceleratedDisplay_; }
    void setAcceleratedDisplay(bool on) { acceleratedDisplay_ = on; }
    // The size the platform's player reports for the stream's picture.
    void setPlatformVideoSize(int32_t width, int32_t height) {
        platformVideoWidth_ = width;
        platformVideoHeight_ = height;
    }
    int32_t platformVideoWidth() const { return platformVideoWidth_; }
    int32_t platformVideoHeight() const { return platformVideoHeight_; }
    void clearStagePlacement();
    // The pictures' size; before the first picture, the size the stream's
    // "onMetaData" named.
    int32_t videoWidth() const { return width_ ? width_ : metaWidth_; }
    int32_t videoHeight() const { return width_ ? height_ : metaHeight_; }
    // The first size an "onMetaData" names stands until the pictures tell
    // theirs; a negative one is dropped.
    void noteMetaSize(bool hasWidth, double width, bool hasHeight, double height);
    // A new play: no size is known.
    void forgetSizes() { width_ = height_ = metaWidth_ = metaHeight_ = 0; }
    // The size the decoder reports, when the stream knows none yet.
    void refreshVideoSize();
    // Video.clear: the display shows nothing until the next frame.
    void clearVideoNode(SObject* node);
    // A node going with its object in a sweep: only the link goes, the
    // node is not touched.
    void forgetVideoNode(SObject* node);
    // How Video display nodes link themselves to the stream.
    void attachVideo(SObject* node, int32_t position, bool replace);
    void detachVideo(SObject* node);
    void addVideoWatcher(StreamVideoWatcher* watcher);
    void removeVideoWatcher(StreamVideoWatcher* watcher);
    // The first linked video node, or null.
    SObject* attachedDisplay() const;
    bool isLinked(SObject* node) const;
    std::vector<SObject*> linkedVideoNodes();
    bool hasCurrentFrame() const { return !currentFrame_.empty(); }
    // The decoder that made the current frame goes: the frame goes back to
    // it, the displays keep the picture they copied (under the decode lock).
    void releaseCurrentFrame();
    // The stream goes: the nodes still showing it let go of it (in a sweep
    // they go with it: a Video keeps its stream alive), its watchers are
    // told.
    void streamGone();

private:
    class StreamVideoSlot;
    // Links the node to this stream (its store and slot) or unlinks it.
    void linkNode(SObject* node);
    void unlinkNode(SObject* node);
    void clearNode(SObject* node);

    std::unique_ptr<VideoSlot> videoSlot_;
    std::vector<StreamVideoWatcher*> videoWatchers_;
    std::vector<SObject*> videoNodes_;
    DecodedFrame currentFrame_;
    bool videoAttached_ = false;
    bool renderStateChanged_ = false;
    bool renderEventPending_ = false;
    bool acceleratedDisplay_ = false;
    bool dimensionChangePending_ = false;
    bool renderStatePending_ = false;
    int32_t stagePlacement_[4] = {0, 0, 0, 0};
    int32_t platformVideoWidth_ = 0;
    int32_t platformVideoHeight_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    // The size of the first "onMetaData" that named one: it does not stand
    // in for the pictures' own, which still raise their size change.
    int32_t metaWidth_ = 0;
    int32_t metaHeight_ = 0;
};

} // namespace player
