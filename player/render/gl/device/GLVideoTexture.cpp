#include "player/render/gl/device/GLVideoTexture.h"

#include <algorithm>
#include <cstring>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/render/gl/device/GLBlitter.h"
#include "player/render/gl/device/GLSurfaceHost.h"
#include "player/render/gl/device/GpuDevice.h"

namespace player {

namespace {

// The largest plane block taken: a stream cannot ask for more memory than
// a texture of the device's largest size would hold.
constexpr int64_t kPadding = 34;
constexpr uint8_t kBlank = 127;

uint8_t* alignedTo32(uint8_t* p) {
    const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + 31) & ~uintptr_t(31);
    return reinterpret_cast<uint8_t*>(a);
}

} // namespace

// ---- GLVideoTexture

GLVideoTexture::GLVideoTexture(GLSurfaceHost* host, int32_t width, int32_t height, uint32_t flags)
    : GPUResource(host ? host->surfaceResources() : nullptr), host_(host), frameWidth_(width),
      frameHeight_(height), filter_(hostgl::kLinear), flags_(flags) {}

GLVideoTexture::~GLVideoTexture() {
    deleteTextures();
}

bool GLVideoTexture::allocatePlanes() {
    if (planeCount_ > 0) return true;
    const GpuDevice* device = host_ ? host_->surfaceDevice() : nullptr;
    if (!device) return false;
    // A stream announces its frame size: sizes no texture can have are
    // refused before anything is sized from them.
    const int32_t largest = device->caps.maxTextureSize;
    if (frameWidth_ <= 0 || frameHeight_ <= 0 || frameWidth_ > largest || frameHeight_ > largest)
        return false;
    const bool powerOfTwo = device->settings.needsPowerOfTwoTextures != 0;
    textureWidth_ = textureSide(frameWidth_, powerOfTwo);
    textureHeight_ = textureSide(frameHeight_, powerOfTwo);
    if (textureWidth_ > largest || textureHeight_ > largest) return false;
    scaleU_ = 1.0f / float(textureWidth_);
    scaleV_ = 1.0f / float(textureHeight_);
    struct Shape {
        int32_t width, height, bytes;
        uint32_t format;
    };
    Shape shapes[2];
    int32_t count = 0;
    if (layout_ == 1) {
        shapes[count++] = {textureWidth_, textureHeight_, 4, hostgl::kRGBA};
    } else {
        const bool alpha = (flags_ & kAlphaFlag) != 0;
        shapes[count++] = {textureWidth_, textureHeight_, alpha ? 2 : 1,
                           alpha ? hostgl::kLuminanceAlpha : hostgl::kLuminance};
        shapes[count++] = {textureWidth_ / 2, textureHeight_ / 2, 2, hostgl::kLuminanceAlpha};
    }
    for (int32_t i = 0; i < count; ++i) {
        VideoPlaneRecord& p = planes_[i];
        const int64_t stride = int64_t(shapes[i].width) * shapes[i].bytes;
        const int64_t bytes = stride * shapes[i].height + kPadding;
        p.width = shapes[i].width;
        p.height = shapes[i].height;
        p.format = shapes[i].format;
        p.stride = int32_t(stride);
        try {
            p.block.assign(size_t(bytes), kBlank);
        } catch (const std::bad_alloc&) {
            freePlanes();
            return false;
        }
        p.pixels = alignedTo32(p.block.data());
        planeCount_ = i + 1;
    }
    return true;
}

void GLVideoTexture::freePlanes() {
    for (VideoPlaneRecord& p : planes_) {
        p.block.clear();
        p.block.shrink_to_fit();
        p.pixels = nullptr;
        p.width = p.height = p.stride = 0;
    }
    planeCount_ = 0;
}

bool GLVideoTexture::createTextures(bool withPixels) {
    hostgl::GlContext* g = host_ ? host_->surfaceGL() : nullptr;
    if (!g || planeCount_ == 0) return false;
    for (int32_t i = 0; i < planeCount_; ++i) {
        VideoPlaneRecord& p = planes_[i];
        if (!p.texture) g->GenTextures(1, &p.texture);
        if (!p.texture) return false;
        g->BindTexture(hostgl::kTexture2D, p.texture);
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, int32_t(filter_));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, int32_t(filter_));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapS, int32_t(hostgl::kClampToEdge));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapT, int32_t(hostgl::kClampToEdge));
        g->PixelStorei(hostgl::kUnpackAlignment, 1);
        // The CPU copy starts blank (mid grey in every byte) and holds the
        // last frame after a loss: it is what the texture starts with.
        g->TexImage2D(hostgl::kTexture2D, 0, int32_t(p.format), p.width, p.height, 0, p.format,
                      hostgl::kUnsignedByte, withPixels ? p.pixels : nullptr);
        if (host_->checkSurfaceErrors() != hostgl::kNoError) {
            g->BindTexture(hostgl::kTexture2D, 0);
            return false;
        }
    }
    g->BindTexture(hostgl::kTexture2D, 0);
    texturesCreated_ = 1;
    uploadPending_ = 0;
    return true;
}

void GLVideoTexture::deleteTextures() {
    hostgl::GlContext* g = host_ ? host_->surfaceGL() : nullptr;
    const bool live = g && !g->isLost() && !host_->playerStopping() && host_->makeSurfaceCurrent();
    for (VideoPlaneRecord& p : planes_) {
        if (p.texture && live) g->DeleteTextures(1, &p.texture);
        p.texture = 0;
    }
    texturesCreated_ = 0;
}

bool GLVideoTexture::allocate() {
    if (!allocatePlanes()) return false;
    if (!createTextures(true)) {
        deleteTextures();
        freePlanes();
        return false;
    }
    return true;
}

bool GLVideoTexture::restore() {
    if (planeCount_ == 0 || texturesCreated_) return true;
    return createTextures(true);
}

int32_t GLVideoTexture::release() {
    deleteTextures();
    uploadPending_ = 1;
    return 1;
}

bool GLVideoTexture::prepareTextures() {
    if (!hasFrame_ || planeCount_ == 0) return false;
    if (!texturesCreated_) return createTextures(true);
    if (!uploadPending_) return true;
    hostgl::GlContext* g = host_->surfaceGL();
    if (!g) return false;
    for (int32_t i = 0; i < planeCount_; ++i) {
        const VideoPlaneRecord& p = planes_[i];
        g->ActiveTexture(hostgl::kTexture0 + uint32_t(i));
        g->BindTexture(hostgl::kTexture2D, p.texture);
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, int32_t(hostgl::kLinear));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, int32_t(hostgl::kLinear));
        g->PixelStorei(hostgl::kUnpackAlignment, 1);
        g->TexSubImage2D(hostgl::kTexture2D, 0, 0, 0, p.width, p.height, p.format, hostgl::kUnsignedByte,
                         p.pixels);
        if (host_->checkSurfaceErrors() != hostgl::kNoError) break;
    }
    uploadPending_ = 0;
    return true;
}

bool GLVideoTexture::bind(int32_t unit, int32_t mode) {
    if (!prepareTextures()) return false;
    hostgl::GlContext& g = *host_->surfaceGL();
    const uint32_t filter = mode == 2 ? hostgl::kLinear : hostgl::kNearest;
    for (int32_t i = planeCount_ - 1; i >= 0; --i) {
        g.ActiveTexture(hostgl::kTexture0 + uint32_t(unit + i));
        g.BindTexture(hostgl::kTexture2D, planes_[i].texture);
        g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, int32_t(filter));
        g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, int32_t(filter));
    }
    return true;
}

void GLVideoTexture::unbind(int32_t unit) {
    hostgl::GlContext* g = host_ ? host_->surfaceGL() : nullptr;
    if (!g) return;
    for (int32_t i = planeCount_ - 1; i >= 0; --i) {
        g->ActiveTexture(hostgl::kTexture0 + uint32_t(unit + i));
        g->BindTexture(hostgl::kTexture2D, 0);
    }
}

void GLVideoTexture::writePlanes(const VideoPlaneSet& frame, int32_t firstRow, int32_t rows) {
    if (layout_ != 3 || planeCount_ < 2 || !frame.luma || firstRow < 0 || rows <= 0) return;
    const int32_t lastRow = int32_t(std::min<int64_t>(int64_t(firstRow) + rows, frameHeight_));
    if (lastRow <= firstRow) return;
    VideoPlaneRecord& luma = planes_[0];
    const bool alpha = (flags_ & kAlphaFlag) != 0 && frame.alpha;
    const int32_t texel = (flags_ & kAlphaFlag) ? 2 : 1;
    if (frameWidth_ % 2 == 0 && frame.lumaStride == luma.stride && texel == 1) {
        std::memcpy(luma.pixels + int64_t(firstRow) * luma.stride,
                    frame.luma + int64_t(firstRow) * frame.lumaStride,
                    size_t(lastRow - firstRow) * size_t(luma.stride));
    } else {
        for (int32_t y = firstRow; y < lastRow; ++y) {
            const uint8_t* from = frame.luma + int64_t(y) * frame.lumaStride;
            const uint8_t* a = alpha ? frame.alpha + int64_t(y) * frame.alphaStride : nullptr;
            uint8_t* to = luma.pixels + int64_t(y) * luma.stride;
            for (int32_t x = 0; x < frameWidth_; ++x) {
                to[x * texel] = from[x];
                if (texel == 2) to[x * 2 + 1] = a ? a[x] : 255;
            }
            // The spare column repeats the last texel, where the plane has it.
            if (frameWidth_ < luma.width)
                std::memcpy(to + frameWidth_ * texel, to + (frameWidth_ - 1) * texel, size_t(texel));
        }
    }
    if (lastRow == frameHeight_ && frameHeight_ < luma.height)
        std::memcpy(luma.pixels + int64_t(frameHeight_) * luma.stride,
                    luma.pixels + int64_t(frameHeight_ - 1) * luma.stride, size_t(luma.stride));

    // Chroma: half the rows and columns, rounded up so that an odd frame's
    // last row and column keep their own chroma.
    if (!frame.chromaR || !frame.chromaB) {
        hasFrame_ = uploadPending_ = 1;
        return;
    }
    VideoPlaneRecord& chroma = planes_[1];
    const int32_t chromaWidth = (frameWidth_ + 1) / 2, chromaHeight = (frameHeight_ + 1) / 2;
    const int32_t c0 = firstRow / 2, c1 = std::min((lastRow + 1) / 2, chromaHeight);
    for (int32_t y = c0; y < c1; ++y) {
        const uint8_t* first = frame.chromaR + int64_t(y) * frame.chromaStride;
        const uint8_t* second = frame.chromaB + int64_t(y) * frame.chromaStride;
        uint8_t* to = chroma.pixels + int64_t(y) * chroma.stride;
        for (int32_t x = 0; x < chromaWidth; ++x) {
            to[x * 2] = first[x];
            to[x * 2 + 1] = second[x];
        }
        if (chromaWidth < chroma.width) std::memcpy(to + chromaWidth * 2, to + (chromaWidth - 1) * 2, 2);
    }
    if (c1 == chromaHeight && chromaHeight < chroma.height)
        std::memcpy(chroma.pixels + int64_t(chromaHeight) * chroma.stride,
                    chroma.pixels + int64_t(chromaHeight - 1) * chroma.stride, size_t(chroma.stride));
    hasFrame_ = uploadPending_ = 1;
}

void GLVideoTexture::copyRGB(const uint8_t* source, int32_t stride, bool is24Bit) {
    if (layout_ != 1 || planeCount_ < 1 || !source) return;
    VideoPlaneRecord& p = planes_[0];
    for (int32_t y = 0; y < frameHeight_; ++y) {
        const uint8_t* from = source + int64_t(y) * stride;
        uint8_t* to = p.pixels + int64_t(y) * p.stride;
        if (!is24Bit) {
            std::memcpy(to, from, size_t(frameWidth_) * 4);
            continue;
        }
        for (int32_t x = 0; x < frameWidth_; ++x) {
            to[x * 4 + 0] = from[x * 3 + 0];
            to[x * 4 + 1] = from[x * 3 + 1];
            to[x * 4 + 2] = from[x * 3 + 2];
            to[x * 4 + 3] = 255;
        }
    }
    hasFrame_ = uploadPending_ = 1;
}

bool GLVideoTexture::setRGBMode() {
    if (layout_ == 1) return true;
    // The old names are deleted, not dropped: a switch leaks no texture.
    deleteTextures();
    freePlanes();
    layout_ = 1;
    hasFrame_ = 0;
    if (allocatePlanes() && createTextures(true)) return true;
    deleteTextures();
    freePlanes();
    return false;
}

void GLVideoTexture::drawPlanes(const SRECT& rect, int32_t level, const void* const planes[4]) {
    (void)rect;
    (void)level;
    const auto* frame = planes ? static_cast<const VideoPlaneSet*>(planes[0]) : nullptr;
    if (frame) writePlanes(*frame, 0, frameHeight_);
}

// ---- GLPlaneTexture

GLPlaneTexture::GLPlaneTexture(GLSurfaceHost* host, int32_t index, int32_t width, int32_t height)
    : GLVideoTexture(host, width, height, 0), index_(index) {}

bool GLPlaneTexture::resize(int32_t width, int32_t height) {
    if (width == frameWidth_ && height == frameHeight_ && planeCount_ > 0) return true;
    deleteTextures();
    freePlanes();
    frameWidth_ = width;
    frameHeight_ = height;
    hasFrame_ = 0;
    return allocate();
}

bool GLPlaneTexture::prepare() {
    return prepareTextures();
}

// ---- GLOverlayBuffer

GLOverlayBuffer::~GLOverlayBuffer() {
    releaseTextures();
}

void GLOverlayBuffer::setSize(int32_t width, int32_t height) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    wantedWidth_ = std::max(0, width);
    wantedHeight_ = std::max(0, height);
}

uint8_t* GLOverlayBuffer::lockBuffer(const SRECT& rect, int32_t* rowBytes) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    Buffer& b = buffers_[1 - submitted_];
    const size_t wanted = size_t(wantedWidth_) * 4 * size_t(wantedHeight_);
    if (b.pixels.size() < wanted) {
        try {
            b.pixels.assign(wanted, 0);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    if (b.width != wantedWidth_ || b.height != wantedHeight_) {
        b.width = wantedWidth_;
        b.height = wantedHeight_;
        b.needsCreate = 1;
    }
    b.rowBytes = b.width * 4;
    if (rowBytes) *rowBytes = b.rowBytes;
    if (rect.xmin < 0 || rect.ymin < 0 || rect.xmin >= b.width || rect.ymin >= b.height) return nullptr;
    return b.pixels.data() + int64_t(rect.ymin) * b.rowBytes + int64_t(rect.xmin) * 4;
}

void GLOverlayBuffer::submit(const SRECT* sources, const SRECT* destinations, int32_t count) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    count_ = std::clamp(count, 0, kMaxRects);
    submitted_ = 1 - submitted_;
    buffers_[submitted_].dirty = 1;
    for (int32_t i = 0; i < count_; ++i) {
        sources_[i] = sources[i];
        destinations_[i] = destinations[i];
    }
}

void GLOverlayBuffer::clearAll() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (Buffer& b : buffers_) {
        b.needsCreate = 1;
        b.width = b.height = b.rowBytes = 0;
        b.pixels.clear();
        b.pixels.shrink_to_fit();
        b.dirty = 1;
    }
    count_ = 0;
}

void GLOverlayBuffer::releaseTextures() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    hostgl::GlContext* g = host_ ? host_->surfaceGL() : nullptr;
    for (Buffer& b : buffers_) {
        if (b.texture && g && !g->isLost()) g->DeleteTextures(1, &b.texture);
        b.texture = 0;
        b.needsCreate = 1;
    }
}

void GLOverlayBuffer::draw(int32_t dx, int32_t dy, GLBlitter& blitter, const float projection[4]) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    hostgl::GlContext* g = host_ ? host_->surfaceGL() : nullptr;
    if (!g || count_ == 0) return;
    Buffer& b = buffers_[submitted_];
    if (b.width <= 0 || b.height <= 0 || b.pixels.size() < size_t(b.rowBytes) * size_t(b.height)) return;
    g->ActiveTexture(hostgl::kTexture0);
    if (b.needsCreate || !b.texture) {
        if (!b.texture) g->GenTextures(1, &b.texture);
        g->BindTexture(hostgl::kTexture2D, b.texture);
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, int32_t(hostgl::kLinear));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, int32_t(hostgl::kLinear));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapS, int32_t(hostgl::kClampToEdge));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapT, int32_t(hostgl::kClampToEdge));
        g->PixelStorei(hostgl::kUnpackAlignment, 4);
        g->TexImage2D(hostgl::kTexture2D, 0, int32_t(hostgl::kRGBA), b.width, b.height, 0, hostgl::kRGBA,
                      hostgl::kUnsignedByte, b.pixels.data());
        b.needsCreate = 0;
        b.dirty = 0;
    } else {
        g->BindTexture(hostgl::kTexture2D, b.texture);
    }
    if (b.dirty) {
        std::vector<uint8_t> packed;
        for (int32_t i = 0; i < count_; ++i) {
            SRECT r = sources_[i];
            r.xmin = std::max(r.xmin, 0);
            r.ymin = std::max(r.ymin, 0);
            r.xmax = std::min(r.xmax, b.width);
            r.ymax = std::min(r.ymax, b.height);
            const int32_t w = r.xmax - r.xmin, h = r.ymax - r.ymin;
            if (w <= 0 || h <= 0) continue;
            packed.resize(size_t(w) * size_t(h) * 4);
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(packed.data() + size_t(y) * size_t(w) * 4,
                            b.pixels.data() + int64_t(r.ymin + y) * b.rowBytes + int64_t(r.xmin) * 4,
                            size_t(w) * 4);
            g->TexSubImage2D(hostgl::kTexture2D, 0, r.xmin, r.ymin, w, h, hostgl::kRGBA,
                             hostgl::kUnsignedByte, packed.data());
        }
        b.dirty = 0;
    }
    const float su = 1.0f / float(b.width), sv = 1.0f / float(b.height);
    for (int32_t i = 0; i < count_; ++i) {
        const SRECT& s = sources_[i];
        const SRECT& d = destinations_[i];
        const float x0 = float(d.xmin + dx), x1 = float(d.xmax + dx), y0 = float(d.ymin + dy),
                    y1 = float(d.ymax + dy);
        const float quad[16] = {
            x0, y0, su * float(s.xmin), sv * float(s.ymin), x1, y0, su * float(s.xmax), sv * float(s.ymin),
            x0, y1, su * float(s.xmin), sv * float(s.ymax), x1, y1, su * float(s.xmax), sv * float(s.ymax)};
        blitter.draw(projection, quad, nullptr, 0, true, GLBlitter::kSwizzle);
    }
    g->BindTexture(hostgl::kTexture2D, 0);
}

} // namespace player
