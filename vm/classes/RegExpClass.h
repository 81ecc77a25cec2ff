// The class object of RegExp. Calling it with a RegExp (and no flags) gives
// that RegExp back; otherwise it constructs. Its prototype is a RegExp of the
// empty group "(?:)". It registers itself with its core's pattern cache, where
// the String natives find it to turn plain patterns into RegExps.
#pragma once

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class RegExpObject;
class String;

class RegExpClass : public ClassClosure {
public:
    explicit RegExpClass(VTable* cvtable);

    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

    // A new instance of this class (flags null: read from the pattern).
    RegExpObject* newRegExp(String* pattern, String* flags);
    // The instances of a subclass, which constructs in the ordinary way: a
    // RegExp of the empty group, as the prototype is, until the instance
    // initializer sets the pattern the subclass passes to super().
    static ScriptObject* createInstance(ClassClosure* cls);
};

} // namespace qvmplus
