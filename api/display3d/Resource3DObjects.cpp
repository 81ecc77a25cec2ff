#include "api/display3d/Resource3DObjects.h"

#include <cstring>
#include <vector>

#include "api/display3d/Span3D.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/3d/Context3DCore.h"
#include "player/3d/shader/ShaderErrorReporter.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/VectorObject.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kUploadSizeError = 3669;
constexpr int32_t kResourceDisposed = 3694;

template <class T>
ScriptObject* makeInstance(ClassClosure* cls) {
    auto* c = static_cast<Resource3DClass*>(cls);
    if (!c->making()) {
        Traits* t = cls->itraits();
        cls->toplevel()->raiseArgumentError1(kCannotInstantiateClassError,
                                             t && t->name ? t->name.get() : nullptr);
    }
    VTable* ivt = cls->ivtable();
    return new (ScriptObject::allocate(ivt, sizeof(T))) T(ivt, cls->prototype());
}

} // namespace

template <class Resource, Span3DId DisposeSpan>
void Resource3DObject<Resource, DisposeSpan>::writeDisposeSpan(Span3DId id, bool byCollector) {
    Span3D(Span3D::telemetryOf(this), id).id(this).b(byCollector).done();
}

template <class Resource, Span3DId DisposeSpan>
void Resource3DObject<Resource, DisposeSpan>::checkContext() {
    if (!resource_->context()) toplevel()->raiseError(kResourceDisposed);
}

ScriptObject* Resource3DClass::make() {
    making_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{making_};
    Atom argv[1] = {atom()};
    return QvmCore::atomToScriptObject(construct(0, argv));
}

ScriptObject* IndexBuffer3DObject::createFor(ClassClosure* cls) {
    return makeInstance<IndexBuffer3DObject>(cls);
}
ScriptObject* VertexBuffer3DObject::createFor(ClassClosure* cls) {
    return makeInstance<VertexBuffer3DObject>(cls);
}
ScriptObject* Program3DObject::createFor(ClassClosure* cls) {
    return makeInstance<Program3DObject>(cls);
}

// ---- Index buffers

void IndexBuffer3DObject::uploadFromVector(Atom data, int32_t startOffset, int32_t count) {
    auto* v = static_cast<UIntVectorObject*>(vector3DArgument(data));
    player::checkNullArgumentForObject(this, v, "data");
    if (!resource_) return;
    if (count < 0 || int64_t(count) > int64_t(v->getVectorLength()))
        toplevel()->raiseRangeError(kUploadSizeError);
    checkContext();
    resource_->touch();
    if (uint32_t(startOffset) > resource_->numIndices() ||
        uint64_t(uint32_t(startOffset)) + uint32_t(count) > resource_->numIndices())
        toplevel()->raiseRangeError(kUploadSizeError);
    std::vector<uint32_t> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; i++) values[size_t(i)] = v->getUnchecked(uint32_t(i));
    if (count > 0 && !resource_->uploadInts(values.data(), uint32_t(startOffset), uint32_t(count)))
        toplevel()->raiseRangeError(kUploadSizeError);
    Span3D span(Span3D::telemetryOf(this), Span3DId::IndexBufferUpload32);
    span.id(this).bytes(values.data(), values.size() * 4).i(startOffset).i(count).done();
}

void IndexBuffer3DObject::uploadFromByteArray(ByteArrayObject* data, int32_t byteArrayOffset,
                                              int32_t startOffset, int32_t count) {
    player::checkNullArgumentForObject(this, data, "data");
    if (!resource_) return;
    checkContext();
    const ByteArray& bytes = data->byteArray();
    const uint32_t length = bytes.getLength();
    if (byteArrayOffset < 0 || startOffset < 0 || count < 0 || uint32_t(byteArrayOffset) >= length ||
        uint64_t(length - uint32_t(byteArrayOffset)) < uint64_t(count) * 2 ||
        uint64_t(uint32_t(startOffset)) + uint32_t(count) > resource_->numIndices())
        toplevel()->raiseRangeError(kUploadSizeError);
    resource_->touch();
    // A copy: a shared array may change under the upload.
    std::vector<uint16_t> values(static_cast<size_t>(count));
    if (count) std::memcpy(values.data(), bytes.bytes() + byteArrayOffset, size_t(count) * 2);
    if (count > 0 && !resource_->uploadShorts(values.data(), uint32_t(startOffset), uint32_t(count)))
        toplevel()->raiseRangeError(kUploadSizeError);
    Span3D span(Span3D::telemetryOf(this), Span3DId::IndexBufferUpload16);
    span.id(this).bytes(values.data(), values.size() * 2).u(uint32_t(startOffset)).u(uint32_t(count)).done();
}

// ---- Vertex buffers

void VertexBuffer3DObject::uploadFromVector(Atom data, int32_t startVertex, int32_t numVertices) {
    auto* v = static_cast<DoubleVectorObject*>(vector3DArgument(data));
    player::checkNullArgumentForObject(this, v, "data");
    if (!resource_) return;
    checkContext();
    const uint64_t values = uint64_t(uint32_t(numVertices)) * resource_->data32PerVertex();
    if (numVertices < 0 || v->getVectorLength() < values) toplevel()->raiseRangeError(kUploadSizeError);
    resource_->touch();
    if (uint32_t(startVertex) > resource_->numVertices() ||
        uint64_t(uint32_t(startVertex)) + uint32_t(numVertices) > resource_->numVertices())
        toplevel()->raiseRangeError(kUploadSizeError);
    std::vector<double> copy(static_cast<size_t>(values));
    for (size_t i = 0; i < copy.size(); i++) copy[i] = v->getUnchecked(uint32_t(i));
    if (numVertices > 0 &&
        !resource_->uploadDoubles(copy.data(), uint32_t(startVertex), uint32_t(numVertices)))
        toplevel()->raiseRangeError(kUploadSizeError);
    Span3D span(Span3D::telemetryOf(this), Span3DId::VertexBufferUploadDouble);
    span.id(this).bytes(copy.data(), copy.size() * sizeof(double)).i(startVertex).i(numVertices).done();
}

void VertexBuffer3DObject::uploadFromByteArray(ByteArrayObject* data, int32_t byteArrayOffset,
                                               int32_t startVertex, int32_t numVertices) {
    player::checkNullArgumentForObject(this, data, "data");
    if (!resource_) return;
    checkContext();
    const ByteArray& bytes = data->byteArray();
    const uint32_t length = bytes.getLength();
    const uint64_t row = uint64_t(resource_->data32PerVertex()) * 4;
    if (byteArrayOffset < 0 || uint32_t(byteArrayOffset) >= length || numVertices < 0 || startVertex < 0 ||
        uint64_t(length - uint32_t(byteArrayOffset)) < uint64_t(numVertices) * row ||
        uint64_t(uint32_t(startVertex)) + uint32_t(numVertices) > resource_->numVertices())
        toplevel()->raiseRangeError(kUploadSizeError);
    resource_->touch();
    std::vector<uint8_t> copy(bytes.bytes() + byteArrayOffset,
                              bytes.bytes() + byteArrayOffset + size_t(uint64_t(numVertices) * row));
    if (numVertices > 0 &&
        !resource_->uploadBytes(copy.data(), uint32_t(row), uint32_t(startVertex), uint32_t(numVertices)))
        toplevel()->raiseRangeError(kUploadSizeError);
    Span3D span(Span3D::telemetryOf(this), Span3DId::VertexBufferUpload);
    span.id(this).bytes(copy.data(), copy.size()).u(uint32_t(row)).u(uint32_t(startVertex));
    span.u(uint32_t(numVertices)).done();
}

// ---- Programs

void Program3DObject::upload(ByteArrayObject* vertexProgram, ByteArrayObject* fragmentProgram) {
    if (!resource_) return;
    checkContext();
    player::checkNullArgumentForObject(this, vertexProgram, "source_vertex");
    player::checkNullArgumentForObject(this, fragmentProgram, "source_fragment");
    const ByteArray& v = vertexProgram->byteArray();
    const ByteArray& f = fragmentProgram->byteArray();
    if (v.sharedWithOthers() || f.sharedWithOthers()) toplevel()->raiseArgumentError(3735);
    if (v.getLength() == 0 || f.getLength() == 0) toplevel()->raiseArgumentError(3615);
    if (!v.isLittleEndian() || !f.isLittleEndian()) toplevel()->raiseArgumentError(3612);
    // Copies: what the validator reads does not change under it.
    const std::vector<uint8_t> vertex(v.bytes(), v.bytes() + v.getLength());
    const std::vector<uint8_t> fragment(f.bytes(), f.bytes() + f.getLength());
    Span3D(Span3D::telemetryOf(this), Span3DId::ProgramUpload)
        .id(this)
        .bytes(vertex.data(), vertex.size())
        .bytes(fragment.data(), fragment.size())
        .done();
    resource_->touch();
    player::vgsl::ShaderErrorReporter reporter(toplevel(), true);
    if (!resource_->upload(vertex.data(), uint32_t(vertex.size()), fragment.data(), uint32_t(fragment.size()),
                           toplevel(), reporter))
        resource_->raiseUploadError(reporter);
}

template class Resource3DObject<player::IndexBufferResource3D, Span3DId::IndexBufferDispose>;
template class Resource3DObject<player::VertexBufferResource3D, Span3DId::VertexBufferDispose>;
template class Resource3DObject<player::ProgramResource3D, Span3DId::ProgramDispose>;

} // namespace qvmplus
