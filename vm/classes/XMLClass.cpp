#include "vm/classes/XMLClass.h"

#include "vm/classes/E4XBuilder.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/classes/XMLListClass.h"
#include "vm/classes/XMLObject.h"
#include "vm/core/QvmCore.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

XMLClass::XMLClass(VTable* cvtable) : ClassClosure(cvtable) {
    makePlainPrototype();
    installXmlValueHooks();
    registerClassObject(this, RegisteredClass::kXML);
    joinXmlClasses(toplevel());
}

XMLClass::~XMLClass() {
    length_ = nullObjectAtom;
    settings_.prettyIndentValue = 0;
    settings_.settingFlags = 0;
    qnameClass_.clear();
    lists_ = nullptr;
}

bool XMLClass::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ClassClosure::gcTrace(gc, cursor);
    if (cursor == 0) qnameClass_.trace(gc);
    return more;
}

Atom XMLClass::toXML(Atom value) {
    Toplevel* t = toplevel();
    QvmCore* c = core();
    if (value < undefinedAtom) t->raiseTypeError(kConvertNullToObjectError);

    if (value == undefinedAtom) t->raiseTypeError(kConvertUndefinedToObjectError);
    ScriptObject* o = atomIsObject(value) ? QvmCore::atomToScriptObject(value) : nullptr;
    if (dynamic_cast<XMLObject*>(o)) return value;
    std::vector<E4XNode*> nodes;
    if (lists_ && lists_->listNodes(value, &nodes)) {
        if (nodes.size() != 1) t->raiseTypeError(kXmlMarkupAfterRootError);
        return lists_->listItem(value, 0);
    }
    E4XBuilder builder(c, t, settings_);
    E4XNode* node = builder.xmlNodeFromText(c->atomToString(value), t->defaultXmlNamespace());
    return XMLObject::create(this, node)->atom();
}

Atom XMLClass::call(int32_t argc, Atom* argv) {
    // The null atoms of every kind and undefined are the words 1 to 4.
    const bool usable = argc >= 1 && argv[1] > undefinedAtom;
    return toXML(usable ? argv[1] : core()->internFromLatin1("", 0)->atom());
}

Atom XMLClass::construct(int32_t argc, Atom* argv) {
    Atom result = call(argc, argv);
    if (argc >= 1) {
        ScriptObject* o = atomIsObject(argv[1]) ? QvmCore::atomToScriptObject(argv[1]) : nullptr;
        const bool isXml = dynamic_cast<XMLObject*>(o) != nullptr;
        if (isXml || (lists_ && lists_->listNodes(argv[1], nullptr)))
            return static_cast<XMLObject*>(QvmCore::atomToScriptObject(result))->copyNode()->atom();
    }
    return result;
}

} // namespace qvmplus
