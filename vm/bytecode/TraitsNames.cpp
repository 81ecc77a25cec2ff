#include "vm/bytecode/TraitsNames.h"

#include "vm/bytecode/Traits.h"
#include "vm/core/ObjectOps.h"
#include "vm/core/QvmCore.h"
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
    ObjectOps::get().describe(atomPtr(a), out);
    return out.toString(core);
}

String* traitsDisplayName(QvmCore* core, const Traits* t) {
    std::string text;
    if (t->positionKind() == Traits::kClass && t->itraits)
        text = "class " + t->itraits->displayName();
    else
        text = t->displayName();
    return core->internFromUTF8(text.data(), int32_t(text.size()));
}

} // namespace qvmplus
