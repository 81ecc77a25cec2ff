// The script view handed to the dynamic-property writer: it passes each
// name and value to the object-encoding writer that made it, while that
// writer's call runs; unbound it does nothing.
#pragma once

#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class QvmPlusObjectOutput;

class DynamicPropertyOutputClass : public ClassClosure {
public:
    explicit DynamicPropertyOutputClass(VTable* cvtable);
    static ScriptObject* createInstance(ClassClosure* cls);
};

class DynamicPropertyOutputObject : public ScriptObject {
public:
    DynamicPropertyOutputObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    void bind(QvmPlusObjectOutput* writer) { writer_ = writer; }
    QvmPlusObjectOutput* writer() const { return writer_; }

    void writeDynamicProperty(String* name, Atom value);

private:
    QvmPlusObjectOutput* writer_ = nullptr;
};

} // namespace qvmplus
