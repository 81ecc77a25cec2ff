#include "vm/core/TraitsNames.h"

#include "vm/bytecode/Traits.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"

namespace qvmplus {

String* traitsBareName(QvmCore* core, const Traits* t) {
    String* name = t ? t->name.get() : nullptr;
    if (!name) return core->kstr_null;
    const int32_t n = name->length();
    if (t->positionKind() == Traits::kClass && n > 1 && name->codeUnitAt(n - 1) == '$')
        return core->internSubstring(name, 0, n - 1);
    return name;
}

String* atomDisplayText(QvmCore* core, Atom a) {
    if (!atomIsObject(a)) return core->atomToString(a);
    StringBuffer out(core->gc());
    static_cast<ScriptObject*>(atomPtr(a))->describe(out);
    return out.toString(core);
}

// "*" for none, "class " and the instance type for a class object's type,
// URI "." name in a non-empty namespace, "(null)" without a name.
String* QvmCore::typeDisplayName(const Traits* t) {
    if (!t) return kstr_asterisk;
    std::string text;
    if (t->positionKind() == Traits::kClass && t->itraits)
        text = "class " + t->itraits->displayName();
    else
        text = t->displayName();
    return internFromUTF8(text.data(), int32_t(text.size()));
}

} // namespace qvmplus
