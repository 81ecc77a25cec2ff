// Textures that receive decoded video frames, and the planes that draw
// them.
//
// GLVideoTexture: the frame of a video stream in one RGBA plane (layout 1)
// or in a luma plane and an interleaved chroma plane (layout 3), each plane
// padded to a multiple of 32 texels with one spare column and row so that
// sampling at the frame's edge repeats the edge. Frames are written into the
// planes' CPU copies and uploaded when the planes are bound.
//
// GLPlaneTexture: a plane texture of the stage-plane set (always plain
// luma), created from its pixels and updated in place.
//
// GLOverlayBuffer: a CPU-drawn overlay in two buffers, one filled by its
// producer while the other is drawn.
//
// GLVideoPlane: what a display context draws a plane from: its rectangles,
// colour matrix and luma offset, and its textures or the provider of them.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "player/geometry/SRECT.h"
#include "player/render/soft/filters/GPUResource.h"
#include "player/render/soft/surface/VideoFrameTarget.h"

namespace player {

class GLBlitter;
class GLSurfaceHost;

// The textures a plane is drawn from.
class GLPlaneTextureSet {
public:
    virtual ~GLPlaneTextureSet() = default;
    // The blit type that draws them.
    virtual int32_t programType() const = 0;
    // Texture coordinates per frame pixel.
    virtual void samplingScale(float& u, float& v) const = 0;
    // Binds every plane from unit on; mode 2: linear filtering.
    virtual bool bind(int32_t unit, int32_t mode) = 0;
    virtual void unbind(int32_t unit) = 0;
    // The rectangle just drawn from them.
    virtual void drawn(const SRECT& rect) { (void)rect; }
};

// Answers a frame for a plane's destination rectangle, updating it, the
// matrix and the luma offset: negative on an error, 0 when nothing is new,
// else the frame's textures in set.
class GLFrameProvider {
public:
    virtual ~GLFrameProvider() = default;
    virtual int32_t frameFor(SRECT& destination, float matrix[9], float& lumaOffset,
                             GLPlaneTextureSet*& set) = 0;
};

struct GLVideoPlane {
    virtual ~GLVideoPlane() = default;
    virtual bool inError() const { return false; }
    // Whether the plane shows on its own (a 3D plane presenting itself).
    virtual bool presentsDirectly() const { return false; }
    SRECT destination{0, 0, 0, 0}; // screen pixels
    SRECT source{0, 0, 0, 0};      // frame pixels
    float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float lumaOffset = 0;
    uint8_t redraw = 0;
    GLFrameProvider* provider = nullptr;
    GLPlaneTextureSet* textures = nullptr;
};

// The planes of a decoded 4:2:0 frame in the frame's order: luma, Cr (V),
// Cb (U) (the colour matrices' columns are luma, Cb, Cr, and the programs
// read the first chroma plane into the last column), and an optional alpha
// plane, with their strides. A VideoFrameRecord's first plane entry points
// to one.
struct VideoPlaneSet {
    const uint8_t* luma = nullptr;
    const uint8_t* chromaR = nullptr;
    const uint8_t* chromaB = nullptr;
    const uint8_t* alpha = nullptr;
    int32_t lumaStride = 0, chromaStride = 0, alphaStride = 0;
};

// One plane's texture and CPU copy.
struct VideoPlaneRecord {
    uint32_t texture = 0;
    int32_t width = 0, height = 0;
    uint32_t format = 0;
    int32_t stride = 0;
    std::vector<uint8_t> block;
    uint8_t* pixels = nullptr; // 32-byte aligned inside block
};

class GLVideoTexture : public VideoFrameTarget, public GLPlaneTextureSet, public GPUResource {
public:
    static constexpr uint32_t kVideoFlag = 0x1000;
    static constexpr uint32_t kAlphaFlag = 0x8000;

    // A frame of width × height in layout 3; flags as given at creation.
    GLVideoTexture(GLSurfaceHost* host, int32_t width, int32_t height, uint32_t flags);
    ~GLVideoTexture() override;

    // Allocates the planes (when there are none) and creates the textures;
    // false when either fails (the planes are then freed). A frame larger
    // than the device's largest texture is refused.
    bool allocate();

    // ---- GLPlaneTextureSet
    int32_t programType() const override { return layout_ == 1 ? 1 : layout_ == 3 ? 8 : 2; }
    void samplingScale(float& u, float& v) const override {
        u = scaleU_;
        v = scaleV_;
    }
    bool bind(int32_t unit, int32_t mode) override;
    void unbind(int32_t unit) override;

    // ---- Frames
    // Rows firstRow .. firstRow + rows - 1 of a 4:2:0 frame.
    void writePlanes(const VideoPlaneSet& frame, int32_t firstRow, int32_t rows);
    // A whole RGB frame (layout 1): 4 bytes a pixel, or 3 with alpha 255.
    void copyRGB(const uint8_t* source, int32_t stride, bool is24Bit);
    // One RGBA plane from now on; false when it cannot be allocated.
    bool setRGBMode();
    // VideoFrameTarget: planes[0] is a VideoPlaneSet, the whole frame.
    void drawPlanes(const SRECT& rect, int32_t level, const void* const planes[4]) override;
    // Creates the textures when needed and uploads a pending frame.
    bool prepareTextures();

    // ---- The resource
    bool restore() override;
    int32_t release() override;

    // ---- What callers read
    int32_t layout() const { return layout_; }
    int32_t frameWidth() const { return frameWidth_; }
    int32_t frameHeight() const { return frameHeight_; }
    int32_t textureWidth() const { return textureWidth_; }
    int32_t textureHeight() const { return textureHeight_; }
    int32_t planeCount() const { return planeCount_; }
    const VideoPlaneRecord& plane(int32_t index) const { return planes_[index]; }
    bool hasFrame() const { return hasFrame_ != 0; }
    bool uploadPending() const { return uploadPending_ != 0; }
    bool texturesCreated() const { return texturesCreated_ != 0; }
    // 64 with 20 for an alpha plane, else with 8.
    int32_t textureFlags() const { return 64 | ((flags_ & kAlphaFlag) ? 20 : 8); }

protected:
    bool allocatePlanes();
    void freePlanes();
    bool createTextures(bool withPixels);
    void deleteTextures();

    GLSurfaceHost* host_;
    int32_t frameWidth_, frameHeight_;
    int32_t layout_ = 3;
    uint8_t texturesCreated_ = 0, uploadPending_ = 0, hasFrame_ = 0;
    int32_t textureWidth_ = 0, textureHeight_ = 0;
    float scaleU_ = 0, scaleV_ = 0;
    uint32_t filter_;
    uint32_t flags_;
    int32_t planeCount_ = 0;
    VideoPlaneRecord planes_[3];
};

class GLPlaneTexture : public GLVideoTexture {
public:
    GLPlaneTexture(GLSurfaceHost* host, int32_t index, int32_t width, int32_t height);
    int32_t index() const { return index_; }
    // Planes for a new frame size (nothing when it is the same).
    bool resize(int32_t width, int32_t height);
    bool prepare();

private:
    int32_t index_;
};

class GLOverlayBuffer {
public:
    static constexpr int32_t kMaxRects = 4;

    explicit GLOverlayBuffer(GLSurfaceHost* host) : host_(host) {}
    ~GLOverlayBuffer();

    void setSize(int32_t width, int32_t height);
    // The pixels at (rect.xmin, rect.ymin) of the buffer not submitted last,
    // and its row bytes; null when it cannot be had.
    uint8_t* lockBuffer(const SRECT& rect, int32_t* rowBytes);
    // Shows the buffer just filled: count pairs of source rectangles (in
    // the buffer) and destination rectangles (on the screen).
    void submit(const SRECT* sources, const SRECT* destinations, int32_t count);
    void clearAll();
    void releaseTextures();
    // Draws the pairs, destinations moved by (dx, dy), blended.
    void draw(int32_t dx, int32_t dy, GLBlitter& blitter, const float projection[4]);

    int32_t submitted() const { return submitted_; }
    int32_t count() const { return count_; }

private:
    struct Buffer {
        uint32_t texture = 0;
        uint8_t needsCreate = 1, dirty = 0;
        int32_t width = 0, height = 0, rowBytes = 0;
        std::vector<uint8_t> pixels;
    };
    GLSurfaceHost* host_;
    Buffer buffers_[2];
    int32_t submitted_ = 1;
    SRECT sources_[kMaxRects], destinations_[kMaxRects];
    int32_t count_ = 0;
    int32_t wantedWidth_ = 0, wantedHeight_ = 0;
    std::recursive_mutex lock_;
};

} // namespace player
