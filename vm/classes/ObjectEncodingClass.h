// The class object of the script class ObjectEncoding: the constants of the
// two encodings (in its script half) and the writer of dynamic members that
// every object-encoding writer of its Toplevel consults.
#pragma once

#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ObjectEncodingClass : public ClassClosure {
public:
    explicit ObjectEncodingClass(VTable* cvtable);
    ~ObjectEncodingClass() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // An object with writeDynamicProperties, or null: then dynamic members
    // are written as they enumerate.
    ScriptObject* get_dynamicPropertyWriter() const { return dynamicPropertyWriter_.get(); }
    void set_dynamicPropertyWriter(ScriptObject* writer) { dynamicPropertyWriter_ = writer; }

private:
    HXgc::GCRCMember<ScriptObject> dynamicPropertyWriter_;
};

} // namespace qvmplus
