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

} // namespace qvmplus
