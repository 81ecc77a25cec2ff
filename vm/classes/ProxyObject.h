// An instance of Proxy or of a script subclass: every property operation by
// name, by multiname and by index, calls of properties, descendants and
// enumeration become calls of the matching vantel_proxy hook on the object
// itself (a subclass's override through the dispatch id). Names given as
// multinames reach the hooks as QName objects, indexes as their decimal text.
#pragma once

#include <cstdint>

#include "vm/classes/ProxyClass.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class ProxyObject : public ScriptObject {
public:
    // The instance-creation function of Proxy and its subclasses.
    static ScriptObject* createInstance(ClassClosure* cls);
    ProxyObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}

    Atom getDescendants(const Multiname& m) override;
    Atom callPropertyByMultiname(const Multiname& m, int32_t argc, Atom* argv) override;
    Atom getPropertyByName(Atom name) override;
    void setPropertyByName(Atom name, Atom value) override;
    bool deletePropertyByName(Atom name) override;
    bool hasPropertyByName(Atom name) override;
    Atom getPropertyByMultiname(const Multiname& m) override;
    void setPropertyByMultiname(const Multiname& m, Atom value) override;
    bool deletePropertyByMultiname(const Multiname& m) override;
    bool hasPropertyByMultiname(const Multiname& m) override;
    Atom getPropertyByIndex(uint32_t index) override;
    void setPropertyByIndex(uint32_t index, Atom value) override;
    bool deletePropertyByIndex(uint32_t index) override;
    bool hasPropertyByIndex(uint32_t index) override;
    Atom enumName(int32_t index) override;
    Atom enumValue(int32_t index) override;
    int32_t enumNextIndex(int32_t index) override;

    // The native isAttribute: whether name is a QName marked as an attribute.
    bool isAttribute(Atom name);

private:
    // Calls a hook with argv[1 .. argc] (argv[0] is set to this object).
    Atom callHook(ProxyClass::Hook hook, int32_t argc, Atom* argv);
    Atom callHook1(ProxyClass::Hook hook, Atom a);
    Atom callHook2(ProxyClass::Hook hook, Atom a, Atom b);
    Atom qnameOf(const Multiname& m);
    Atom indexText(uint32_t index);
    static bool notFalse(Atom a) { return a != falseAtom; }
};

} // namespace qvmplus
