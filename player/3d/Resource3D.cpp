#include "player/3d/Resource3D.h"

#include <algorithm>

#include "player/3d/Context3DCore.h"
#include "player/3d/shader/ShaderValidator.h"

namespace player {

Resource3D::Resource3D(Context3DCore* context) : context_(context) {
    if (context_) {
        stamp_ = context_->nextStamp();
        context_->registerResource(this);
    }
}

Resource3D::~Resource3D() {
    if (context_) context_->unregisterResource(this);
}

void Resource3D::release() {
    if (--refCount_ > 0) return;
    if (context_ && pendingUses_ != 0) {
        context_->defer(this);
        return;
    }
    delete this;
}

void Resource3D::touch() {
    if (context_) stamp_ = context_->nextStamp();
}

TextureResource3D::TextureResource3D(Context3DCore* context, uint32_t type, uint32_t width, uint32_t height,
                                     uint32_t format, uint32_t optimizeForRenderToTexture,
                                     uint32_t streamingLevels)
    : Resource3D(context), type_(type), optimizeForRenderToTexture_(optimizeForRenderToTexture),
      format_(format), streamingLevels_(streamingLevels), width_(width),
      height_(type == kResourceCubeTexture ? width : height) {
    // Every level of the chain starts missing.
    uint32_t levels = 0;
    for (uint32_t v = width_ | height_; v; v >>= 1) levels++;
    const uint32_t mask = levels >= 32 ? 0xFFFFFFFFu : (1u << levels) - 1;
    for (int f = 0; f < faces(); f++) missing_[f] = mask;
    missingUnion_ = mask;
    updateLowestUsableLevel();
}

bool TextureResource3D::isValid() const {
    return format_ >= 1 && format_ <= 15 && width_ != 0 && height_ != 0;
}

bool TextureResource3D::isValidSize() const {
    const Context3DCore* c = context();
    if (!c) return false;
    if (type_ == kResourceCubeTexture) return width_ <= 1024;
    if (type_ == kResourceRectangleTexture) {
        if (format_ == 6 || format_ == 8) return false;
        return width_ <= c->maxBackBufferSize() && height_ <= c->maxBackBufferSize();
    }
    return width_ <= c->maxTextureSize() && height_ <= c->maxTextureSize();
}

bool TextureResource3D::isComplete(bool baseLevelOnly) const {
    for (int f = 0; f < faces(); f++)
        if (baseLevelOnly ? (missing_[f] & 1) : missing_[f]) return false;
    return true;
}

void TextureResource3D::markAllLevelsUploaded(int32_t face) {
    if (face < 0 || face >= faces()) face = 0;
    missing_[face] = 0;
    missingUnion_ = 0;
    for (int f = 0; f < faces(); f++) missingUnion_ |= missing_[f];
    updateLowestUsableLevel();
}

void TextureResource3D::markLevelUploaded(int32_t face, uint32_t level) {
    if (face < 0 || face >= faces() || level >= 32) return;
    missing_[face] &= ~(1u << level);
    missingUnion_ = 0;
    for (int f = 0; f < faces(); f++) missingUnion_ |= missing_[f];
    updateLowestUsableLevel();
}

void TextureResource3D::updateLowestUsableLevel() {
    if (streamingLevels_ == 0) {
        lowestUsableLevel_ = 0;
        return;
    }
    if (streamingLevels_ < 32 && (missingUnion_ >> streamingLevels_) != 0) {
        lowestUsableLevel_ = -1;
        return;
    }
    int32_t bits = 0;
    for (uint32_t v = missingUnion_; v; v >>= 1) bits++;
    lowestUsableLevel_ = bits;
}

IndexBufferResource3D::IndexBufferResource3D(Context3DCore* context, uint32_t numIndices)
    : Resource3D(context), numIndices_(numIndices) {
    missing.reset(numIndices);
}

bool IndexBufferResource3D::uploadShorts(const uint16_t* source, uint32_t startOffset, uint32_t count) {
    if (uint64_t(startOffset) + count > numIndices_) return false;
    if (count == numIndices_) minIndex = 0xFFFF, maxIndex = 0;
    for (uint32_t i = 0; i < count; i++)
        minIndex = std::min(minIndex, source[i]), maxIndex = std::max(maxIndex, source[i]);
    return missing.markUploaded(startOffset, count);
}

bool IndexBufferResource3D::uploadInts(const uint32_t* source, uint32_t startOffset, uint32_t count) {
    if (uint64_t(startOffset) + count > numIndices_) return false;
    if (!trackIndexRange32(*this, source, count, nullptr)) return false;
    return missing.markUploaded(startOffset, count);
}

VertexBufferResource3D::VertexBufferResource3D(Context3DCore* context, uint32_t numVertices,
                                               uint32_t data32PerVertex)
    : Resource3D(context), numVertices_(numVertices), data32PerVertex_(data32PerVertex) {
    missing.reset(numVertices);
}

bool VertexBufferResource3D::uploadBytes(const uint8_t* source, uint32_t stride, uint32_t startVertex,
                                         uint32_t count) {
    if (!source || count == 0 || uint64_t(startVertex) + count > numVertices_ || stride == 0 ||
        stride < data32PerVertex_ * 4)
        return false;
    return uploadVertices(startVertex, count);
}

bool VertexBufferResource3D::uploadDoubles(const double* source, uint32_t startVertex, uint32_t count) {
    if (!source || count == 0 || uint64_t(startVertex) + count > numVertices_) return false;
    return uploadVertices(startVertex, count);
}

bool ProgramResource3D::upload(const uint8_t* vertex, uint32_t vertexLength, const uint8_t* fragment,
                               uint32_t fragmentLength, qvmplus::Toplevel* toplevel,
                               vgsl::ShaderErrorReporter& reporter) {
    uploaded_ = false;
    const uint32_t level = context() && context()->isUnconstrainedProfile() ? 1 : 0;
    if (!vgsl::validateShaderBytecode(fragment, fragmentLength, false, level, reporter, toplevel, "fragment"))
        return false;
    if (!vgsl::validateShaderBytecode(vertex, vertexLength, false, level, reporter, toplevel, "vertex"))
        return false;
    vgsl::analyseShaderUsage(fragment, fragmentLength, fragmentUsage);
    vgsl::analyseShaderUsage(vertex, vertexLength, vertexUsage);
    if (!vgsl::checkShaderLinkage(fragmentUsage, vertexUsage, reporter, toplevel)) return false;
    if (!build(vertex, vertexLength, fragment, fragmentLength, reporter)) return false;
    uploaded_ = true;
    touch();
    if (context()) context()->onProgramUploaded(this);
    return true;
}

bool trackIndexRange16(IndexBufferResource3D& buffer, const uint16_t* source, uint32_t count,
                       uint16_t* destination) {
    if (count > buffer.numIndices()) return false;
    if (count == buffer.numIndices()) buffer.minIndex = 0xFFFF, buffer.maxIndex = 0;
    for (uint32_t i = 0; i < count; i++) {
        buffer.minIndex = std::min(buffer.minIndex, source[i]);
        buffer.maxIndex = std::max(buffer.maxIndex, source[i]);
        if (destination) destination[i] = source[i];
    }
    return true;
}

bool trackIndexRange32(IndexBufferResource3D& buffer, const uint32_t* source, uint32_t count,
                       uint16_t* destination) {
    if (count > buffer.numIndices()) return false;
    if (count == buffer.numIndices()) buffer.minIndex = 0xFFFF, buffer.maxIndex = 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint16_t index = uint16_t(source[i]);
        buffer.minIndex = std::min(buffer.minIndex, index);
        buffer.maxIndex = std::max(buffer.maxIndex, index);
        if (destination) destination[i] = index;
    }
    return true;
}

} // namespace player
