#include "player/render/gl/compositing/GLTexture.h"

#include <new>
#include <vector>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/compositing/OffscreenLayer.h"
#include "player/render/gl/compositing/TextureFormats.h"
#include "player/render/gl/device/GLErrors.h"
#include "player/render/soft/bitmap/GpuFrameSink.h"
#include "player/render/soft/bitmap/SBitmapCore.h"

namespace player {

namespace {

// The GPU cannot take these layouts directly: formats 5 and 6 keep alpha in
// bit 15 where 5-5-5-1 texels keep it in bit 0, and 10 and 13 leave their
// fourth byte undefined where the texture reads alpha.
bool mustConvert(int32_t format) {
    return format == 5 || format == 6 || format == 10 || format == 13;
}

} // namespace

void GLTexture::release(GLCompositingContext* context, bool keepName) {
    if (name_ != 0 && !keepName && context) {
        context->ensureCurrent();
        context->flushTriangleBatch();
        hostgl::GlContext* g = context->gl();
        if (g && !g->isLost()) g->DeleteTextures(1, &name_);
    }
    name_ = 0;
    format_ = TextureFormatTable::kNone;
    width_ = height_ = requestedWidth_ = requestedHeight_ = 0;
    filter_ = hostgl::kNearest;
    bound_ = 0;
}

bool GLTexture::bind(GLCompositingContext& context, int32_t unit, int32_t filter) {
    if (name_ == 0) return false;
    context.ensureCurrent();
    hostgl::GlContext* g = context.gl();
    if (!g) return false;
    g->ActiveTexture(hostgl::kTexture0 + uint32_t(unit));
    g->BindTexture(hostgl::kTexture2D, name_);
    const uint32_t wanted = filter == 2 ? hostgl::kLinear : hostgl::kNearest;
    if (wanted != filter_) {
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, int32_t(wanted));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, int32_t(wanted));
        filter_ = wanted;
    }
    bound_ = 1;
    return true;
}

void GLTexture::unbind(GLCompositingContext& context, int32_t unit) {
    context.ensureCurrent();
    if (hostgl::GlContext* g = context.gl()) {
        g->ActiveTexture(hostgl::kTexture0 + uint32_t(unit));
        g->BindTexture(hostgl::kTexture2D, 0);
    }
    bound_ = 0;
}

bool GLTexture::allocate(GLCompositingContext& context, int32_t width, int32_t height, int32_t format) {
    context.ensureCurrent();
    hostgl::GlContext* g = context.gl();
    if (format < 0 || format > 15 || width <= 0 || height <= 0 || !g) {
        release(&context, false);
        return false;
    }
    const TextureFormatTable& table = context.textureFormats();
    const int32_t f = table[format].uses;
    if (name_ != 0) {
        if (f == format_ && width == requestedWidth_ && height == requestedHeight_) {
            lost_ = 0;
            return true;
        }
    } else {
        g->GenTextures(1, &name_);
        if (name_ == 0) return false;
    }
    format_ = f;
    requestedWidth_ = width_ = width;
    requestedHeight_ = height_ = height;
    context.clampTextureSize(width_, height_);
    const TextureFormat& e = table[f];
    // Layouts the GPU reads with another alpha are held as RGBA.
    const uint32_t internal = mustConvert(f) && e.internalFormat != e.format ? e.format : e.internalFormat;
    // The device's storage hint is never given: outside its device the
    // value is an invalid enum, which would fail the upload's check.
    g->BindTexture(hostgl::kTexture2D, name_);
    g->TexImage2D(hostgl::kTexture2D, 0, int32_t(internal), width_, height_, 0, e.format, e.type, nullptr);
    g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, int32_t(filter_));
    g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, int32_t(filter_));
    g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapS, int32_t(hostgl::kClampToEdge));
    g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapT, int32_t(hostgl::kClampToEdge));
    g->BindTexture(hostgl::kTexture2D, 0);
    lost_ = 0;
    return true;
}

bool GLTexture::upload(GLCompositingContext& context, int32_t x, int32_t y, int32_t width, int32_t height,
                       const uint8_t* pixels, int32_t rowBytes, int32_t sourceFormat,
                       const uint32_t* palette) {
    if (name_ == 0 || !pixels || width <= 0 || height <= 0) return false;
    context.ensureCurrent();
    hostgl::GlContext* g = context.gl();
    if (!g) return false;
    // Into a texture clamped below its requested size the rows are scaled.
    int32_t sx = x, sy = y, sw = width, sh = height;
    bool scaled = false;
    if (height_ != requestedHeight_) {
        sh = int32_t(int64_t(height) * height_ / requestedHeight_);
        sy = int32_t(int64_t(y) * height_ / requestedHeight_);
        scaled = true;
    }
    if (width_ != requestedWidth_) {
        sw = int32_t(int64_t(width) * width_ / requestedWidth_);
        sx = int32_t(int64_t(x) * width_ / requestedWidth_);
        scaled = true;
    }
    if (sw <= 0 || sh <= 0) return true;
    const TextureFormat& e = context.textureFormats()[format_];
    const int32_t b = e.bits;
    if (b == 0) return false;
    const bool packed = int64_t(rowBytes) * 8 == int64_t(sw) * b;
    const bool direct = sourceFormat == format_ && !scaled && !mustConvert(format_) && rowBytes > 0 &&
                        (packed || context.hasUnpackRowLength());
    std::vector<uint8_t> converted;
    const uint8_t* data = pixels;
    int32_t stride = rowBytes;
    bool rowLength = false;
    drainErrors(*g);
    if (direct) {
        if (!packed) {
            g->PixelStorei(hostgl::kUnpackRowLength, int32_t(int64_t(rowBytes) * 8 / b));
            rowLength = true;
        }
    } else {
        const int64_t convertedStride = int64_t(sw) * b / 8;
        const int64_t bytes = convertedStride * sh;
        std::unique_ptr<RowConverter> source =
            makeRowConverter(sourceFormat, const_cast<uint8_t*>(pixels), rowBytes, width, height, palette);
        if (!source || bytes <= 0 || bytes > int64_t(0x7FFFFFFF)) return false;
        try {
            converted.assign(size_t(bytes), 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::unique_ptr<RowConverter> destination =
            makeUploadConverter(format_, converted.data(), int32_t(convertedStride), sw, sh,
                                sourceFormat != TextureFormatTable::kRgba4444);
        if (!destination) return false;
        resampleRows(*source, *destination);
        data = converted.data();
        stride = int32_t(convertedStride);
    }
    static constexpr int32_t kAlignment[8] = {8, 1, 2, 1, 4, 1, 2, 1};
    g->PixelStorei(hostgl::kUnpackAlignment,
                   kAlignment[(uint32_t(stride) | uint32_t(reinterpret_cast<uintptr_t>(data))) & 7]);
    g->BindTexture(hostgl::kTexture2D, name_);
    if (sx != 0 || sy != 0 || sw != width_ || sh != height_) {
        g->TexSubImage2D(hostgl::kTexture2D, 0, sx, sy, sw, sh, e.format, e.type, data);
    } else {
        const uint32_t internal =
            mustConvert(format_) && e.internalFormat != e.format ? e.format : e.internalFormat;
        g->TexImage2D(hostgl::kTexture2D, 0, int32_t(internal), width_, height_, 0, e.format, e.type, data);
    }
    const uint32_t error = g->GetError();
    if (error == hostgl::kOutOfMemory) context.reportOutOfMemory();
    if (rowLength) g->PixelStorei(hostgl::kUnpackRowLength, 0);
    g->BindTexture(hostgl::kTexture2D, 0);
    return error == hostgl::kNoError;
}

bool GLTexture::clearToColor(GLCompositingContext& context, const SRECT& rect, uint32_t argb) {
    context.ensureCurrent();
    context.flushTriangleBatch();
    if (!isReady() || rect.xmax <= rect.xmin || rect.ymax <= rect.ymin) return false;
    OffscreenLayer* layer = context.acquireLayer(true, width_, height_);
    if (!layer) return false;
    layer->attachTexture(name_, width_, height_);
    // Texels kept B, G, R, A take the colour so.
    const uint32_t colour = context.formatNeedsSwizzle(format_)
                                ? (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16)
                                : argb;
    const bool ok = layer->reset(context, OffscreenLayer::kAttachedTexture) && context.pushTarget(layer);
    if (ok) {
        SRECT r = rect;
        if (context.flipY()) {
            r.ymin = height_ - rect.ymax;
            r.ymax = height_ - rect.ymin;
        }
        context.clearTargetRect(&r, colour);
        context.popTarget();
        layer->finish(context);
    }
    context.returnLayer(layer);
    return ok;
}

bool GLTexture::drawInto(GLCompositingContext& context, GPUTextureSource& source, const SRECT& sourceRect,
                         const SRECT& destinationRect, int32_t blendMode) {
    context.ensureCurrent();
    if (!isReady()) return false;
    OffscreenLayer* layer = context.acquireLayer(true, width_, height_);
    if (!layer) return false;
    layer->attachTexture(name_, width_, height_);
    bool ok = layer->reset(context, OffscreenLayer::kAttachedTexture) && context.pushTarget(layer);
    if (ok) {
        ok = context.drawTexture(source, sourceRect, destinationRect, nullptr, blendMode) &&
             context.drawUnitQuad();
        context.popTarget();
        layer->finish(context);
    }
    context.returnLayer(layer);
    return ok;
}

// ---- A store's texture

StoreGLTexture::~StoreGLTexture() {
    texture_.release(context_, false);
}

bool StoreGLTexture::allocate(int32_t width, int32_t height) {
    // The store's owner may have changed since the texture was made (a
    // context made again after a loss).
    context_ = dynamic_cast<GLCompositingContext*>(store_ ? store_->textureOwner() : nullptr);
    width_ = width;
    height_ = height;
    return context_ != nullptr && width > 0 && height > 0;
}

bool StoreGLTexture::upload(const uint8_t* data, int32_t rowBytes, int32_t textureFormat,
                            const uint32_t* palette) {
    holds_ = 0;
    if (!context_) return false;
    if (!texture_.allocate(*context_, width_, height_, textureFormat)) return false;
    if (!texture_.upload(*context_, 0, 0, width_, height_, data, rowBytes, textureFormat, palette))
        return false;
    holds_ = 1;
    ++uploads_;
    return true;
}

bool StoreGLTexture::bind(TextureOwner* owner, int32_t unit, int32_t filter) {
    auto* context = dynamic_cast<GLCompositingContext*>(owner);
    return context && texture_.bind(*context, unit, filter);
}

void StoreGLTexture::release(TextureOwner*, int32_t) {
    texture_.release(context_, false);
    holds_ = 0;
}

void StoreGLTexture::detachContext() {
    texture_.release(context_, false);
    context_ = nullptr;
    holds_ = 0;
}

// ---- The sources

bool StoreTextureSource::bind(GLCompositingContext& context, int32_t unit, int32_t levelBias,
                              int32_t filter) {
    return store_ && store_->uploadTexture(&context, unit, levelBias, filter);
}

void StoreTextureSource::unbind(GLCompositingContext& context, int32_t unit) {
    if (hostgl::GlContext* g = context.gl()) {
        g->ActiveTexture(hostgl::kTexture0 + uint32_t(unit));
        g->BindTexture(hostgl::kTexture2D, 0);
    }
}

// A GPU frame's textures are larger than the frame, which starts at their
// top-left texel: the sampling spans the whole allocation.
int32_t StoreTextureSource::width() const {
    if (!store_) return 0;
    return frameSinkOf(store_) ? frameSinkOf(store_)->textureWidth() : store_->width();
}

int32_t StoreTextureSource::height() const {
    if (!store_) return 0;
    return frameSinkOf(store_) ? frameSinkOf(store_)->textureHeight() : store_->height();
}

uint32_t StoreTextureSource::flags(const GLCompositingContext& context) const {
    return store_ ? store_->textureFlags(&context) : 0;
}

bool GLTextureRef::bind(GLCompositingContext& context, int32_t unit, int32_t, int32_t filter) {
    hostgl::GlContext* g = context.gl();
    if (!g) return false;
    g->ActiveTexture(hostgl::kTexture0 + uint32_t(unit));
    g->BindTexture(hostgl::kTexture2D, name_);
    const int32_t wanted = int32_t(filter == 2 ? hostgl::kLinear : hostgl::kNearest);
    g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, wanted);
    g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, wanted);
    return true;
}

void GLTextureRef::unbind(GLCompositingContext& context, int32_t unit) {
    if (hostgl::GlContext* g = context.gl()) {
        g->ActiveTexture(hostgl::kTexture0 + uint32_t(unit));
        g->BindTexture(hostgl::kTexture2D, 0);
    }
}

} // namespace player
