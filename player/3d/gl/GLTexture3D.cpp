#include "player/3d/gl/GLTexture3D.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/3d/TexturePixels.h"
#include "player/3d/gl/GLContext3D.h"
#include "player/3d/gl/GPUContextGuard.h"
#include "player/geometry/SRECT.h"
#include "player/render/gl/view/Context3DSurface.h"
#include "player/render/soft/bitmap/PixelCopy.h"

namespace player {

using namespace hostgl;

namespace {

uint32_t levelSize(uint32_t size, uint32_t level) {
    return level >= 32 ? 1 : std::max(1u, size >> level);
}

// Bytes a pixel of an uncompressed GL type takes.
uint32_t pixelBytes(uint32_t type) {
    return type == kUnsignedByte ? 4 : 2;
}

} // namespace

GLTexture3D::GLTexture3D(GLContext3D* context, uint32_t type, uint32_t width, uint32_t height,
                         uint32_t format, uint32_t optimizeForRenderToTexture, uint32_t streamingLevels)
    : TextureResource3D(context, type, width, height, format, optimizeForRenderToTexture,
                        std::min<uint32_t>(streamingLevels, 15)),
      target_(type == kResourceCubeTexture ? kTextureCubeMap : kTexture2D) {}

GLTexture3D::~GLTexture3D() {
    if (Context3DCore* c = context()) {
        c->unregisterResource(this);
        GLTexture3D::detachContext();
    }
}

GLContext3D* GLTexture3D::glContext() const {
    return static_cast<GLContext3D*>(context());
}

void GLTexture3D::deleteNames() {
    GLContext3D* c = glContext();
    GlContext* g = c ? c->gl() : nullptr;
    std::vector<uint32_t> names;
    for (uint32_t n : streaming_)
        if (n) names.push_back(n);
    if (main_) names.push_back(main_);
    if (renderCopy_) names.push_back(renderCopy_);
    if (g && !names.empty()) {
        GPUContextGuard guard(c->surface(), GPUContextGuard::kResources, c, GPUContextGuard::kCommands, c);
        if (guard.ok()) {
            c->surface()->prepareForDelete();
            g->DeleteTextures(int32_t(names.size()), names.data());
        }
        c->forgetTextureStamp(stamp());
    }
    std::fill(std::begin(streaming_), std::end(streaming_), 0u);
    main_ = sampled_ = renderCopy_ = 0;
}

void GLTexture3D::detachContext() {
    if (GLContext3D* c = glContext()) {
        deleteNames();
        c->releaseTextureAccounting(*this);
    }
    TextureResource3D::detachContext();
}

bool GLTexture3D::isValid() const {
    return main_ != 0 || (context() && TextureResource3D::isValid());
}

bool GLTexture3D::isComplete(bool baseLevelOnly) const {
    if (resourceType() == kResourceRectangleTexture) return uploaded_;
    return TextureResource3D::isComplete(baseLevelOnly);
}

void GLTexture3D::markAllLevelsUploaded(int32_t face) {
    if (resourceType() == kResourceRectangleTexture) uploaded_ = true;
    TextureResource3D::markAllLevelsUploaded(face);
}

bool GLTexture3D::isValidSize() const {
    if (resourceType() == kResourceCubeTexture)
        return width() >= 1 && width() <= 1024 && format() >= 1 && format() <= 15;
    return TextureResource3D::isValidSize();
}

void GLTexture3D::setGpuFormat(uint32_t mask) {
    if (resourceType() == kResourceRectangleTexture) return;
    gpuFormat = mask;
    if (mask == 0) setFormat(textureFormatInfo(format()).baseFormat == format() ? 1 : 11);
}

bool GLTexture3D::compressed() const {
    return textureFormatInfo(format()).minimumSize == 4;
}

uint32_t GLTexture3D::compressedLevelSize(uint32_t width, uint32_t height) const {
    const bool pvrtc = gpuFormat == GLContext3D::kPvrtcRgb || gpuFormat == GLContext3D::kPvrtcRgba;
    const uint32_t least = pvrtc ? 2 : 1;
    const uint32_t blocks = std::max(least, width / 4) * std::max(least, height / 4);
    return blocks * (gpuFormat == GLContext3D::kDxt5 ? 16 : 8);
}

bool GLTexture3D::findGLFormat() {
    GLContext3D* c = glContext();
    const uint32_t f = format();
    const bool colour = f == 6 || f == 12, alpha = f == 8 || f == 13;
    if ((colour || alpha) && resourceType() != kResourceRectangleTexture) {
        if (gpuFormat == 0) {
            const uint32_t want = colour ? GLContext3D::kDxt1 : GLContext3D::kDxt5;
            if (c->compressedFormats() & want) gpuFormat = want;
        }
        uint32_t internal = 0;
        if (colour && gpuFormat == GLContext3D::kDxt1) internal = kCompressedRgbDxt1;
        if (colour && gpuFormat == GLContext3D::kPvrtcRgb) internal = kCompressedRgbPvrtc4;
        if (alpha && gpuFormat == GLContext3D::kDxt5) internal = kCompressedRgbaDxt5;
        if (alpha && gpuFormat == GLContext3D::kPvrtcRgba) internal = kCompressedRgbaPvrtc4;
        internalFormat_ = internal, glFormat_ = 0, glType_ = 0;
        return internal != 0;
    }
    const GLContext3D::FormatRow& row = c->formatRow(f);
    internalFormat_ = row.internalFormat, glFormat_ = row.glFormat, glType_ = row.type;
    return internalFormat_ != 0;
}

bool GLTexture3D::canRenderTo() {
    GLContext3D* c = glContext();
    if (main_) return true;
    if (!c || !isValidSize() || !findGLFormat()) return false;
    appliedValid = false;
    needsMipmaps = 0;
    c->cache().unitStamp[0] = 0;
    GPUContextGuard guard(c->surface(), GPUContextGuard::kResources, c, GPUContextGuard::kCommands, c);
    if (!guard.ok()) return false;
    GlContext& g = *c->gl();
    while (g.GetError() != kNoError) {
    }
    if (c->cache().activeUnit != 0) g.ActiveTexture(kTexture0), c->cache().activeUnit = 0;
    const bool rectangle = resourceType() == kResourceRectangleTexture;
    const bool cube = resourceType() == kResourceCubeTexture;
    uint32_t w = width(), h = height();
    levelShift_ = 0;
    if (cube)
        while (w > c->maxCubeSize() && w > 1) w /= 2, h /= 2, levelShift_++;
    const uint32_t levels = rectangle ? 1 : mipLevelCount(w, h, 0);
    const uint32_t textures = rectangle ? 1 : std::min(streamingLevels(), levels - 1) + 1;
    // Zeroes for the largest level: new storage never shows what GPU memory held.
    const size_t largest = compressed() ? compressedLevelSize(w, h) : size_t(w) * h * pixelBytes(glType_);
    const std::vector<uint8_t> zero(largest);
    for (uint32_t j = 0; j < textures; j++) {
        uint32_t name = 0;
        g.GenTextures(1, &name);
        (j == 0 ? main_ : streaming_[j]) = name;
        g.BindTexture(target_, name);
        for (uint32_t l = j; l < levels; l++) {
            const uint32_t lw = levelSize(w, l), lh = levelSize(h, l);
            for (uint32_t face = 0; face < (cube ? 6u : 1u); face++) {
                const uint32_t t = cube ? kTextureCubeMapPositiveX + face : kTexture2D;
                if (compressed())
                    g.CompressedTexImage2D(t, int32_t(l - j), internalFormat_, int32_t(lw), int32_t(lh), 0,
                                           int32_t(compressedLevelSize(lw, lh)), zero.data());
                else
                    g.TexImage2D(t, int32_t(l - j), int32_t(internalFormat_), int32_t(lw), int32_t(lh), 0,
                                 glFormat_, glType_, zero.data());
            }
        }
        if (rectangle) {
            g.TexParameteri(target_, kTextureWrapS, int32_t(kClampToEdge));
            g.TexParameteri(target_, kTextureWrapT, int32_t(kClampToEdge));
            g.TexParameteri(target_, kTextureMinFilter, int32_t(kLinear));
            g.TexParameteri(target_, kTextureMagFilter, int32_t(kLinear));
        }
    }
    g.BindTexture(target_, 0);
    sampled_ = main_;
    if (g.GetError() != kNoError) {
        deleteNames();
        return false;
    }
    return true;
}

bool GLTexture3D::upload(const uint8_t* pixels, uint32_t rowBytes, uint32_t format, uint32_t width,
                         uint32_t height, bool inverted) {
    GLContext3D* c = glContext();
    if (!c || !pixels || !canRenderTo() || !isValid()) return false;
    const bool rectangle = resourceType() == kResourceRectangleTexture;
    const bool cube = resourceType() == kResourceCubeTexture;
    const uint32_t L = rectangle ? 0 : uploadLevel;
    const int32_t face = cube ? std::clamp(uploadFace, 0, 5) : 0;
    if (rectangle && (textureFormatInfo(format).minimumSize == 4 || width < 1 || height < 1)) return false;
    if (L >= 32 || ((this->width() >> L) == 0 && (this->height() >> L) == 0)) return false;
    const uint32_t lw = levelSize(this->width(), L), lh = levelSize(this->height(), L);
    const bool isCompressed = compressed();

    std::unique_ptr<uint8_t[]> converted;
    std::vector<uint8_t> buffer;
    const uint8_t* data = pixels;
    uint32_t dataRowBytes = rowBytes;
    const uint32_t base = textureFormatInfo(this->format()).baseFormat;
    if (!isCompressed) {
        uint32_t stride = rowBytes;
        if (textureFormatInfo(format).baseFormat != base) {
            // Read the rows upright first, then convert them.
            std::vector<uint8_t> upright;
            if (inverted) {
                upright.resize(size_t(rowBytes) * height);
                for (uint32_t r = 0; r < height; r++)
                    std::memcpy(upright.data() + size_t(r) * rowBytes,
                                pixels + size_t(height - 1 - r) * rowBytes, rowBytes);
                inverted = false;
            }
            converted = convertTexturePixels(*this, upright.empty() ? pixels : upright.data(), format,
                                             rowBytes, width, height, this->format(), &stride);
            if (!converted) return false;
            data = converted.get();
        }
        const uint32_t bpp = pixelBytes(glType_);
        // Data in BGRA order goes into RGBA storage with red and blue exchanged.
        const bool swap = base == 1 && glFormat_ == kRGBA;
        const bool rotate = this->format() == 10;
        if (width != lw || height != lh || inverted || stride != lw * bpp || swap || rotate) {
            buffer.assign(size_t(lw) * lh * bpp, 0);
            const uint32_t columns = std::min(width, lw);
            for (uint32_t r = 0; r < std::min(height, lh); r++) {
                const uint8_t* in = data + size_t(inverted ? height - 1 - r : r) * stride;
                uint8_t* out = buffer.data() + size_t(r) * lw * bpp;
                std::memcpy(out, in, size_t(columns) * bpp);
                if (swap)
                    for (uint32_t x = 0; x < columns; x++) std::swap(out[x * 4], out[x * 4 + 2]);
                if (rotate)
                    for (uint32_t x = 0; x < columns; x++) {
                        uint16_t v;
                        std::memcpy(&v, out + x * 2, 2);
                        v = uint16_t(v << 4 | v >> 12);
                        std::memcpy(out + x * 2, &v, 2);
                    }
            }
            data = buffer.data();
        }
        dataRowBytes = lw * bpp;
    } else if (format == 1) {
        // 32-bit pixels for a compressed texture: the level's size of them,
        // upright, encoded into the texture's blocks.
        buffer.assign(size_t(lw) * lh * 4, 0);
        for (uint32_t r = 0; r < std::min(height, lh); r++)
            std::memcpy(buffer.data() + size_t(r) * lw * 4,
                        pixels + size_t(inverted ? height - 1 - r : r) * rowBytes,
                        size_t(std::min(width, lw)) * 4);
        converted =
            convertTexturePixels(*this, buffer.data(), 1, lw * 4, lw, lh, this->format(), &dataRowBytes);
        if (!converted) return false;
        data = converted.get();
    }

    // A cube larger than the device takes is stored halved.
    uint32_t glLevel = L, gw = lw, gh = lh;
    std::vector<uint8_t> halved;
    if (cube && levelShift_) {
        if (isCompressed) {
            if (L < levelShift_) return true; // finer than the reduced chain
            glLevel = L - levelShift_;
        } else {
            if ((lw >> levelShift_) == 0) {
                // The level vanishes after the shift: the reduced chain is
                // complete from the others.
                markLevelUploaded(face, L);
                return true;
            }
            if (pixelBytes(glType_) != 4) return false;
            std::vector<uint8_t> current(data, data + size_t(dataRowBytes) * gh);
            for (uint32_t i = 0; i < levelShift_; i++) {
                const uint32_t hw = std::max(1u, gw / 2), hh = std::max(1u, gh / 2);
                halved.assign(size_t(hw) * hh * 4, 0);
                SRECT rect;
                rect.xmin = 0, rect.xmax = int32_t(hw), rect.ymin = 0, rect.ymax = int32_t(hh);
                if (gw >= 2 && gh >= 2)
                    halveBitmap32(current.data(), int64_t(gw) * 4, 5, halved.data(), int64_t(hw) * 4, rect);
                else
                    std::memcpy(halved.data(), current.data(), halved.size());
                current.swap(halved);
                gw = hw, gh = hh;
            }
            halved.swap(current);
            data = halved.data();
            dataRowBytes = gw * 4;
        }
    }
    if (isCompressed)
        gw = levelSize(this->width() >> levelShift_, glLevel),
        gh = levelSize(this->height() >> levelShift_, glLevel);

    GPUContextGuard guard(c->surface(), GPUContextGuard::kResources, c, GPUContextGuard::kCommands, c);
    if (!guard.ok()) return false;
    GlContext& g = *c->gl();
    if (c->cache().activeUnit != 0) g.ActiveTexture(kTexture0), c->cache().activeUnit = 0;
    g.PixelStorei(kUnpackAlignment, this->format() == 9 || this->format() == 10 ? 2 : 4);
    const uint32_t s = streamingLevels();
    const int32_t lowest = lowestUsableLevel();
    const uint32_t sPrime = lowest >= 1 && uint32_t(lowest) <= s - 1 ? uint32_t(lowest) : s;
    const uint32_t D = s ? std::min(glLevel, sPrime) : 0;
    const uint32_t t = cube ? kTextureCubeMapPositiveX + uint32_t(face) : kTexture2D;
    for (uint32_t k = 0; k <= D; k++) {
        const uint32_t name = k == 0 ? main_ : streaming_[k];
        if (!name) continue;
        g.BindTexture(target_, name);
        if (isCompressed)
            g.CompressedTexImage2D(t, int32_t(glLevel - k), internalFormat_, int32_t(gw), int32_t(gh), 0,
                                   int32_t(compressedLevelSize(gw, gh)), data);
        else
            g.TexImage2D(t, int32_t(glLevel - k), int32_t(internalFormat_), int32_t(gw), int32_t(gh), 0,
                         glFormat_, glType_, data);
        if (cube) {
            g.TexParameteri(target_, kTextureWrapS, int32_t(kClampToEdge));
            g.TexParameteri(target_, kTextureWrapT, int32_t(kClampToEdge));
        }
    }
    g.BindTexture(target_, 0);
    if (rectangle)
        uploaded_ = true;
    else
        markLevelUploaded(face, L);
    if (s) {
        const int32_t m = lowestUsableLevel();
        uint32_t next = sampled_;
        if (m > 0 && uint32_t(m) <= s && streaming_[m]) {
            next = streaming_[m];
        } else if (m == 0) {
            next = main_;
            std::vector<uint32_t> names;
            for (uint32_t& n : streaming_)
                if (n) names.push_back(n), n = 0;
            if (!names.empty()) g.DeleteTextures(int32_t(names.size()), names.data());
        }
        if (next != sampled_) {
            sampled_ = next;
            c->forgetTextureStamp(stamp());
        }
    }
    appliedValid = false;
    c->cache().unitStamp[0] = 0;
    needsMipmaps = 0;
    if (renderCopy_) {
        g.DeleteTextures(1, &renderCopy_);
        renderCopy_ = 0;
    }
    return true;
}

bool GLTexture3D::prepareRenderCopy(int32_t) {
    GLContext3D* c = glContext();
    if (!c || !c->renderCopyQuirk() || renderCopy_ || resourceType() == kResourceRectangleTexture)
        return true;
    GlContext& g = *c->gl();
    g.GenTextures(1, &renderCopy_);
    g.BindTexture(target_, renderCopy_);
    const uint32_t zero = 0;
    for (uint32_t f = 0; f < (target_ == kTextureCubeMap ? 6u : 1u); f++)
        g.TexImage2D(target_ == kTextureCubeMap ? kTextureCubeMapPositiveX + f : kTexture2D, 0,
                     int32_t(internalFormat_), 1, 1, 0, glFormat_, glType_, &zero);
    g.TexParameteri(target_, kTextureMinFilter, int32_t(kNearest));
    g.TexParameteri(target_, kTextureMagFilter, int32_t(kNearest));
    g.TexParameteri(target_, kTextureWrapS, int32_t(kClampToEdge));
    g.TexParameteri(target_, kTextureWrapT, int32_t(kClampToEdge));
    g.BindTexture(target_, 0);
    c->cache().unitStamp[0] = 0;
    if (g.GetError() != kNoError) {
        g.DeleteTextures(1, &renderCopy_);
        renderCopy_ = 0;
    }
    return true;
}

void GLTexture3D::copyFromFramebuffer(int32_t face) {
    GLContext3D* c = glContext();
    if (!c || !renderCopy_) return;
    GlContext& g = *c->gl();
    if (c->cache().activeUnit != 0) g.ActiveTexture(kTexture0), c->cache().activeUnit = 0;
    g.BindTexture(target_, renderCopy_);
    const uint32_t t = target_ == kTextureCubeMap ? kTextureCubeMapPositiveX + uint32_t(face) : kTexture2D;
    g.CopyTexImage2D(t, 0, internalFormat_, 0, 0, int32_t(width()), int32_t(height()), 0);
    g.BindTexture(target_, 0);
    c->cache().unitStamp[0] = 0;
}

} // namespace player
