#include "vm/classes/DescribeTypeClass.h"

#include "vm/classes/TypeDescriptionBuilder.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

ScriptObject* DescribeTypeClass::describeTypeJSON(ScriptObject* global, Atom value, uint32_t flags) {
    TypeDescriptionBuilder builder(global->toplevel());
    return builder.describe(value, flags);
}

String* DescribeTypeClass::getQualifiedClassName(ScriptObject* global, Atom value) {
    TypeDescriptionBuilder builder(global->toplevel());
    return builder.classNameOf(value);
}

String* DescribeTypeClass::getQualifiedSuperclassName(ScriptObject* global, Atom value) {
    TypeDescriptionBuilder builder(global->toplevel());
    return builder.superclassNameOf(value);
}

} // namespace qvmplus
