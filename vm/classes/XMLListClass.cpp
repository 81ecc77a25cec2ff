#include "vm/classes/XMLListClass.h"

#include "vm/classes/E4XBuilder.h"
#include "vm/classes/QNameClass.h"
#include "vm/classes/QNameObject.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/classes/XMLClass.h"
#include "vm/classes/XMLListObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kTextual = E4XNode::kAttribute | E4XNode::kTextOrCData;

// The E4X equality rules; undefinedAtom where the ordinary rules decide.
Atom xmlEquals(QvmCore* core, Atom a, Atom b) {
    if (XMLListObject* l = asXMLListObject(a)) return l->equalsValue(b);
    if (XMLListObject* l = asXMLListObject(b)) return l->equalsValue(a);
    XMLObject* x = asXMLObject(a);
    XMLObject* y = asXMLObject(b);
    if (x && y) {
        if (x->node() == y->node()) return trueAtom;
        const bool textual = ((x->kindCode() & kTextual) && y->hasSimpleContent()) ||
                             ((y->kindCode() & kTextual) && x->hasSimpleContent());
        if (textual)
            return booleanAtom(String::equals(x->toPrimitiveStringHint(), y->toPrimitiveStringHint()));
        return booleanAtom(x->node()->deepEquals(x->toplevel(), core, y->node()));
    }
    ScriptObject* oa = atomIsObject(a) ? QvmCore::atomToScriptObject(a) : nullptr;
    ScriptObject* ob = atomIsObject(b) ? QvmCore::atomToScriptObject(b) : nullptr;
    auto* qa = dynamic_cast<QNameObject*>(oa);
    auto* qb = dynamic_cast<QNameObject*>(ob);
    if (qa && qb) return booleanAtom(QNameObject::equals(qa, qb));
    // XML with simple content meets any other value (but null and
    // undefined) by text.
    if ((x && x->hasSimpleContent() && b > undefinedAtom) ||
        (y && y->hasSimpleContent() && a > undefinedAtom))
        return booleanAtom(String::equals(core->atomToString(a), core->atomToString(b)));
    return undefinedAtom;
}

String* xmlMarkup(QvmCore*, Atom a) {
    if (XMLListObject* l = asXMLListObject(a)) return l->toXMLString();
    if (XMLObject* x = asXMLObject(a)) return x->toXMLString();
    return nullptr;
}

// XML + XML: a new list of both operands' items.
Atom xmlAdd(QvmCore*, Atom left, Atom right) {
    XMLListClass* cls = nullptr;
    if (XMLListObject* l = asXMLListObject(left))
        cls = l->listClass();
    else if (XMLListObject* r = asXMLListObject(right))
        cls = r->listClass();
    else if (XMLObject* x = asXMLObject(left))
        cls = dynamic_cast<XMLListClass*>(x->xmlClass()->listMaker());
    if (!cls) return undefinedAtom;
    XMLListObject* list = cls->newList(nullObjectAtom, nullptr);
    list->appendValue(left);
    list->appendValue(right);
    return list->atom();
}

const QvmCore::XmlValueHooks kXmlValueHooks = {xmlEquals, xmlMarkup};

} // namespace

void installXmlValueHooks() {
    if (QvmCore::xmlValueHooks() == &kXmlValueHooks) return;
    QvmCore::setXmlValueHooks(&kXmlValueHooks);
    QvmCore::setXmlAddHook(xmlAdd);
}

void joinXmlClasses(Toplevel* t) {
    auto* xml = dynamic_cast<XMLClass*>(registeredClassObject(t, RegisteredClass::kXML));
    auto* list = dynamic_cast<XMLListClass*>(registeredClassObject(t, RegisteredClass::kXMLList));
    ClassClosure* qname = registeredClassObject(t, RegisteredClass::kQName);
    if (!xml) return;
    xml->setCompanions(qname ? qname : xml->qnameClass(), list ? list : xml->listMaker());
    if (list) list->setXMLClass(xml);
}

// ---- The class object

XMLListClass::XMLListClass(VTable* cvtable) : ClassClosure(cvtable) {
    makePlainPrototype();
    installXmlValueHooks();
    registerClassObject(this, RegisteredClass::kXMLList);
    joinXmlClasses(toplevel());
}

XMLListClass::~XMLListClass() {
    length_ = nullObjectAtom;
    xmlClass_.clear();
}

bool XMLListClass::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ClassClosure::gcTrace(gc, cursor);
    if (cursor == 0) xmlClass_.trace(gc);
    return more;
}

void XMLListClass::setXMLClass(XMLClass* xml) {
    xmlClass_ = xml;
}

XMLListObject* XMLListClass::newList(Atom targetObject, const Multiname* targetProperty) {
    return XMLListObject::create(this, targetObject, targetProperty);
}

Atom XMLListClass::toXMLList(Atom value) {
    Toplevel* t = toplevel();
    QvmCore* c = core();
    if (value < undefinedAtom) t->raiseTypeError(kConvertNullToObjectError);
    if (value == undefinedAtom) t->raiseTypeError(kConvertUndefinedToObjectError);
    if (asXMLListObject(value)) return value;
    if (XMLObject* x = asXMLObject(value)) {
        XMLObject* p = x->parentObject();
        Multiname name;
        const bool named = x->readName(name);
        XMLListObject* list = newList(p ? p->atom() : nullObjectAtom, named ? &name : nullptr);
        list->appendValue(value);
        return list->atom();
    }
    if (!xmlClass_) t->raiseTypeError(kConvertNullToObjectError);
    E4XBuilder builder(c, t, xmlClass_->settings());
    Namespace* dns = t->defaultXmlNamespace();
    E4XNode* wrapper = builder.xmlListNodesFromText(c->atomToString(value), dns);
    XMLListObject* list = newList(nullObjectAtom, nullptr);
    if (wrapper)
        for (uint32_t i = 0; i < wrapper->childCount(); i++)
            if (E4XNode* n = wrapper->childAt(i)) list->appendNode(n);
    return list->atom();
}

Atom XMLListClass::call(int32_t argc, Atom* argv) {
    const bool usable = argc >= 1 && argv[1] > undefinedAtom;
    return toXMLList(usable ? argv[1] : core()->kstr_empty->atom());
}

Atom XMLListClass::construct(int32_t argc, Atom* argv) {
    const bool usable = argc >= 1 && argv[1] > undefinedAtom;
    if (!usable) return newList(nullObjectAtom, nullptr)->atom();
    if (asXMLListObject(argv[1])) {
        XMLListObject* list = newList(nullObjectAtom, nullptr);
        list->appendValue(argv[1]);
        return list->atom();
    }
    return toXMLList(argv[1]);
}

// ---- The list maker

Atom XMLListClass::makeList(XMLObject* targetObject, const Multiname* targetProperty, E4XNode* const* nodes,
                            uint32_t count) {
    XMLListObject* list = newList(targetObject ? targetObject->atom() : nullObjectAtom, targetProperty);
    for (uint32_t i = 0; i < count; i++) list->appendNode(nodes[i]);
    return list->atom();
}

bool XMLListClass::listNodes(Atom value, std::vector<E4XNode*>* nodes) {
    XMLListObject* list = asXMLListObject(value);
    if (!list) return false;
    if (nodes) {
        nodes->clear();
        nodes->reserve(list->length());
        for (uint32_t i = 0; i < list->length(); i++) nodes->push_back(list->nodeAt(i));
    }
    return true;
}

Atom XMLListClass::listItem(Atom list, uint32_t index) {
    XMLListObject* l = asXMLListObject(list);
    XMLObject* x = l ? l->itemAt(index) : nullptr;
    return x ? x->atom() : undefinedAtom;
}

Atom XMLListClass::copyList(Atom list) {
    XMLListObject* l = asXMLListObject(list);
    return l ? l->deepCopy()->atom() : undefinedAtom;
}

} // namespace qvmplus
