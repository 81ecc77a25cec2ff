#include "api/display3d/Context3DObject.h"

#include <algorithm>
#include <cmath>

#include "api/display/BitmapDataObject.h"
#include "api/display3d/Resource3DObjects.h"
#include "api/display3d/Span3D.h"
#include "api/display3d/Texture3DObjects.h"
#include "api/display3d/Zeziz3AObject.h"
#include "api/geom/Matrix3DClass.h"
#include "api/geom/RectangleClass.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "player/3d/Context3DCore.h"
#include "player/3d/NullContext3D.h"
#include "player/3d/TexturePixels.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerViews.h"
#include "player/core/View.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kInvalidBitmapData = 2015;
constexpr int32_t kBadInputSize = 3669;
constexpr int32_t kBufferTooBig = 3670;
constexpr int32_t kZeroSize = 3671;
constexpr int32_t kBufferCreationFailed = 3672;
constexpr int32_t kTooManyDrawCalls = 3690;
constexpr int32_t kResourceLimit = 3691;
constexpr int32_t kDisposedError = 3694;
constexpr int32_t kOperationFailed = 3710;
constexpr int32_t kDescriptorDisagrees = 3709;
constexpr int32_t kTextureSizeZero = 3681;
constexpr int32_t kNotPowerOfTwo = 3682;
constexpr int32_t kTextureTooBig = 3683;
constexpr int32_t kTextureCreationFailed = 3684;
constexpr int32_t kCubeTooBig = 3705;
constexpr int32_t kStreamingLevelsTooLarge = 3711;
constexpr int32_t kCompressedTooSmall = 3745;
constexpr int32_t kFormatNotInProfile = 3759;
constexpr int32_t kNotForRectangles = 3762;
constexpr int32_t kNeedsUnconstrainedProfile = 3765;
constexpr int32_t kRectangleTooBig = 3766;

bool isPowerOfTwo(int32_t v) {
    return v > 0 && (v & (v - 1)) == 0;
}

bool isCompressedFormat(uint32_t format) {
    return format == 6 || format == 8 || format == 12 || format == 13;
}

int32_t lookup(Toplevel* toplevel, player::Context3DEnum kind, const char* parameter, String* text) {
    if (!text) toplevel->raiseNullArgumentError(parameter);
    const int32_t value = player::context3DEnumValue(kind, UTF8StringCopy(text).c_str());
    if (value < 0) toplevel->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, parameter);
    return value;
}

double unitClamp(double v) {
    return std::isnan(v) ? 1.0 : std::clamp(v, 0.0, 1.0);
}

Resource3DClass* resourceClass(Toplevel* toplevel, const char* name) {
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel->core());
    return static_cast<Resource3DClass*>(core->playerClass(toplevel, name));
}

} // namespace

ScriptObject* Context3DObject::createFor(ClassClosure* cls) {
    if (!static_cast<Context3DClass*>(cls)->making()) {
        Traits* t = cls->itraits();
        cls->toplevel()->raiseArgumentError1(kCannotInstantiateClassError,
                                             t && t->name ? t->name.get() : nullptr);
    }
    VTable* ivt = cls->ivtable();
    return new (allocate(ivt, sizeof(Context3DObject))) Context3DObject(ivt, cls->prototype());
}

Context3DObject* Context3DClass::make() {
    making_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{making_};
    Atom argv[1] = {atom()};
    return static_cast<Context3DObject*>(QvmCore::atomToScriptObject(construct(0, argv)));
}

Context3DObject::~Context3DObject() {
    zeziz3A_.clear();
    core_.reset();
}

bool Context3DObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) zeziz3A_.trace(gc);
    return more;
}

void Context3DObject::attachCore(Zeziz3AObject* zeziz3A, player::Context3DCore* core) {
    core_.reset(core);
    zeziz3A_ = zeziz3A;
}

void Context3DObject::addPendingUpload(CompressedTexture3DObject* texture) {
    for (const PendingUpload& p : pendingUploads_)
        if (p.texture == texture) return;
    pendingUploads_.push_back({texture, std::make_unique<ScriptObjectPin>(texture)});
}

void Context3DObject::pollPendingUploads() {
    // A completion's listeners may upload again (adding to the list) or
    // dispose this context: the entries are taken out before they run.
    std::vector<PendingUpload> entries;
    entries.swap(pendingUploads_);
    std::vector<PendingUpload> kept;
    for (PendingUpload& p : entries) {
        if (!p.texture->decodeEnded() || p.texture->completeAsyncUpload()) kept.push_back(std::move(p));
    }
    for (PendingUpload& p : pendingUploads_) {
        bool listed = false;
        for (const PendingUpload& k : kept) listed = listed || k.texture == p.texture;
        if (!listed) kept.push_back(std::move(p));
    }
    if (disposed_) {
        for (PendingUpload& p : kept) p.texture->waitForDecode();
        kept.clear();
    }
    pendingUploads_.swap(kept);
}

void Context3DObject::disposeContext(bool recreate) {
    for (PendingUpload& p : pendingUploads_) p.texture->waitForDecode();
    pendingUploads_.clear();
    core_.reset();
    disposed_ = true;
    auto nullContext = std::make_unique<player::NullContext3D>(true, player::Context3DProfile::Baseline);
    if (!nullContext->initialize()) toplevel()->raiseError(kOperationFailed);
    core_ = std::move(nullContext);
    if (auto* z = static_cast<Zeziz3AObject*>(zeziz3A_.get())) {
        zeziz3A_ = nullptr;
        z->onContextDisposed(recreate);
    }
}

bool Context3DObject::usable(bool quietly) {
    if (!disposed_ && core_) return true;
    if (!quietly || enableErrorChecking_) toplevel()->raiseError(kDisposedError);
    return false;
}

void Context3DObject::commandRefused() {
    if (enableErrorChecking_) toplevel()->raiseError(kOperationFailed);
}

String* Context3DObject::get_driverInfo() {
    std::string name = disposed_ || !core_ ? "Disposed" : core_->driverName();
    auto* z = static_cast<Zeziz3AObject*>(zeziz3A_.get());
    if (!disposed_ && core_ && z && z->view()) {
        const uint32_t mode = z->view()->renderMode();
        const auto profile = core_->profile();
        if (mode == 0 || mode == 1)
            name += " (Embedded)";
        else if ((mode == 2 || mode == 3) && profile == player::Context3DProfile::BaselineExtended)
            name += " (Baseline Extended)";
        else if ((mode == 2 || mode == 3) && profile == player::Context3DProfile::BaselineConstrained)
            name += " (Baseline Constrained)";
    }
    return core()->stringFromUTF8(name.data(), int32_t(name.size()));
}

void Context3DObject::configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias,
                                          bool enableDepthAndStencil, bool wantsBestResolution) {
    (void)wantsBestResolution; // the content scale factor is 1 on this platform
    // A descriptor that settles depth and stencil must be what is asked for.
    player::CorePlayer* owner = static_cast<player::PlayerQvmCore*>(core())->player();
    if (owner && viewsOf(*owner).depthAndStencilKnown() &&
        viewsOf(*owner).depthAndStencil() != enableDepthAndStencil)
        toplevel()->raiseError(kDescriptorDisagrees);
    antiAlias = std::clamp(antiAlias, 0, 8);
    usable(false);
    Span3D span(Span3D::telemetryOf(this), Span3DId::ConfigureBackBuffer);
    const bool ok = width > 0 && height > 0 &&
                    core_->configureBackBuffer(uint32_t(width), uint32_t(height), uint32_t(antiAlias),
                                               enableDepthAndStencil, 1.0f);
    backBufferConfigured_ = ok;
    span.i(width).i(height).i(antiAlias).b(enableDepthAndStencil).done();
    if (auto* z = static_cast<Zeziz3AObject*>(zeziz3A_.get())) z->updateBounds();
    if (!ok) toplevel()->raiseError(kBadInputSize);
}

void Context3DObject::clear(double red, double green, double blue, double alpha, double depth,
                            uint32_t stencil, uint32_t mask) {
    if (!usable(true)) return;
    Span3D span(Span3D::telemetryOf(this), Span3DId::Clear);
    span.d(unitClamp(red)).d(unitClamp(green)).d(unitClamp(blue)).d(unitClamp(alpha)).d(unitClamp(depth));
    span.u(std::min<uint32_t>(stencil, 255)).u(mask).done();
    const bool done =
        core_->clear(float(unitClamp(red)), float(unitClamp(green)), float(unitClamp(blue)),
                     float(unitClamp(alpha)), uint8_t(std::min<uint32_t>(stencil, 255)),
                     float(unitClamp(depth)), uint8_t(mask & 7), enableErrorChecking_ ? toplevel() : nullptr);
    if (!done) commandRefused();
}

void Context3DObject::drawTriangles(IndexBuffer3DObject* indexBuffer, int32_t firstIndex,
                                    int32_t numTriangles) {
    if (!usable(true)) return;
    player::checkNullArgumentForObject(this, indexBuffer, "indexBuffer");
    if (!core_->countDrawCall()) {
        if (enableErrorChecking_) toplevel()->raiseError(kTooManyDrawCalls);
        return;
    }
    Span3D span(Span3D::telemetryOf(this), Span3DId::DrawTriangles);
    span.id(indexBuffer).i(firstIndex).i(numTriangles).done();
    const bool done = core_->drawTriangles(indexBuffer->resource(), numTriangles, uint32_t(firstIndex),
                                           enableErrorChecking_ ? toplevel() : nullptr);
    if (!done) commandRefused();
}

void Context3DObject::present() {
    if (!usable(true)) return;
    core_->writeStatistics(toplevel());
    bool presentedAfterClear = false;
    core_->present(enableErrorChecking_, toplevel(), &presentedAfterClear);
    Span3D(Span3D::telemetryOf(this), Span3DId::Present).done();
    if (auto* z = static_cast<Zeziz3AObject*>(zeziz3A_.get())) z->onPresent(core_.get(), presentedAfterClear);
}

void Context3DObject::setProgram(Program3DObject* program) {
    core_->setProgram(program ? program->resource() : nullptr);
    Span3D(Span3D::telemetryOf(this), Span3DId::SetProgram).id(program).done();
}

void Context3DObject::setProgramConstantsFromVector(String* programType, int32_t firstRegister, Atom data,
                                                    int32_t numRegisters) {
    auto* v = static_cast<DoubleVectorObject*>(vector3DArgument(data));
    player::checkNullArgumentForObject(this, v, "data");
    const int32_t available = int32_t(std::min<uint32_t>(v->getVectorLength() / 4, 0x7FFFFFFF));
    if (numRegisters >= 0 && numRegisters > available) toplevel()->raiseRangeError(kBadInputSize);
    const int32_t count = numRegisters < 0 ? available : numRegisters;
    const int32_t type = lookup(toplevel(), player::Context3DEnum::ProgramType, "programType", programType);
    std::vector<double> values(static_cast<size_t>(count) * 4);
    for (size_t i = 0; i < values.size(); i++) values[i] = v->getUnchecked(uint32_t(i));
    core_->setConstantsFromDoubles(type, firstRegister, values.data(), count, toplevel());
    Span3D span(Span3D::telemetryOf(this), Span3DId::SetProgramConstantsDouble);
    span.i(type).u(uint32_t(firstRegister)).bytes(values.data(), values.size() * sizeof(double));
    span.u(uint32_t(count)).done();
}

void Context3DObject::setProgramConstantsFromMatrix(String* programType, int32_t firstRegister,
                                                    Matrix3DObject* matrix, bool transposedMatrix) {
    player::checkNullArgumentForObject(this, matrix, "matrix");
    const int32_t type = lookup(toplevel(), player::Context3DEnum::ProgramType, "programType", programType);
    const float* m = matrix->matrix().m;
    float values[16];
    for (int i = 0; i < 16; i++) values[i] = transposedMatrix ? m[(i % 4) * 4 + i / 4] : m[i];
    core_->setConstantsFromFloats(type, firstRegister, values, 4, toplevel());
    Span3D span(Span3D::telemetryOf(this), Span3DId::SetProgramConstants);
    span.i(type).u(uint32_t(firstRegister)).bytes(values, sizeof values).u(4).done();
}

void Context3DObject::setVertexBufferAt(int32_t index, VertexBuffer3DObject* buffer, int32_t bufferOffset,
                                        String* format) {
    if (buffer && buffer->resource()) {
        const int32_t f =
            lookup(toplevel(), player::Context3DEnum::VertexFormat, "vertexStreamFormat", format);
        core_->setVertexStream(uint32_t(index), buffer->resource(), uint32_t(bufferOffset), uint32_t(f),
                               toplevel());
        Span3D(Span3D::telemetryOf(this), Span3DId::SetVertexBufferAt)
            .i(index)
            .id(buffer)
            .i(bufferOffset)
            .i(f)
            .done();
    } else {
        core_->setVertexStream(uint32_t(index), nullptr, 0, 0, toplevel());
        Span3D(Span3D::telemetryOf(this), Span3DId::SetVertexBufferAt).i(index).id(nullptr).i(0).i(0).done();
    }
}

void Context3DObject::setBlendFactors(String* sourceFactor, String* destinationFactor) {
    const int32_t s = lookup(toplevel(), player::Context3DEnum::BlendFactor, "sourceFactor", sourceFactor);
    const int32_t d =
        lookup(toplevel(), player::Context3DEnum::BlendFactor, "destinationFactor", destinationFactor);
    core_->setBlendFactors(uint32_t(s), uint32_t(d));
    Span3D(Span3D::telemetryOf(this), Span3DId::SetBlendFactors).i(s).i(d).done();
}

void Context3DObject::setColorMask(bool red, bool green, bool blue, bool alpha) {
    core_->setColorMask(red, green, blue, alpha);
    Span3D(Span3D::telemetryOf(this), Span3DId::SetColorMask).b(red).b(green).b(blue).b(alpha).done();
}

void Context3DObject::setDepthTest(bool depthMask, String* passCompareMode) {
    const int32_t c = lookup(toplevel(), player::Context3DEnum::Compare, "passCompareMode", passCompareMode);
    core_->setDepthTest(depthMask, uint32_t(c));
    Span3D(Span3D::telemetryOf(this), Span3DId::SetDepthTest).b(depthMask).i(c).done();
}

void Context3DObject::setCulling(String* triangleFaceToCull) {
    const int32_t face =
        lookup(toplevel(), player::Context3DEnum::TriangleFace, "triangleFaceToCull", triangleFaceToCull);
    core_->setCulling(uint32_t(face));
    Span3D(Span3D::telemetryOf(this), Span3DId::SetCulling).u(uint32_t(face)).done();
}

void Context3DObject::setStencilActions(String* triangleFace, String* compareMode, String* actionOnBothPass,
                                        String* actionOnDepthFail, String* actionOnDepthPassStencilFail) {
    using player::Context3DEnum;
    const int32_t face = lookup(toplevel(), Context3DEnum::TriangleFace, "triangleFace", triangleFace);
    const int32_t compare = lookup(toplevel(), Context3DEnum::Compare, "compareMode", compareMode);
    const int32_t both =
        lookup(toplevel(), Context3DEnum::StencilAction, "actionOnBothPass", actionOnBothPass);
    const int32_t depthFail =
        lookup(toplevel(), Context3DEnum::StencilAction, "actionOnDepthFail", actionOnDepthFail);
    const int32_t stencilFail = lookup(toplevel(), Context3DEnum::StencilAction,
                                       "actionOnDepthPassStencilFail", actionOnDepthPassStencilFail);
    core_->setStencilActions(uint32_t(face), uint32_t(compare), uint32_t(depthFail), uint32_t(stencilFail),
                             uint32_t(both));
    Span3D span(Span3D::telemetryOf(this), Span3DId::SetStencilActions);
    span.u(uint32_t(face))
        .u(uint32_t(compare))
        .u(uint32_t(both))
        .u(uint32_t(depthFail))
        .u(uint32_t(stencilFail));
    span.done();
}

void Context3DObject::setStencilReferenceValue(uint32_t referenceValue, uint32_t readMask,
                                               uint32_t writeMask) {
    core_->setStencilReference(referenceValue, uint8_t(readMask), uint8_t(writeMask));
    Span3D(Span3D::telemetryOf(this), Span3DId::SetStencilReferenceValue)
        .u(referenceValue)
        .u(readMask)
        .u(writeMask)
        .done();
}

void Context3DObject::setScissorRectangle(RectangleObject* rectangle) {
    if (!rectangle) {
        core_->setScissor(0, 0, 0, 0);
        Span3D(Span3D::telemetryOf(this), Span3DId::SetScissorRectangle).i(0).i(0).i(0).i(0).done();
        return;
    }
    const double x = rectangle->x(), y = rectangle->y();
    const int32_t x0 = int32_t(std::lround(x)), y0 = int32_t(std::lround(y));
    const int32_t x1 = int32_t(std::lround(x + rectangle->width()));
    const int32_t y1 = int32_t(std::lround(y + rectangle->height()));
    core_->setScissor(x0, y0, x1 - x0, y1 - y0);
    Span3D(Span3D::telemetryOf(this), Span3DId::SetScissorRectangle).i(x0).i(y0).i(x1 - x0).i(y1 - y0).done();
}

void Context3DObject::setRenderToBackBuffer() {
    core_->setRenderToTexture(nullptr, false, 0, 0, 0);
    Span3D(Span3D::telemetryOf(this), Span3DId::SetRenderToTexture)
        .id(nullptr)
        .b(false)
        .u(0)
        .u(0)
        .u(0)
        .done();
}

IndexBuffer3DObject* Context3DObject::createIndexBuffer(int32_t numIndices) {
    usable(false);
    if (numIndices < 0) toplevel()->raiseError(kInvalidParameterError);
    if (numIndices >= 983040) toplevel()->raiseArgumentError(kBufferTooBig);
    if (numIndices == 0) toplevel()->raiseArgumentError(kZeroSize);
    if (!core_->reserveResource(player::kResourceIndexBuffer, uint32_t(numIndices) * 2))
        toplevel()->raiseError(kResourceLimit);
    auto* object = static_cast<IndexBuffer3DObject*>(
        resourceClass(toplevel(), "vantel.display3D:IndexBuffer3D")->make());
    player::IndexBufferResource3D* r = core_->createIndexBuffer(uint32_t(numIndices));
    if (r) r->accounted = true;
    object->adopt(r);
    if (!r || !r->isValid()) toplevel()->raiseArgumentError(kBufferCreationFailed);
    Span3D(Span3D::telemetryOf(this), Span3DId::CreateIndexBuffer).i(numIndices).id(object).done();
    return object;
}

VertexBuffer3DObject* Context3DObject::createVertexBuffer(int32_t numVertices, int32_t data32PerVertex) {
    usable(false);
    if (numVertices < 0 || data32PerVertex < 0) toplevel()->raiseError(kInvalidParameterError);
    if (numVertices >= 65536 || data32PerVertex > 64) toplevel()->raiseArgumentError(kBufferTooBig);
    if (numVertices == 0 || data32PerVertex == 0) toplevel()->raiseArgumentError(kZeroSize);
    if (!core_->reserveResource(player::kResourceVertexBuffer, uint32_t(numVertices * data32PerVertex * 4)))
        toplevel()->raiseError(kResourceLimit);
    auto* object = static_cast<VertexBuffer3DObject*>(
        resourceClass(toplevel(), "vantel.display3D:VertexBuffer3D")->make());
    player::VertexBufferResource3D* r =
        core_->createVertexBuffer(uint32_t(numVertices), uint32_t(data32PerVertex));
    if (r) r->accounted = true;
    object->adopt(r);
    if (!r || !r->isValid()) toplevel()->raiseArgumentError(kBufferCreationFailed);
    Span3D(Span3D::telemetryOf(this), Span3DId::CreateVertexBuffer)
        .i(numVertices)
        .i(data32PerVertex)
        .id(object)
        .done();
    return object;
}

Program3DObject* Context3DObject::createProgram() {
    usable(false);
    if (!core_->reserveResource(player::kResourceProgram, 1)) toplevel()->raiseError(kResourceLimit);
    auto* object =
        static_cast<Program3DObject*>(resourceClass(toplevel(), "vantel.display3D:Program3D")->make());
    player::ProgramResource3D* r = core_->createProgram();
    if (r) r->accounted = true;
    object->adopt(r);
    Span3D(Span3D::telemetryOf(this), Span3DId::CreateProgram).id(object).done();
    return object;
}

void Context3DObject::drawToBitmapData(BitmapDataObject* destination) {
    usable(false);
    player::checkNullArgumentForObject(this, destination, "destination");
    if (core_->backBufferWidth() == 0 || core_->backBufferHeight() == 0) return;
    player::BitmapDataCore* data = destination->core();
    if (!data) toplevel()->raiseArgumentError(kInvalidBitmapData);
    core_->checkDrawPreconditions(toplevel());
    data->ensureOwnPixels();
    player::BitmapSurface* surface = data->surface();
    if (!surface) toplevel()->raiseArgumentError(kInvalidBitmapData);
    if (core_->copyBackBuffer(surface) && surface->lock(nullptr, 1)) {
        // No colour may exceed its alpha: alpha is raised to the largest.
        const int32_t w = std::min<int32_t>(surface->width(), int32_t(core_->backBufferWidth()));
        const int32_t h = std::min<int32_t>(surface->height(), int32_t(core_->backBufferHeight()));
        const int64_t rowBytes = surface->rowBytes();
        const int64_t stride = rowBytes < 0 ? -rowBytes : rowBytes;
        uint8_t* pixels = surface->pixels();
        for (int32_t y = 0; pixels && y < h; y++) {
            uint8_t* p = pixels + int64_t(y) * stride;
            for (int32_t x = 0; x < w; x++, p += 4) p[3] = std::max({p[0], p[1], p[2], p[3]});
        }
        surface->unlock(0);
        player::SRECT changed;
        changed.xmin = 0, changed.xmax = w, changed.ymin = 0, changed.ymax = h;
        data->markDirty(changed, true);
    }
    core_->resetDrawCalls();
    Span3D(Span3D::telemetryOf(this), Span3DId::DrawToBitmapData).done();
}

} // namespace qvmplus

namespace qvmplus {

// ---- Textures

TextureBase3DObject* Context3DObject::makeTexture(const char* className, player::TextureResource3D* texture,
                                                  uint32_t bytes) {
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel()->core());
    auto* cls = static_cast<TextureBase3DClass*>(core->playerClass(toplevel(), className));
    TextureBase3DObject* object = cls->make();
    if (texture) {
        texture->accountedBytes = bytes;
        texture->requestedFormat = texture->format();
    }
    object->adopt(texture, this);
    if (!texture || !texture->isValidSize()) toplevel()->raiseError(kTextureCreationFailed);
    return object;
}

Texture3DObject* Context3DObject::createTexture(int32_t width, int32_t height, String* format,
                                                bool optimizeForRenderToTexture, int32_t streamingLevels) {
    usable(false);
    Toplevel* t = toplevel();
    const uint32_t f = uint32_t(lookup(t, player::Context3DEnum::TextureFormat, "textureFormat", format));
    const player::TextureFormatInfo& info = player::textureFormatInfo(f);
    if (width < 1 || height < 1) t->raiseArgumentError(kTextureSizeZero);
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) t->raiseArgumentError(kNotPowerOfTwo);
    const uint32_t maximum = core_->maxTextureSize();
    if (uint32_t(width) > maximum || uint32_t(height) > maximum)
        t->raiseArgumentErrorNamed(kTextureTooBig, std::to_string(maximum).c_str());
    if (core_->strictTextureChecks &&
        (uint32_t(width) < info.minimumSize || uint32_t(height) < info.minimumSize))
        t->raiseArgumentError(kCompressedTooSmall);
    if (uint32_t(core_->profile()) < info.minimumProfile) t->raiseArgumentError(kFormatNotInProfile);
    if (streamingLevels < 0) t->raiseError(kInvalidParameterError);
    if (uint32_t(streamingLevels) >= player::mipLevelCount(uint32_t(width), uint32_t(height), 1))
        t->raiseArgumentError(kStreamingLevelsTooLarge);
    const uint32_t bytes =
        player::Context3DCore::textureByteSize(uint32_t(width), uint32_t(height), f, false);
    if (!core_->reserveResource(player::kResourceTexture, bytes)) t->raiseError(kResourceLimit);
    if (isCompressedFormat(f)) core_->addCompressed(0, bytes);
    const bool renderTarget = optimizeForRenderToTexture && streamingLevels == 0 && info.renderable;
    player::TextureResource3D* texture =
        core_->createTexture(uint32_t(width), uint32_t(height), f, renderTarget, uint32_t(streamingLevels));
    auto* object =
        static_cast<Texture3DObject*>(makeTexture("vantel.display3D.textures:Texture", texture, bytes));
    Span3D span(Span3D::telemetryOf(this), Span3DId::CreateTexture);
    span.i(width).i(height).i(int32_t(f)).b(renderTarget).u(uint32_t(streamingLevels)).id(object).done();
    return object;
}

TextureCube3DObject* Context3DObject::createCubeTexture(int32_t size, String* format,
                                                        bool optimizeForRenderToTexture,
                                                        int32_t streamingLevels) {
    usable(false);
    Toplevel* t = toplevel();
    const uint32_t f = uint32_t(lookup(t, player::Context3DEnum::TextureFormat, "textureFormat", format));
    const player::TextureFormatInfo& info = player::textureFormatInfo(f);
    if (size < 1) t->raiseArgumentError(kTextureSizeZero);
    if (!isPowerOfTwo(size)) t->raiseArgumentError(kNotPowerOfTwo);
    if (size > 1024) t->raiseArgumentError(kCubeTooBig);
    if (core_->strictTextureChecks && uint32_t(size) < info.minimumSize)
        t->raiseArgumentError(kCompressedTooSmall);
    if (uint32_t(core_->profile()) < info.minimumProfile) t->raiseArgumentError(kFormatNotInProfile);
    if (streamingLevels < 0) t->raiseError(kInvalidParameterError);
    if (uint32_t(streamingLevels) >= player::mipLevelCount(uint32_t(size), uint32_t(size), 1))
        t->raiseArgumentError(kStreamingLevelsTooLarge);
    const uint32_t bytes =
        6 * player::Context3DCore::textureByteSize(uint32_t(size), uint32_t(size), f, false);
    if (!core_->reserveResource(player::kResourceCubeTexture, bytes)) t->raiseError(kResourceLimit);
    if (isCompressedFormat(f)) core_->addCompressed(1, bytes);
    const bool renderTarget = optimizeForRenderToTexture && streamingLevels == 0 && info.renderable;
    player::TextureResource3D* texture =
        core_->createCubeTexture(uint32_t(size), f, renderTarget, uint32_t(streamingLevels));
    auto* object = static_cast<TextureCube3DObject*>(
        makeTexture("vantel.display3D.textures:CubeTexture", texture, bytes));
    Span3D span(Span3D::telemetryOf(this), Span3DId::CreateCubeTexture);
    span.i(size).i(int32_t(f)).b(renderTarget).u(uint32_t(streamingLevels)).id(object).done();
    return object;
}

TextureRectangle3DObject* Context3DObject::createRectangleTexture(int32_t width, int32_t height,
                                                                  String* format,
                                                                  bool optimizeForRenderToTexture) {
    usable(false);
    Toplevel* t = toplevel();
    const uint32_t f = uint32_t(lookup(t, player::Context3DEnum::TextureFormat, "textureFormat", format));
    const player::TextureFormatInfo& info = player::textureFormatInfo(f);
    if (width < 1 || height < 1) t->raiseArgumentError(kTextureSizeZero);
    if (core_->profile() == player::Context3DProfile::BaselineConstrained)
        t->raiseError(kNeedsUnconstrainedProfile);
    if (uint32_t(core_->profile()) < info.minimumProfile) t->raiseArgumentError(kFormatNotInProfile);
    bool renderTarget = optimizeForRenderToTexture;
    if (!info.renderable) {
        if (f != 9 && f != 10) t->raiseArgumentError(kNotForRectangles);
        renderTarget = false;
    }
    const uint32_t maximum = core_->maxTextureSize();
    const uint32_t largest = std::max(maximum, core_->maxBackBufferSize());
    if (uint32_t(width) > largest || uint32_t(height) > largest)
        t->raiseArgumentErrorNamed(kRectangleTooBig, std::to_string(maximum).c_str());
    const uint32_t bytes = player::Context3DCore::textureByteSize(uint32_t(width), uint32_t(height), f, true);
    if (!core_->reserveResource(player::kResourceRectangleTexture, bytes)) t->raiseError(kResourceLimit);
    if (f == 6 || f == 8) core_->addCompressed(2, bytes);
    player::TextureResource3D* texture =
        core_->createRectangleTexture(uint32_t(width), uint32_t(height), f, renderTarget);
    auto* object = static_cast<TextureRectangle3DObject*>(
        makeTexture("vantel.display3D.textures:RectangleTexture", texture, bytes));
    Span3D span(Span3D::telemetryOf(this), Span3DId::CreateRectangleTexture);
    span.i(width).i(height).i(int32_t(f)).b(renderTarget).id(object).done();
    return object;
}

void Context3DObject::bindTexture(int32_t sampler, TextureBase3DObject* texture) {
    core_->setTexture(uint32_t(sampler), texture ? texture->resource() : nullptr, toplevel());
    Span3D(Span3D::telemetryOf(this), Span3DId::SetTextureAt).i(sampler).id(texture).done();
}

void Context3DObject::setTextureInternal(int32_t sampler, Texture3DObject* texture) {
    bindTexture(sampler, texture);
}

void Context3DObject::setCubeTextureInternal(int32_t sampler, TextureCube3DObject* texture) {
    bindTexture(sampler, texture);
}

void Context3DObject::setRectangleTextureInternal(int32_t sampler, TextureRectangle3DObject* texture) {
    bindTexture(sampler, texture);
}

void Context3DObject::setSamplerStateAt(int32_t sampler, String* wrap, String* filter, String* mipfilter) {
    using player::Context3DEnum;
    const int32_t w = lookup(toplevel(), Context3DEnum::Wrap, "wrap", wrap);
    const int32_t f = lookup(toplevel(), Context3DEnum::Filter, "filter", filter);
    const int32_t m = lookup(toplevel(), Context3DEnum::MipFilter, "mipfilter", mipfilter);
    core_->setSamplerState(uint32_t(sampler), uint32_t(w), uint32_t(f), uint32_t(m), toplevel());
    Span3D(Span3D::telemetryOf(this), Span3DId::SetSamplerStateAt).i(sampler).i(w).i(f).i(m).done();
}

void Context3DObject::setRenderToTextureInternal(TextureBase3DObject* texture, int32_t kind,
                                                 bool enableDepthAndStencil, int32_t antiAlias,
                                                 int32_t surfaceSelector, int32_t colorOutputIndex) {
    // Only the kind of the texture's own class is drawn into.
    if (!texture || kind < 1 || kind > 3 || texture->kind() != kind) return;
    antiAlias = std::clamp(antiAlias, 0, 8);
    core_->setRenderToTexture(texture->resource(), enableDepthAndStencil, surfaceSelector,
                              uint32_t(antiAlias), colorOutputIndex);
    Span3D span(Span3D::telemetryOf(this), Span3DId::SetRenderToTexture);
    span.id(texture).b(enableDepthAndStencil).u(uint32_t(surfaceSelector)).u(uint32_t(antiAlias));
    span.u(uint32_t(colorOutputIndex)).done();
}

} // namespace qvmplus
