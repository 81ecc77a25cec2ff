// The native half of vantel.geom:Transform: a live view on one display
// object's node. It keeps no geometry of its own; every property converts
// between the script value classes (Matrix, ColorTransform, Rectangle,
// Matrix3D, PerspectiveProjection) and the node's records in core units,
// and moves the node between 2D and 3D.
#pragma once

#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player {
class SObject;
}

namespace qvmplus {

class DisplayObject;
class Matrix3DObject;
class PerspectiveProjectionObject;

class TransformObject : public ScriptObject {
public:
    static constexpr int32_t kMatrix3DBoundError = 2189;
    static constexpr int32_t kMatrix3DNotInvertibleError = 2188;

    TransformObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    DisplayObject* displayObject() const { return object_.get(); }

    // ---- Natives
    void ctor(DisplayObject* displayObject);
    ScriptObject* get_matrix();
    void set_matrix(ScriptObject* value);
    ScriptObject* get_colorTransform();
    void set_colorTransform(ScriptObject* value);
    ScriptObject* get_concatenatedMatrix();
    ScriptObject* get_concatenatedColorTransform();
    ScriptObject* get_pixelBounds();
    Matrix3DObject* get_matrix3D();
    Atom set_matrix3D(Matrix3DObject* m);
    Matrix3DObject* getRelativeMatrix3D(DisplayObject* relativeTo);
    PerspectiveProjectionObject* get_perspectiveProjection();
    void set_perspectiveProjection(PerspectiveProjectionObject* value);

private:
    player::SObject* node() const;
    // The attached script Matrix3D of the node is detached (one last pull)
    // and the node made 2D.
    void leave3D(player::SObject* n);

    HXgc::GCRCMember<DisplayObject> object_;
};

class TransformClass : public ClassClosure {
public:
    explicit TransformClass(VTable* cvtable) : ClassClosure(cvtable, TransformObject::createFor) {}
};

} // namespace qvmplus
