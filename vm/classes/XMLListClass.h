// The class object of XMLList: calling and constructing it (the conversion
// to a list), and the list maker through which XML objects hand out the
// lists their reads give. It joins the XML and QName class objects of its
// toplevel, whichever of the three is made first.
#pragma once

#include <cstdint>
#include <vector>

#include "gc/GCMember.h"
#include "vm/classes/XMLObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class XMLClass;
class XMLListObject;

class XMLListClass : public ClassClosure, public XMLListMaker {
public:
    explicit XMLListClass(VTable* cvtable);
    ~XMLListClass() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The XML class whose objects wrap the items (null until joined).
    XMLClass* xmlClass() const { return xmlClass_; }
    void setXMLClass(XMLClass* xml);

    // ToXMLList: null raises 1009, undefined 1010; a list stays; an XML
    // object becomes a one-item list targeting its parent and name; any
    // other value's String is parsed (a "<>" … "</>" wrapper dropped) and
    // its top-level nodes are listed.
    Atom toXMLList(Atom value);
    // XMLList(v): toXMLList of v, of "" without a usable argument.
    Atom call(int32_t argc, Atom* argv) override;
    // new XMLList(v): a list argument gives a new list of the same items.
    Atom construct(int32_t argc, Atom* argv) override;
    // The class constant length (null; nothing assigns it).
    Atom length() const { return length_; }

    XMLListObject* newList(Atom targetObject, const Multiname* targetProperty);

    // ---- XMLListMaker
    Atom makeList(XMLObject* targetObject, const Multiname* targetProperty, E4XNode* const* nodes,
                  uint32_t count) override;
    bool listNodes(Atom value, std::vector<E4XNode*>* nodes) override;
    Atom listItem(Atom list, uint32_t index) override;
    Atom copyList(Atom list) override;

private:
    HXgc::GCRCMember<XMLClass> xmlClass_;
    Atom length_ = nullObjectAtom;
};

// The XML classes' hooks into the core (equality, element-content text, the
// + operator); installing again changes nothing.
void installXmlValueHooks();

// Joins the XML class objects of t registered so far (RegisteredClasses):
// the list maker and the QName class into the XML class, the XML class into
// the list class. Each of the three registers itself when it is made and
// then joins those already there.
void joinXmlClasses(Toplevel* t);

} // namespace qvmplus
