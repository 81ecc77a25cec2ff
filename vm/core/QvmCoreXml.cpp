// The core's XML text operations: its values' texts through XmlText.
#include "vm/core/QvmCore.h"
#include "vm/core/XmlText.h"

namespace qvmplus {

bool QvmCore::isValidXmlName(Atom a) {
    if (atomIsNull(a) || a == undefinedAtom) return false;
    return XmlText::isValidXmlName(atomToString(a));
}

String* QvmCore::escapeElementValue(String* s, bool trim) {
    return XmlText::escapeElementValue(this, s, trim);
}

String* QvmCore::escapeAttributeValue(Atom a) {
    return XmlText::escapeAttributeValue(this, atomToString(a));
}

// XML and XMLList objects give their markup unescaped (through the XML
// classes' hook); every other value its text escaped.
String* QvmCore::atomToStringXmlAware(Atom a) {
    if (atomIsNull(a)) return kstr_null;
    if (atomIsObject(a))
        if (const XmlValueHooks* hooks = xmlValueHooks())
            if (String* markup = hooks->markup(this, a)) return markup;
    switch (atomKind(a)) {
    case kSpecialType:
    case kBooleanType:
    case kIntptrType:
    case kDoubleType:
        return atomToString(a);
    default:
        return XmlText::escapeElementValue(this, atomToString(a), true);
    }
}

} // namespace qvmplus
