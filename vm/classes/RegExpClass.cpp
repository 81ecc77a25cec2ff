#include "vm/classes/RegExpClass.h"

#include "vm/classes/RegExpCache.h"
#include "vm/classes/RegExpObject.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

RegExpClass::RegExpClass(VTable* cvtable) : ClassClosure(cvtable, createInstance) {
    QvmCore* c = core();
    setPrototype(
        RegExpObject::create(ivtable(), prototype(), c->internStaticLatin1("(?:)"), c->emptyString()));
    RegExpCache::of(c)->setRegExpClass(this);
}

ScriptObject* RegExpClass::createInstance(ClassClosure* cls) {
    QvmCore* c = cls->core();
    return RegExpObject::create(cls->ivtable(), cls->prototype(), c->internStaticLatin1("(?:)"),
                                c->emptyString());
}

RegExpObject* RegExpClass::newRegExp(String* pattern, String* flags) {
    return RegExpObject::create(ivtable(), prototype(), pattern, flags);
}

Atom RegExpClass::call(int32_t argc, Atom* argv) {
    if (argc >= 1 && RegExpObject::fromAtom(argv[1]) && (argc == 1 || argv[2] == undefinedAtom))
        return argv[1];
    return construct(argc, argv);
}

Atom RegExpClass::construct(int32_t argc, Atom* argv) {
    const RegExpObject::Arguments a = RegExpObject::readArguments(
        toplevel(), argc >= 1 ? argv[1] : undefinedAtom, argc >= 2 ? argv[2] : undefinedAtom);
    if (a.copyOf) return RegExpObject::createCopy(ivtable(), prototype(), a.copyOf)->atom();
    return newRegExp(a.pattern, a.flags)->atom();
}

} // namespace qvmplus
