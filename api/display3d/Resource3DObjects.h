// The native halves of vantel.display3D:IndexBuffer3D, VertexBuffer3D and
// Program3D: thin script objects around one driver resource of a 3D
// context each. Only Context3D makes them; they upload with their argument
// checks and release the resource on dispose or when collected.
#pragma once

#include "api/display3d/Span3D.h"
#include "player/3d/Resource3D.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class ByteArrayObject;

// A vector argument of a native: generic calls hand it over as its object
// pointer (0 for null); an object atom is read as one.
inline ScriptObject* vector3DArgument(Atom v) {
    if (atomKind(v) == kObjectType) return QvmCore::atomToScriptObject(v);
    return reinterpret_cast<ScriptObject*>(v);
}

// What the three share: the resource, and the making by natives only.
template <class Resource, Span3DId DisposeSpan>
class Resource3DObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    // The collector releases a resource still held (without a span: the
    // player may be gone by then).
    ~Resource3DObject() override {
        if (resource_) resource_->release();
    }
    Resource* resource() const { return resource_; }
    // Takes the reference the resource was made with.
    void adopt(Resource* resource) { resource_ = resource; }
    // The span first; a second dispose does nothing.
    void dispose() {
        if (!resource_) return;
        writeDisposeSpan(DisposeSpan, false);
        resource_->release();
        resource_ = nullptr;
    }

protected:
    void writeDisposeSpan(Span3DId id, bool byCollector);

    // Raises 3694 when the context the resource belonged to is gone.
    void checkContext();

    Resource* resource_ = nullptr;
};

class IndexBuffer3DObject
    : public Resource3DObject<player::IndexBufferResource3D, Span3DId::IndexBufferDispose> {
public:
    using Resource3DObject::Resource3DObject;
    static ScriptObject* createFor(ClassClosure* cls);
    void uploadFromVector(Atom data, int32_t startOffset, int32_t count);
    void uploadFromByteArray(ByteArrayObject* data, int32_t byteArrayOffset, int32_t startOffset,
                             int32_t count);
};

class VertexBuffer3DObject
    : public Resource3DObject<player::VertexBufferResource3D, Span3DId::VertexBufferDispose> {
public:
    using Resource3DObject::Resource3DObject;
    static ScriptObject* createFor(ClassClosure* cls);
    void uploadFromVector(Atom data, int32_t startVertex, int32_t numVertices);
    void uploadFromByteArray(ByteArrayObject* data, int32_t byteArrayOffset, int32_t startVertex,
                             int32_t numVertices);
};

class Program3DObject : public Resource3DObject<player::ProgramResource3D, Span3DId::ProgramDispose> {
public:
    using Resource3DObject::Resource3DObject;
    static ScriptObject* createFor(ClassClosure* cls);
    void upload(ByteArrayObject* vertexProgram, ByteArrayObject* fragmentProgram);
};

// The class objects: making is allowed only while a native makes one.
class Resource3DClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    // A new instance; null when the class cannot make one.
    ScriptObject* make();
    bool making() const { return making_; }

private:
    bool making_ = false;
};

class IndexBuffer3DClass : public Resource3DClass {
public:
    explicit IndexBuffer3DClass(VTable* cvtable) : Resource3DClass(cvtable, IndexBuffer3DObject::createFor) {}
};
class VertexBuffer3DClass : public Resource3DClass {
public:
    explicit VertexBuffer3DClass(VTable* cvtable)
        : Resource3DClass(cvtable, VertexBuffer3DObject::createFor) {}
};
class Program3DClass : public Resource3DClass {
public:
    explicit Program3DClass(VTable* cvtable) : Resource3DClass(cvtable, Program3DObject::createFor) {}
};

} // namespace qvmplus
