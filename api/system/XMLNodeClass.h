// The native half of vantel.xml:XMLNode. The node model is script code;
// the class object only carries the escaping its printing uses.
#pragma once

#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

// Instances hold only their script slots.
class XMLNodeObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createInstance(ClassClosure* cls);
};

class XMLNodeClass : public ClassClosure {
public:
    explicit XMLNodeClass(VTable* cvtable) : ClassClosure(cvtable, XMLNodeObject::createInstance) {}

    // value with '"', '&', '\'', '<' and '>' replaced by their entity
    // references; the empty string for null, value itself when it holds
    // none of them. NUL units are kept.
    String* escapeXML(String* value);
};

} // namespace qvmplus
