// What a video node shows and the embedded-video decoder it decodes
// through: interfaces the media floor implements.
#pragma once

#include <cstdint>
#include <memory>

#include "player/geometry/SRECT.h"

namespace player {

class RColor;
class SBitmapCore;
class VideoDisplayContext;
class SObject;
struct REdge;

// An embedded-video decoder, counted by its own operations. A node about
// to show a frame embedded in its content asks the gate; when the gate
// lets the frame through the node has the decoder decode and show it, and
// tells it whether that worked.
class VideoDecoderRef {
public:
    virtual ~VideoDecoderRef() = default;
    virtual void addRef() = 0;
    virtual void dropRef() = 0;
    // Whether the node shows the frame (data, size) now.
    virtual bool decodeGate(SObject* node, const uint8_t* data, int32_t size) {
        (void)node;
        (void)data;
        (void)size;
        return false;
    }
    // Decodes the frame into the node's surface; true when it is shown.
    virtual bool decodeFrame(SObject* node, const uint8_t* data, int32_t size) {
        (void)node;
        (void)data;
        (void)size;
        return false;
    }
    virtual void markFrameShown(bool shown) { (void)shown; }
    // A store a stream or an attached source fills: the picture the node
    // draws, or null while there is none.
    virtual SBitmapCore* storedPicture() { return nullptr; }
    // A frame kept on the GPU is needed as pixels (a software draw of the
    // node): the decoder puts its current frame into the node's bitmap and
    // keeps decoding there; false when it has none.
    virtual bool fallBackToBitmap(SObject* node) {
        (void)node;
        return false;
    }
    // The GPU draws the node again, or its context changed or was lost: the
    // decoder goes back to its GPU frame sink, made in the node's context
    // now, and puts its current frame there; false when it has none.
    virtual bool refreshGpuFrame(SObject* node) {
        (void)node;
        return false;
    }
    // What a GPU draw of node samples: the picture on a frame sink of
    // context where the decoder can put it there, else its stored picture.
    virtual SBitmapCore* gpuPicture(SObject* node, VideoDisplayContext* context) {
        (void)node;
        (void)context;
        return storedPicture();
    }
};

// What a video node shows: its stream, or the video source attached to it
// (the decoders and streams of the media floor implement it). The node
// keeps the edges and fill that draw the frame in software here.
class VideoSlot {
public:
    VideoSlot() = default;
    // Frees the frame edges and fill.
    virtual ~VideoSlot();
    VideoSlot(const VideoSlot&) = delete;
    VideoSlot& operator=(const VideoSlot&) = delete;

    // A stream (else an attached source).
    virtual bool isStream() const { return true; }
    // The stream's status: 1 playing, 4 paused on a frame.
    virtual int32_t status() const { return 0; }
    // The platform's video output object exists, and its mode (2048: the
    // output shows nothing here).
    virtual bool hasOutput() const { return false; }
    virtual int32_t outputMode() const { return 0; }
    // Gives the output object a new destination and source (pixels).
    virtual void setOutputRects(const SRECT& destination, const SRECT& source) {
        (void)destination;
        (void)source;
    }
    // The decoded frame's size in pixels.
    virtual int32_t frameWidth() const { return 0; }
    virtual int32_t frameHeight() const { return 0; }
    // A decoded frame is ready to show, and whether the node holds it back.
    virtual bool frameReady() const { return false; }
    virtual bool holdsFrameBack() const { return false; }
    // The frame as an image, else null.
    virtual SBitmapCore* frameImage() { return nullptr; }
    // The node the stream or source shows itself in instead; null: none.
    virtual SObject* displayNode() const { return nullptr; }
    // The source names a second display node.
    virtual bool namesSecondDisplay() const { return false; }
    // The stream's frame-shown word (bit 0: a frame was shown).
    virtual uint32_t frameShownWord() const { return 0; }
    // A stage-video plane may show the node's picture (a decoder may hold
    // it back until its first frame).
    virtual bool planeReady() const { return true; }

    // The last destination given to the output object (empty: none).
    SRECT lastDestination;
    // The software drawing of the frame: four edges around it and its fill.
    REdge* frameEdges = nullptr;
    RColor* frameFill = nullptr;
    // Frees frameEdges and frameFill.
    void releaseFrameEdges();
};

// Pictures a source puts on a video node while the feed is held: letting
// it go takes them off the node.
class NodePictureFeed {
public:
    virtual ~NodePictureFeed() = default;
    // The node is going with its object: it is not touched again.
    virtual void forgetNode() = 0;
};

// A script object (a camera) whose pictures a video node can show.
class NodePictureSource {
public:
    virtual ~NodePictureSource() = default;
    // A feed of its pictures onto node, or null when it has none to give.
    virtual std::unique_ptr<NodePictureFeed> feedNode(SObject* node) = 0;
};

} // namespace player
