#include "player/render/gl/compositing/GLCompositingContext.h"

#include <algorithm>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/render/gl/device/GpuDevice.h"
#include "player/render/gl/program/GLSLShaderBuilder.h"
#include "player/render/soft/bitmap/SBitmapCore.h"

namespace player {

GLCompositingContext::GLCompositingContext(CompositingOwner* owner) : owner_(owner) {
    if (GpuDevice* device = owner_ ? owner_->compositingDevice() : nullptr) {
        features_.framebufferFetch = device->caps.framebufferFetch != 0;
        features_.standardDerivatives = device->caps.standardDerivatives != 0;
        coverageAA_ = device->caps.coverageSample ? 1 : 0;
        features_.projectiveLookups = device->settings.useTextureProj != 0;
    }
    solidFill_.setColor(0xFF000000);
    identityTransform_.setIdentity();
    meshCache_.setBudget(kMeshCacheBudget);
}

GLCompositingContext::~GLCompositingContext() {
    tearingDown_ = 1;
    releaseResources();
}

hostgl::GlContext* GLCompositingContext::gl() const {
    ++glUses_;
    // Whoever asks for the GL changes its state: what is batched goes first.
    if (openBatches_ != 0 || runState_ == kRunComparing)
        const_cast<GLCompositingContext*>(this)->flushBatches();
    return owner_ ? owner_->compositingGL() : nullptr;
}

bool GLCompositingContext::initialize() {
    GpuDevice* device = owner_ ? owner_->compositingDevice() : nullptr;
    formats_.build(device && device->settings.preferRGBA4, device && device->caps.bgraTextureFormat);
    unpackRowLength_ = device && device->caps.unpackSubimage ? 1 : 0;
    maxTextureSize_ = device ? device->caps.maxTextureSize : 0;
    deviceWideIndices_ = wideIndices_ = device && device->caps.elementIndexUint ? 1 : 0;
    return true;
}

void GLCompositingContext::setWideIndices(bool on) {
    const uint8_t wide = on && deviceWideIndices_ ? 1 : 0;
    if (wide == wideIndices_) return;
    wideIndices_ = wide;
    if (!wide)
        for (VertexBuffer* buffer : buffers_) buffer->dropWideIndices();
}

void GLCompositingContext::clampTextureSize(int32_t& width, int32_t& height) const {
    if (maxTextureSize_ <= 0) return;
    width = std::min(width, maxTextureSize_);
    height = std::min(height, maxTextureSize_);
}

void GLCompositingContext::ensureCurrent() {
    if (!inFrame_ && owner_) owner_->makeCurrent();
}

void GLCompositingContext::resetGlState() {
    for (AttributeRecord& a : attributes_) a = AttributeRecord();
    currentProgram_ = nullptr;
    if (hostgl::GlContext* g = gl()) {
        g->BlendFunc(hostgl::kOne, hostgl::kOneMinusSrcAlpha);
        g->Disable(hostgl::kBlend);
        g->BindBuffer(hostgl::kElementArrayBuffer, 0);
        g->BindBuffer(hostgl::kArrayBuffer, 0);
    }
    arrayBuffer_ = 0;
    elementBuffer_ = 0;
    blendEnabled_ = 0;
    blendStateId_ = -1;
}

void GLCompositingContext::releaseResources() {
    if (!tearingDown_) ensureCurrent();
    // A GL that is going is not touched: its names are only forgotten.
    if (tearingDown_) {
        openBatches_ = 0;
        runState_ = kRunNone;
        retiredRamps_.clear();
    }
    flushBatches();
    pending_.active = 0;
    // The device text caches free their textures, then what is left goes.
    textCaches_.destroyAll();
    for (auto& [id, texture] : coverageTextures_)
        texture->texture.release(tearingDown_ ? nullptr : this, false);
    coverageTextures_.clear();
    // Cached nodes find theirs gone and draw them whole again.
    for (auto& [id, texture] : surfaces_) texture->texture.release(tearingDown_ ? nullptr : this, false);
    surfaces_.clear();
    forgetGpuSurfaceOwner(this);
    // The meshes go first, their buffers' names back to the pool.
    meshCache_.clear();
    GPUResourceOwner::releaseAll();
    // The stores' textures are freed and the stores forget this context; a
    // store drawn again makes its texture anew.
    const std::vector<SBitmapCore*> stores = stores_;
    for (SBitmapCore* store : stores) {
        if (auto* texture = dynamic_cast<StoreGLTexture*>(store->texture())) texture->detachContext();
        store->detachTexture(nullptr, 0);
    }
    stores_.clear();
    hostgl::GlContext* g = tearingDown_ ? nullptr : gl();
    if (g && g->isLost()) g = nullptr;
    for (VertexBuffer* buffer : buffers_) {
        if (buffer->hasName()) freeBufferNames_.push_back(buffer->name());
        buffer->forgetContext();
    }
    buffers_.clear();
    // The kept runs go with their buffer objects.
    releaseBatchBuffers(batches_, g);
    dropKeptRuns(0, g);
    runIndex_ = 0;
    runState_ = kRunNone;
    if (g && !freeBufferNames_.empty())
        g->DeleteBuffers(int32_t(freeBufferNames_.size()), freeBufferNames_.data());
    freeBufferNames_.clear();
    ramps_.clear(tearingDown_ ? nullptr : gl());
    rampAtlas_.clear(tearingDown_ ? nullptr : gl());
    programs_.clear();
    currentProgram_ = nullptr;
    for (auto* pool : {&poolA_, &poolB_}) {
        for (auto& layer : *pool) layer->releaseGL();
        pool->clear();
    }
    for (auto& target : filterTargets_) {
        if (target) target->releaseGL();
        target.reset();
    }
    if (destinationCopy_) destinationCopy_->releaseGL();
    destinationCopy_.reset();
}

void GLCompositingContext::setAntiAliasFactor(int32_t factor) {
    flushBatches();
    if (owner_) owner_->setAntialiasLevel(factor, false);
    aaFactor_ = std::max(1, factor);
    int32_t level = factor < 2 ? 0 : factor == 2 ? 1 : 2;
    GpuDevice* device = owner_ ? owner_->compositingDevice() : nullptr;
    if (device) level = std::min(level, std::max(0, device->settings.maxQualityLevel));
    multisampleLevel_ = level;
    int32_t shift = 0;
    for (int32_t f = factor; f >= 2; f >>= 1) ++shift;
    aaShift_ = shift;
}

// ---- Programs

GLProgram* GLCompositingContext::buildTextProgram(const ProgramKey& key, const ProgramText& text) {
    if (GLProgram* found = programs_.find(key)) return found;
    hostgl::GlContext* g = gl();
    if (!g) return nullptr;
    GLSLShaderBuilder builder(*g);
    builder.begin();
    for (int32_t stage : {ProgramText::kVertex, ProgramText::kFragment}) {
        const std::string declarations = text.declarationsOf(stage);
        builder.addDeclaration(stage, declarations.c_str());
        builder.addStatement(stage, text.stages[stage].body.c_str());
    }
    for (const auto& [index, name] : text.attributes) builder.bindAttribute(index, name.c_str());
    for (const auto& [unit, name] : text.samplers) builder.bindSampler(unit, name.c_str());
    std::unique_ptr<GLProgram> program = builder.buildGLProgram();
    ++programBuilds_;
    currentProgram_ = nullptr;
    if (!program) return nullptr;
    return programs_.insert(std::move(program), key);
}

GLProgram* GLCompositingContext::buildFillProgram(const ProgramKey& key) {
    if (GLProgram* found = programs_.find(key)) return found;
    ProgramText text;
    if (!gl() || !writeProgramText(key, features_, text)) return nullptr;
    return buildTextProgram(key, text);
}

GLProgram* GLCompositingContext::selectProgram(const ProgramKey& key) {
    // A plain selection: what is batched goes first.
    flushBatches();
    pending_.active = 0;
    GLProgram* program = buildFillProgram(key);
    if (!program) return nullptr;
    if (program != currentProgram_) {
        program->use();
        currentProgram_ = program;
    }
    return program;
}

GradientRamp* GLCompositingContext::findRamp(const GPUGradient& gradient, const ColorTransform* ct) {
    return ramps_.find(gradient, ct ? *ct : identityTransform_, switches().deviceClass == 3, retiredRamps_);
}

uint32_t GLCompositingContext::colorTransformFlags(const ColorTransform& t) {
    if (t.flags == 0) return 0;
    return t.isAlphaScaleOnly() ? ProgramKey::kColorTransform | ProgramKey::kAlphaOnly
                                : ProgramKey::kColorTransform;
}

// ---- Attributes

void GLCompositingContext::setAttribute(uint32_t index, int32_t components, uint32_t type, bool normalized,
                                        int32_t stride, const void* pointer) {
    if (index >= kAttributes) return;
    AttributeRecord& a = attributes_[index];
    // The same offset into another buffer is another array.
    if (a.enabled && a.pointer == pointer && a.arrayBuffer == arrayBuffer_ && a.components == components &&
        a.stride == stride && a.type == type && a.normalized == (normalized ? 1 : 0))
        return;
    hostgl::GlContext* g = gl();
    if (!g) return;
    g->VertexAttribPointer(index, components, type, normalized ? 1 : 0, stride, pointer);
    if (!a.enabled) g->EnableVertexAttribArray(index);
    a = AttributeRecord{pointer, arrayBuffer_, components, stride, type, uint8_t(normalized ? 1 : 0), 1};
}

void GLCompositingContext::bindArrayBuffer(uint32_t name) {
    if (hostgl::GlContext* g = gl()) g->BindBuffer(hostgl::kArrayBuffer, name);
    arrayBuffer_ = name;
}

void GLCompositingContext::disableAttribute(uint32_t index) {
    if (index >= kAttributes || !attributes_[index].enabled) return;
    if (hostgl::GlContext* g = gl()) g->DisableVertexAttribArray(index);
    attributes_[index].enabled = 0;
}

// ---- The render entry

void GLCompositingContext::beginFrameCalc() {
    // The calculation pass touches no GL state; a batch left from drawing
    // into textures is drawn before the frame's own work.
    flushTriangleBatch();
}

bool GLCompositingContext::beginPaint(const SRECT* rects, int32_t count, uint32_t background) {
    return beginGpuFrameWithClear(rects, count, background);
}

void GLCompositingContext::strokeRect(const SRECT& rect, int32_t width, uint32_t argb) {
    if (rect.isEmpty() || !currentTarget()) return;
    GPUSolidFill fill(argb);
    GpuRenderState state;
    state.matrix.setIdentity(false);
    state.colorTransform.setIdentity();
    if (!setFill(state, 0, fill, nullptr, 1)) return;
    // Four bars inside the rectangle's edges, at least a pixel wide, as the
    // software renderer draws them: the outline strip would bevel their
    // outer corners. The side bars run between the top and bottom ones, so
    // no pixel is blended twice.
    const float w = float(std::max(width, aaFactor_));
    const float x0 = float(rect.xmin), x1 = float(rect.xmax), y0 = float(rect.ymin), y1 = float(rect.ymax);
    const float top = std::min(y0 + w, y1), bottom = std::max(y1 - w, top);
    drawRect(x0, y0, x1, top);
    if (bottom < y1) drawRect(x0, bottom, x1, y1);
    if (bottom > top) {
        const float left = std::min(x0 + w, x1), right = std::max(x1 - w, left);
        drawRect(x0, top, left, bottom);
        if (right < x1) drawRect(right, top, x1, bottom);
    }
}

void GLCompositingContext::flushDeferred() {
    flushTriangleBatch();
}

bool GLCompositingContext::setTextFill(const MATRIX& matrix, uint32_t argb) {
    if (!currentTarget()) return false;
    GPUSolidFill fill(argb);
    GpuRenderState state;
    state.matrix = matrix;
    state.colorTransform.setIdentity();
    return setFill(state, 0, fill, nullptr, 1);
}

void GLCompositingContext::strokeTextRect(float x0, float y0, float x1, float y1, float width) {
    if (width <= 1) {
        drawRectOutline(x0, y0, x1, y1, true);
        return;
    }
    drawRect(x0, y0, x1, y0 + width);
    drawRect(x0, y1 - width, x1, y1);
    drawRect(x0, y0 + width, x0 + width, y1 - width);
    drawRect(x1 - width, y0 + width, x1, y1 - width);
}

void GLCompositingContext::drawTextLine(float x0, float y0, float x1, float y1, float thickness) {
    const float p0[2] = {x0, y0}, p1[2] = {x1, y1};
    if (thickness <= 1 || (x0 != x1 && y0 != y1)) {
        drawLine(p0, p1, true);
        return;
    }
    // A thick horizontal or vertical line is a bar around it.
    const float h = thickness / 2;
    if (y0 == y1)
        drawRect(std::min(x0, x1), y0 - h, std::max(x0, x1), y0 + h);
    else
        drawRect(x0 - h, std::min(y0, y1), x0 + h, std::max(y0, y1));
}

} // namespace player
