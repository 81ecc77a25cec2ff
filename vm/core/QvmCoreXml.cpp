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

// XML and XMLList objects will give their markup unescaped once the XML
// object model exists; until then they are objects like any other.
String* QvmCore::atomToStringXmlAware(Atom a) {
    if (atomIsNull(a)) return kstr_null;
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
