// The native halves of vantel.geom:PerspectiveProjection (the field of
// view, focal length and projection centre of a 3D display object or of
// the stage, over its own record or its display node's) and of
// vantel.geom:Utils3D (static projections of points and the turning of a
// matrix toward a target).
#pragma once

#include "gc/GCMember.h"
#include "player/geometry/PerspectiveRecord.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class DoubleVectorObject;
class Matrix3DObject;
class Vector3DObject;

// What a bound projection needs of its display node.
class PerspectiveOwner {
public:
    virtual ~PerspectiveOwner() = default;
    // The node's projection record, or null when it has none.
    virtual player::PerspectiveRecord* projectionRecord() = 0;
    // The area of the node's display-list view in twips (false when none
    // is recorded), its anti-alias factor and its view matrix scaled by 20.
    virtual bool viewArea(int32_t& widthTwips, int32_t& heightTwips) = 0;
    virtual float sampleFactor() = 0;
    virtual player::MATRIX viewMatrix() = 0;
    // The node is invalidated (change flag 1).
    virtual void invalidate() = 0;
};

class PerspectiveProjectionObject : public ScriptObject {
public:
    PerspectiveProjectionObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Binds the projection to a node and refreshes it; keeper is the
    // managed object the owner lives in, kept alive while bound.
    void setOwner(PerspectiveOwner* node, ScriptObject* keeper = nullptr);
    PerspectiveOwner* owner() const { return owner_; }
    // The owner's record when it has one, else the object's own; the owner
    // is invalidated when asked.
    player::PerspectiveRecord& currentRecord(bool invalidate);
    // Recomputes a record for the owner's view (or the default area) and
    // keeps a copy of an owner's record in the object's own.
    void refresh(player::PerspectiveRecord& record);

    // ---- Natives
    void ctor();
    double get_fieldOfView();
    void set_fieldOfView(double degrees);
    double get_focalLength();
    void set_focalLength(double length);
    ScriptObject* get_projectionCenter();
    Atom set_projectionCenter(ScriptObject* point);
    Matrix3DObject* toMatrix3D();

private:
    player::PerspectiveRecord own_;
    PerspectiveOwner* owner_ = nullptr;
    HXgc::GCRCMember<ScriptObject> keeper_;
};

class PerspectiveProjectionClass : public ClassClosure {
public:
    explicit PerspectiveProjectionClass(VTable* cvtable)
        : ClassClosure(cvtable, PerspectiveProjectionObject::createFor) {}
};

// Utils3D has statics only: its class object makes no instances.
class Utils3DClass : public ClassClosure {
public:
    explicit Utils3DClass(VTable* cvtable);

    // Vertices counts from this on would exceed the allocation limit.
    static constexpr uint32_t kMaxProjectedVertices = 805306368;

    // ---- Natives
    Vector3DObject* projectVector(Matrix3DObject* matrix, Vector3DObject* vector);
    void projectVectors(Matrix3DObject* matrix, Atom vertices, Atom projectedVertices, Atom uvts);
    Matrix3DObject* pointTowards(double percent, Matrix3DObject* fromMat, Vector3DObject* target,
                                 Vector3DObject* at, Vector3DObject* up);
};

} // namespace qvmplus
