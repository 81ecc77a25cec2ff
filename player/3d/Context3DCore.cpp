#include "player/3d/Context3DCore.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerTelemetry.h"
#include "player/telemetry/Telemetry.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace player {

namespace {

constexpr TextureFormatInfo kFormats[] = {
#define TEXTURE_FORMAT(format, size, minimumProfile, renderable, samplerFormat, minimumSize, baseFormat)     \
    {format, size, minimumProfile, renderable, samplerFormat, minimumSize, baseFormat},
#include "player/3d/TextureFormats.def"
#undef TEXTURE_FORMAT
};

constexpr uint32_t kMaxDrawRange = 1u << 24;

bool ownedValid(const Resource3D* r, const Context3DCore* c) {
    return r && r->context() == c && r->isValid();
}

} // namespace

SamplerState SamplerState::of(const vgsl::Source& s) {
    SamplerState st;
    st.low = uint32_t(s.number) | uint32_t(s.offset) << 16 | uint32_t(s.swizzle) << 24;
    st.high = uint32_t(s.type) | uint32_t(s.indexType) << 8 | uint32_t(s.indexComponent) << 16 |
              uint32_t(s.indirect) << 24;
    return st;
}

int32_t context3DEnumValue(Context3DEnum kind, const char* name) {
    if (!name) return -1;
    struct Row {
        Context3DEnum kind;
        const char* name;
        int32_t value;
    };
    static constexpr Row kRows[] = {
#define CONTEXT3D_ENUM(k, n, v) {Context3DEnum::k, n, v},
#include "player/3d/Context3DEnums.def"
#undef CONTEXT3D_ENUM
    };
    for (const Row& r : kRows)
        if (r.kind == kind && std::strcmp(r.name, name) == 0) return r.value;
    return -1;
}

uint32_t vertexFormatBytes(uint32_t format) {
    switch (format) {
    case 16:
        return 4;
    case 32:
        return 8;
    case 48:
        return 12;
    case 64:
        return 16;
    case 65:
        return 4;
    default:
        return 0;
    }
}

const TextureFormatInfo& textureFormatInfo(uint32_t format) {
    return kFormats[format < std::size(kFormats) ? format : 0];
}

Context3DCore::Context3DCore(Context3DProfile profile) : profile_(profile), state_(&drawState_) {
    const uint32_t mib = 1u << 20;
    memoryLimit_[kResourceTexture] = 512 * mib;
    memoryLimit_[kResourceCubeTexture] = 256 * mib;
    memoryLimit_[kResourceProgram] = 16 * mib;
    memoryLimit_[kResourceIndexBuffer] = 128 * mib;
    memoryLimit_[kResourceVertexBuffer] = 256 * mib;
    memoryLimit_[kResourceRectangleTexture] = 512 * mib;
    for (uint32_t t : {1, 2, 4, 5, 6, 7}) countLimit_[t] = 4096;
}

Context3DCore::~Context3DCore() {
    tearDown();
}

template <class T>
void Context3DCore::swapReference(T*& slot, T* value) {
    if (slot == value) return;
    if (value) value->addRef();
    T* old = slot;
    slot = value;
    if (old) old->release();
}

void Context3DCore::tearDown() {
    if (tornDown_) return;
    tornDown_ = true;
    DrawState3D& s = drawState_;
    swapReference(s.program, static_cast<ProgramResource3D*>(nullptr));
    swapReference(s.indexBuffer, static_cast<IndexBufferResource3D*>(nullptr));
    for (VertexStream& v : s.vertexStream)
        swapReference(v.buffer, static_cast<VertexBufferResource3D*>(nullptr));
    for (TextureResource3D*& t : s.samplerTexture) swapReference(t, static_cast<TextureResource3D*>(nullptr));
    swapReference(s.renderTexture, static_cast<TextureResource3D*>(nullptr));
    sweepDeferredReleases(true);
    while (!liveResources_.empty()) {
        Resource3D* r = liveResources_.back();
        liveResources_.pop_back();
        r->detachContext();
    }
}

bool Context3DCore::fail(qvmplus::Toplevel* toplevel, uint32_t id, bool rangeError, int64_t a, int64_t b,
                         int64_t c) {
    if (!toplevel) return false;
    auto* core = static_cast<PlayerQvmCore*>(toplevel->core());
    qvmplus::String* args[3] = {};
    int32_t argc = 0;
    for (int64_t v : {a, b, c}) {
        if (v < 0) break;
        const std::string text = std::to_string(v);
        args[argc++] = core->stringFromUTF8(text.data(), int32_t(text.size()));
    }
    core->raiseErrorWithArgs(toplevel->builtinClasses()->classAt(rangeError
                                                                     ? qvmplus::Toplevel::kClassRangeError
                                                                     : qvmplus::Toplevel::kClassError),
                             int32_t(id), args, argc);
}

// ---- Setters

bool Context3DCore::configureBackBuffer(uint32_t width, uint32_t height, uint32_t antiAlias,
                                        bool enableDepthAndStencil, float scale) {
    RenderTargetInfo& bb = drawState_.backBufferInfo;
    if (bb.width == width && bb.height == height && bb.antiAlias == antiAlias &&
        bb.enableDepthAndStencil == uint8_t(enableDepthAndStencil))
        return true;
    bb = RenderTargetInfo();
    const uint32_t limit = std::min<uint32_t>(maxBackBufferSize(), 16384);
    if (width < 32 || height < 32 || width > limit || height > limit || antiAlias > 8) return false;
    if (resetClearOnConfigure) backBufferClearMask_ = 0;
    bb = {width, height, uint8_t(enableDepthAndStencil), uint8_t(antiAlias), scale};
    if (!drawState_.renderTexture) drawState_.target = bb;
    return true;
}

bool Context3DCore::setRenderToTexture(TextureResource3D* texture, bool enableDepthAndStencil,
                                       int32_t surfaceSelector, uint32_t, int32_t colorOutputIndex) {
    if (colorOutputIndex != 0) return false;
    DrawState3D& s = drawState_;
    if (texture && (!texture->canRenderTo() || texture->context() != this || !texture->isValid()))
        return false;
    if (texture && texture == s.renderTexture && s.surfaceSelector == surfaceSelector &&
        s.renderTextureInfo.enableDepthAndStencil == uint8_t(enableDepthAndStencil) &&
        s.renderTextureInfo.antiAlias == 0 && s.renderTextureInfo.scale == 1.0f)
        return true;
    if (s.renderTexture) {
        if (textureClearMask_) s.renderTexture->markAllLevelsUploaded(s.surfaceSelector);
        textureClearMask_ = 0;
        swapReference(s.renderTexture, static_cast<TextureResource3D*>(nullptr));
        s.target = s.backBufferInfo;
    }
    if (!texture) return true;
    uint32_t w = 0, h = 0;
    switch (texture->resourceType()) {
    case kResourceTexture:
    case kResourceRectangleTexture:
    case kResourceCubeTexture:
        w = texture->width(), h = texture->height();
        break;
    default:
        return false;
    }
    if (w == 0 && h == 0) return false;
    swapReference(s.renderTexture, texture);
    s.surfaceSelector = surfaceSelector;
    s.renderTextureInfo = {w, h, uint8_t(enableDepthAndStencil), 0, 1.0f};
    s.target = s.renderTextureInfo;
    return true;
}

bool Context3DCore::setVertexStream(uint32_t index, VertexBufferResource3D* buffer, uint32_t bufferOffset,
                                    uint32_t format, qvmplus::Toplevel* toplevel) {
    if (index > 7) return fail(toplevel, qvmplus::kIndexOutOfBoundsError, true);
    VertexStream& v = drawState_.vertexStream[index];
    v.byteOffset = bufferOffset * 4;
    v.format = buffer ? format : 0;
    swapReference(v.buffer, buffer);
    return true;
}

void Context3DCore::setProgram(ProgramResource3D* program) {
    DrawState3D& s = drawState_;
    swapReference(s.program, program);
    if (!program) return;
    for (int i = 0; i < 8; i++) {
        const vgsl::Source& declared = program->fragmentUsage.samplers[i];
        SamplerState& entry = s.samplerState[i];
        if (declared.type != vgsl::kSampler) {
            entry.high &= ~0xFFu;
            continue;
        }
        const SamplerState d = SamplerState::of(declared);
        entry.low = d.low;
        if (d.special() & 4) // ignore the declared sampling: keep the state's
            entry.high = (d.high & 0xFFFFF) | (entry.high & 0xFFF00000u);
        else
            entry.high = d.high;
    }
}

void Context3DCore::onProgramUploaded(ProgramResource3D* program) {
    if (program && program == drawState_.program) setProgram(program);
}

bool Context3DCore::setConstantsFromFloats(int32_t programType, int32_t firstRegister, const float* values,
                                           int32_t count, qvmplus::Toplevel* toplevel) {
    if (!values) return false;
    const int32_t registers = programType == 0 ? 128 : 28;
    if (firstRegister < 0 || count < 0 || int64_t(firstRegister) + count > registers)
        return fail(toplevel, qvmplus::kIndexOutOfBoundsError, true);
    float(*into)[4] = programType == 0 ? drawState_.vertexConstants : drawState_.fragmentConstants;
    for (int32_t i = 0; i < count * 4; i++) into[firstRegister + i / 4][i % 4] = values[i];
    return true;
}

bool Context3DCore::setConstantsFromDoubles(int32_t programType, int32_t firstRegister, const double* values,
                                            int32_t count, qvmplus::Toplevel* toplevel) {
    if (!values) return false;
    const int32_t registers = programType == 0 ? 128 : 28;
    if (firstRegister < 0 || count < 0 || int64_t(firstRegister) + count > registers)
        return fail(toplevel, qvmplus::kIndexOutOfBoundsError, true);
    float(*into)[4] = programType == 0 ? drawState_.vertexConstants : drawState_.fragmentConstants;
    for (int32_t i = 0; i < count * 4; i++) into[firstRegister + i / 4][i % 4] = float(values[i]);
    return true;
}

bool Context3DCore::setTexture(uint32_t sampler, TextureResource3D* texture, qvmplus::Toplevel* toplevel) {
    if (sampler > 7) return fail(toplevel, qvmplus::kIndexOutOfBoundsError, true);
    swapReference(drawState_.samplerTexture[sampler], texture);
    return true;
}

bool Context3DCore::setSamplerState(uint32_t sampler, uint32_t wrap, uint32_t filter, uint32_t mipFilter,
                                    qvmplus::Toplevel* toplevel) {
    if (sampler > 7) return fail(toplevel, qvmplus::kIndexOutOfBoundsError, true);
    uint32_t& high = drawState_.samplerState[sampler].high;
    high = (high & 0x000FFFFF) | (wrap & 15) << 20 | (mipFilter & 15) << 24 | (filter & 15) << 28;
    return true;
}

bool Context3DCore::setBlendFactors(uint32_t source, uint32_t destination) {
    drawState_.blendSource = source;
    drawState_.blendDestination = destination;
    return true;
}

bool Context3DCore::setColorMask(bool red, bool green, bool blue, bool alpha) {
    drawState_.writeFlags =
        (drawState_.writeFlags & ~15u) | (red ? 1 : 0) | (green ? 2 : 0) | (blue ? 4 : 0) | (alpha ? 8 : 0);
    return true;
}

bool Context3DCore::setDepthTest(bool depthMask, uint32_t compareMode) {
    drawState_.writeFlags = depthMask ? drawState_.writeFlags | 16 : drawState_.writeFlags & ~16u;
    drawState_.depthCompare = compareMode;
    return true;
}

bool Context3DCore::setCulling(uint32_t face) {
    drawState_.culling = face;
    return true;
}

bool Context3DCore::setScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
    drawState_.scissorX = x, drawState_.scissorY = y, drawState_.scissorWidth = width,
    drawState_.scissorHeight = height;
    return true;
}

bool Context3DCore::setStencilActions(uint32_t face, uint32_t compareMode, uint32_t actionOnDepthFail,
                                      uint32_t actionOnDepthPassStencilFail, uint32_t actionOnBothPass) {
    if (face == 0) return false;
    const StencilBlock block = {compareMode, actionOnDepthFail, actionOnDepthPassStencilFail,
                                actionOnBothPass};
    if (face & 2) drawState_.backStencil = block;
    if (face & 1) drawState_.frontStencil = block;
    return true;
}

bool Context3DCore::setStencilReference(uint32_t reference, uint8_t readMask, uint8_t writeMask) {
    drawState_.stencilWriteMask = writeMask;
    drawState_.stencilReadMask = readMask;
    drawState_.stencilReference = unmaskedStencilReference ? (reference & 0xFF) : (reference & readMask);
    return true;
}

// ---- Commands

bool Context3DCore::clear(float red, float green, float blue, float alpha, uint8_t stencil, float depth,
                          uint8_t mask, qvmplus::Toplevel* toplevel) {
    DrawState3D& s = drawState_;
    s.command = DrawState3D::kClear;
    s.clearRed = red, s.clearGreen = green, s.clearBlue = blue, s.clearAlpha = alpha;
    s.clearStencil = stencil, s.clearDepth = depth, s.clearMask = mask;
    swapReference(s.indexBuffer, static_cast<IndexBufferResource3D*>(nullptr));
    if (!validateCommand(s, toplevel)) return false;
    return submitCommand();
}

bool Context3DCore::drawTriangles(IndexBufferResource3D* indexBuffer, int32_t numTriangles,
                                  uint32_t firstIndex, qvmplus::Toplevel* toplevel) {
    DrawState3D& s = drawState_;
    s.command = DrawState3D::kDraw;
    swapReference(s.indexBuffer, indexBuffer);
    if (!indexBuffer) return fail(toplevel, 3601);
    s.firstIndex = firstIndex;
    s.numTriangles = numTriangles == -1 ? indexBuffer->numIndices() / 3 : uint32_t(numTriangles);
    if (!validateCommand(s, toplevel)) return false;
    if (commandDrawsNothing(s)) return true;
    return submitCommand();
}

bool Context3DCore::submitCommand() {
    struct Restore {
        Context3DCore& c;
        ~Restore() {
            c.state_ = &c.drawState_;
            c.executingState_ = nullptr;
        }
    } restore{*this};
    state_ = nullptr;
    executingState_ = &drawState_;
    return executeCommand();
}

bool Context3DCore::commandDrawsNothing(const DrawState3D& s) {
    if (s.command == DrawState3D::kClear) return s.clearMask == 0;
    if (s.culling == 3 || s.numTriangles == 0) return true;
    if (s.writeFlags != 0) return false;
    // With no channel written only the stencil can change.
    if (!s.target.enableDepthAndStencil) return true;
    const StencilBlock none;
    if (s.backStencil == s.frontStencil) return s.backStencil == none;
    if (s.culling == 1) return s.backStencil == none;
    if (s.culling == 2) return s.frontStencil == none;
    return false;
}

bool Context3DCore::checkDrawPreconditions(qvmplus::Toplevel* toplevel) {
    const DrawState3D& s = drawState_;
    if (s.backBufferInfo.width == 0 || s.backBufferInfo.height == 0) return fail(toplevel, 3698);
    if (s.renderTexture && !textureFormatInfo(s.renderTexture->format()).renderable)
        return fail(toplevel, 3746);
    if (!s.renderTexture) {
        const uint32_t need = s.backBufferInfo.enableDepthAndStencil ? kClearAll : kClearColor;
        if ((backBufferClearMask_ & need) != need) return fail(toplevel, 3692);
    }
    return true;
}

bool Context3DCore::checkSamplerTexture(const SamplerState& e, const TextureResource3D* texture,
                                        qvmplus::Toplevel* toplevel) {
    if (e.type() != vgsl::kSampler) return true;
    if (!ownedValid(texture, this)) return fail(toplevel, 3663, false, e.registerNumber());
    switch (texture->resourceType()) {
    case kResourceTexture:
        if (e.dimension() != 0) return fail(toplevel, 3754);
        break;
    case kResourceCubeTexture:
        if (e.dimension() != 1) return fail(toplevel, 3754);
        if (e.wrap() != 0) return fail(toplevel, 3753);
        break;
    case kResourceRectangleTexture:
        if (e.dimension() != 0) return fail(toplevel, 3754);
        if (e.mipFilter() != 0 || e.bias() != 0) return fail(toplevel, 3755);
        if (e.wrap() != 0) return fail(toplevel, 3753);
        break;
    default:
        return false;
    }
    if (strictTextureChecks && e.format() != textureFormatInfo(texture->format()).samplerFormat) {
        if (samplerReadModeError) return fail(toplevel, 3763, false, e.registerNumber());
        return false;
    }
    return true;
}

bool Context3DCore::validateCommand(const DrawState3D& s, qvmplus::Toplevel* toplevel) {
    // 1. The target.
    if (s.backBufferInfo.width == 0 || s.backBufferInfo.height == 0) return fail(toplevel, 3698);
    if (s.renderTexture && !textureFormatInfo(s.renderTexture->format()).renderable)
        return fail(toplevel, 3746);
    // 2. A clear needs nothing more.
    if (s.command == DrawState3D::kClear) return true;
    if (s.command != DrawState3D::kDraw) return false;
    // 3. Clears of the frame.
    if (!s.renderTexture) {
        const uint32_t need = s.backBufferInfo.enableDepthAndStencil ? kClearAll : kClearColor;
        if ((backBufferClearMask_ & need) != need) return fail(toplevel, 3692);
    }
    // 4-8. Program and index buffer.
    if (!ownedValid(s.program, this)) return fail(toplevel, 3600);
    if (!ownedValid(s.indexBuffer, this)) return fail(toplevel, 3601);
    if (s.numTriangles >= kMaxDrawRange || s.firstIndex >= kMaxDrawRange)
        return fail(toplevel, 3602, false, s.numTriangles, s.firstIndex);
    if (!s.indexBuffer->missing.complete()) return fail(toplevel, 3601);
    if (uint64_t(s.firstIndex) + 3ull * s.numTriangles > s.indexBuffer->numIndices())
        return fail(toplevel, 3603, true, s.numTriangles, s.firstIndex, s.indexBuffer->numIndices());
    // 9. The render texture.
    if (s.renderTexture) {
        if (s.renderTexture->streamingLevels()) return fail(toplevel, 3712);
        for (int i = 0; i < 8; i++)
            if (s.samplerTexture[i] == s.renderTexture) return fail(toplevel, 3604, false, i);
    }
    const ShaderUsageInfo& fragment = s.program->fragmentUsage;
    // 10. Bound textures.
    for (int i = 0; i < 8; i++) {
        if (!s.samplerTexture[i]) continue;
        if (!ownedValid(s.samplerTexture[i], this)) return fail(toplevel, 3605, false, i);
        if (fragment.samplers[i].type != vgsl::kSampler) return fail(toplevel, 3697, false, i);
    }
    // 11. Samplers against their textures.
    for (int i = 0; i < 8; i++) {
        const SamplerState& e = s.samplerState[i];
        const TextureResource3D* t = s.samplerTexture[i];
        if (!checkSamplerTexture(e, t, toplevel)) return fail(toplevel, 3606, false, i);
        if (!t) continue;
        if (t->streamingLevels() && e.mipFilter() == 0 && !t->isComplete(true))
            return fail(toplevel, 3713, false, i);
        const bool baseOnly = e.mipFilter() == 0 && e.bias() == 0 && e.dimension() != 1;
        if (!t->isComplete(baseOnly)) return fail(toplevel, 3700, false, i);
    }
    // 12. One texture on several samplers: the same sampling.
    for (int i = 0; i < 8; i++) {
        if (!s.samplerTexture[i]) continue;
        for (int first = 0; first < i; first++) {
            if (s.samplerTexture[first] != s.samplerTexture[i]) continue;
            const SamplerState &a = s.samplerState[i], &b = s.samplerState[first];
            if (a.high != b.high || a.reserved() != b.reserved())
                return fail(toplevel, 3695, false, i, first);
            break;
        }
    }
    // 13. Vertex streams.
    const ShaderUsageInfo& vertex = s.program->vertexUsage;
    for (int i = 0; i < 8; i++) {
        const VertexStream& v = s.vertexStream[i];
        const bool used = vertex.attributeMasks[i] != 0;
        if (!v.buffer) {
            if (used) return fail(toplevel, 3611, false, i);
            continue;
        }
        if (!used) return fail(toplevel, 3607, false, i);
        if (!ownedValid(v.buffer, this)) return fail(toplevel, 3608, false, i);
        if (v.buffer->numVertices() <= s.indexBuffer->maxIndex) return fail(toplevel, 3609, true, i);
        if (!v.buffer->missing.complete()) return fail(toplevel, 3608, false, i);
        if (uint64_t(v.byteOffset) + vertexFormatBytes(v.format) > uint64_t(v.buffer->data32PerVertex()) * 4)
            return fail(toplevel, 3610, true, i);
    }
    // 14. The scissor must meet the target.
    if (s.scissorWidth >= 1 && s.scissorHeight >= 1) {
        const int64_t w = s.target.width, h = s.target.height;
        if (!(int64_t(s.scissorX) + s.scissorWidth >= 1 && s.scissorX < w &&
              int64_t(s.scissorY) + s.scissorHeight >= 1 && s.scissorY < h))
            return fail(toplevel, 3706);
    }
    return true;
}

void Context3DCore::noteClearExecuted(const DrawState3D& s) {
    if (s.renderTexture)
        textureClearMask_ |= s.clearMask;
    else
        backBufferClearMask_ |= s.clearMask;
}

bool Context3DCore::countDrawCall() {
    if (drawCallsThisFrame_ >= kDrawCallLimit) return false;
    drawCallsThisFrame_++;
    return true;
}

void Context3DCore::present(bool enableErrorChecking, qvmplus::Toplevel* toplevel,
                            bool* presentedAfterClear) {
    if (!toplevel) return;
    setRenderToTexture(nullptr, false, 0, 0, 0);
    sweepDeferredReleases(false);
    if (backBufferClearMask_ & kClearColor) {
        if (presentedAfterClear) *presentedAfterClear = !presentedAfterClear_;
        presentedAfterClear_ = true;
    } else {
        presentedAfterClear_ = false;
        if (presentedAfterClear) *presentedAfterClear = false;
        if (enableErrorChecking) fail(toplevel, 3692);
    }
    CorePlayer* player = static_cast<PlayerQvmCore*>(toplevel->core())->player();
    countPresent(telemetryOf(player));
    presentBackBuffer();
    drawCallsThisFrame_ = 0;
    backBufferClearMask_ = 0;
    textureClearMask_ = 0;
}

void Context3DCore::countPresent(Telemetry* telemetry) {
    if (telemetry && telemetry->isActive()) telemetry->writeInt64(".rend.tarnwick.present", presentCount_);
    presentCount_++;
}

void Context3DCore::writeStatistics(Telemetry* telemetry) {
    if (!telemetry || !telemetry->isActive()) return;
    struct Metric {
        const char* name;
        int64_t value;
    };
    const Metric metrics[kMetrics] = {
        {".3d.resource.drawCalls", drawCallsThisFrame_},
        {".3d.resource.count.texture", countUsed_[kResourceTexture]},
        {".3d.resource.mem.texture", memoryUsed_[kResourceTexture]},
        {".3d.resource.count.cubetexture", countUsed_[kResourceCubeTexture]},
        {".3d.resource.mem.cubetexture", memoryUsed_[kResourceCubeTexture]},
        {".3d.resource.count.program", countUsed_[kResourceProgram]},
        {".3d.resource.mem.program", memoryUsed_[kResourceProgram]},
        {".3d.resource.count.indexbuffer", countUsed_[kResourceIndexBuffer]},
        {".3d.resource.mem.indexbuffer", memoryUsed_[kResourceIndexBuffer]},
        {".3d.resource.count.vertexbuffer", countUsed_[kResourceVertexBuffer]},
        {".3d.resource.mem.vertexbuffer", memoryUsed_[kResourceVertexBuffer]},
        {".3d.resource.count.texture.compressed", compressedCount_[0]},
        {".3d.resource.mem.texture.compressed", compressedMemory_[0]},
        {".3d.resource.count.cubetexture.compressed", compressedCount_[1]},
        {".3d.resource.mem.cubetexture.compressed", compressedMemory_[1]},
        {".3d.resource.count.rectangletexture", countUsed_[kResourceRectangleTexture]},
        {".3d.resource.mem.rectangletexture", memoryUsed_[kResourceRectangleTexture]},
        {".3d.resource.count.rectangletexture.compressed", compressedCount_[2]},
        {".3d.resource.mem.rectangletexture.compressed", compressedMemory_[2]},
    };
    for (int i = 0; i < kMetrics; i++) {
        if (sent_[i] && lastSent_[i] == metrics[i].value) continue;
        telemetry->writeInt64(metrics[i].name, metrics[i].value);
        sent_[i] = true;
        lastSent_[i] = metrics[i].value;
    }
}

void Context3DCore::writeStatistics(qvmplus::Toplevel* toplevel) {
    if (!toplevel) return;
    CorePlayer* player = static_cast<PlayerQvmCore*>(toplevel->core())->player();
    writeStatistics(telemetryOf(player));
}

// ---- Resources

void Context3DCore::registerResource(Resource3D* r) {
    liveResources_.push_back(r);
}

void Context3DCore::unregisterResource(Resource3D* r) {
    auto it = std::find(liveResources_.begin(), liveResources_.end(), r);
    if (it != liveResources_.end()) liveResources_.erase(it);
    auto d = std::find(deferredReleases_.begin(), deferredReleases_.end(), r);
    if (d != deferredReleases_.end()) deferredReleases_.erase(d);
}

bool Context3DCore::reserveResource(uint32_t type, uint32_t bytes) {
    if (type >= kTypes) return false;
    if (countUsed_[type] >= countLimit_[type] || uint64_t(memoryUsed_[type]) + bytes > memoryLimit_[type])
        return false;
    countUsed_[type]++;
    memoryUsed_[type] += bytes;
    return true;
}

void Context3DCore::releaseResource(uint32_t type, uint32_t bytes) {
    if (type >= kTypes) return;
    memoryUsed_[type] -= std::min(bytes, memoryUsed_[type]);
    if (countUsed_[type]) countUsed_[type]--;
}

void Context3DCore::addCompressed(uint32_t kind, uint32_t bytes) {
    if (kind >= 3) return;
    compressedMemory_[kind] += bytes;
    compressedCount_[kind]++;
}

void Context3DCore::removeCompressed(uint32_t kind, uint32_t bytes) {
    if (kind >= 3) return;
    compressedMemory_[kind] -= std::min(bytes, compressedMemory_[kind]);
    if (compressedCount_[kind]) compressedCount_[kind]--;
}

uint32_t Context3DCore::nextStamp() {
    stampCounter_ = stampCounter_ >= 0xFFFFFFFEu ? 1 : stampCounter_ + 1;
    return stampCounter_;
}

uint32_t Context3DCore::textureByteSize(uint32_t width, uint32_t height, uint32_t format,
                                        bool withoutMipChain) {
    const TextureFormatInfo& f = textureFormatInfo(format);
    if (f.minimumSize == 0) return 0;
    const uint64_t n = uint64_t((width + f.minimumSize - 1) / f.minimumSize) *
                       ((height + f.minimumSize - 1) / f.minimumSize) * f.size;
    const uint64_t total = withoutMipChain ? n : n + n / 2;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}

void Context3DCore::sweepDeferredReleases(bool force) {
    for (size_t i = 0; i < deferredReleases_.size();) {
        Resource3D* r = deferredReleases_[i];
        if (force || r->pendingUses() == 0) {
            deferredReleases_[i] = deferredReleases_.back();
            deferredReleases_.pop_back();
            delete r; // its destructor finds it in neither list now
        } else {
            i++;
        }
    }
}

void Context3DCore::releaseTextureAccounting(TextureResource3D& t) {
    if (t.accountedBytes && t.context()) {
        releaseResource(t.resourceType(), t.accountedBytes);
        if (t.format() == 6 || t.format() == 8)
            removeCompressed(t.resourceType() == kResourceRectangleTexture ? 2
                             : t.resourceType() == kResourceCubeTexture    ? 1
                                                                           : 0,
                             t.accountedBytes);
    }
    t.accountedBytes = 0;
}

void Context3DCore::releaseProgramAccounting(ProgramResource3D& p) {
    if (p.accounted) releaseResource(kResourceProgram, 1);
    p.accounted = false;
}

} // namespace player
