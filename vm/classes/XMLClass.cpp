#include "vm/classes/XMLClass.h"

namespace qvmplus {

XMLClass::XMLClass(VTable* cvtable) : ClassClosure(cvtable) {
    makePlainPrototype();
}

XMLClass::~XMLClass() {
    length_ = nullObjectAtom;
    settings_.prettyIndentValue = 0;
    settings_.settingFlags = 0;
}

} // namespace qvmplus
