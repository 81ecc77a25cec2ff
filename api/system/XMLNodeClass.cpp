#include "api/system/XMLNodeClass.h"

#include "player/legacy/LegacyTextEscapes.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF16StringCopy.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

ScriptObject* XMLNodeObject::createInstance(ClassClosure* cls) {
    VTable* vt = cls->ivtable();
    return new (ScriptObject::allocate(vt, sizeof(XMLNodeObject))) XMLNodeObject(vt, cls->prototype());
}

String* XMLNodeClass::escapeXML(String* value) {
    QvmCore* core = this->core();
    if (!value || value->length() == 0) return core->kstr_empty;
    // Most text has nothing to escape: it is returned without a copy.
    const int32_t length = value->length();
    int32_t i = 0;
    for (; i < length; ++i) {
        const char16_t c = value->codeUnitAt(i);
        if (c == '"' || c == '&' || c == '\'' || c == '<' || c == '>') break;
    }
    if (i == length) return value;
    UTF16StringCopy units(value);
    const std::u16string escaped = player::escapeXMLText(units.units, units.length);
    return core->stringFromUTF16(escaped.data(), int32_t(escaped.size()));
}

} // namespace qvmplus
