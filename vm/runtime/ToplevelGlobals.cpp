// The natives of the core library's package-level functions: the codings
// and number functions over GlobalFunctions with the running code's
// compatibility switches, the XML-name test, compatibilityFix and the two
// class-alias functions of object serialization.
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/GlobalFunctions.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

uint32_t switchBits(QvmCore* core) {
    CompatibilityFlags* flags = core->currentCompatibilityFlags();
    return flags ? flags->bits : CompatibilityFlags::kAllBits;
}

bool currentUriForms(QvmCore* core) {
    return (switchBits(core) >> GlobalFunctions::kUriCodingSwitch) & 1;
}

// The alias checks shared by both alias functions: TypeError 2007 for null,
// ArgumentError 2085 for the empty string.
String* checkedAlias(Toplevel* toplevel, String* alias) {
    if (!alias) toplevel->raiseNullArgumentError("aliasName");
    String* interned = toplevel->core()->internStringObject(alias);
    if (interned == toplevel->core()->kstr_empty)
        toplevel->raiseArgumentErrorNamed(kParameterEmptyStringError, "aliasName");
    return interned;
}

} // namespace

String* Toplevel::decodeUriText(QvmCore* core, String* s, bool component) {
    return GlobalFunctions::decodeUriText(core, s, component, currentUriForms(core));
}

String* Toplevel::encodeUriText(QvmCore* core, String* s, bool component) {
    return GlobalFunctions::encodeUriText(core, s, component, currentUriForms(core));
}

String* Toplevel::escapeBytes(Toplevel* toplevel, String* s) {
    return GlobalFunctions::escapeBytes(toplevel->core(), s);
}

String* Toplevel::decodeURI(ScriptObject* global, String* uri) {
    QvmCore* core = global->core();
    return GlobalFunctions::decodeURI(global->toplevel(), core, uri, currentUriForms(core));
}

String* Toplevel::decodeURIComponent(ScriptObject* global, String* uri) {
    QvmCore* core = global->core();
    return GlobalFunctions::decodeURIComponent(global->toplevel(), core, uri, currentUriForms(core));
}

String* Toplevel::encodeURI(ScriptObject* global, String* uri) {
    QvmCore* core = global->core();
    return GlobalFunctions::encodeURI(global->toplevel(), core, uri, currentUriForms(core));
}

String* Toplevel::encodeURIComponent(ScriptObject* global, String* uri) {
    QvmCore* core = global->core();
    return GlobalFunctions::encodeURIComponent(global->toplevel(), core, uri, currentUriForms(core));
}

String* Toplevel::escape(ScriptObject* global, String* s) {
    return GlobalFunctions::escape(global->core(), s);
}

String* Toplevel::unescape(ScriptObject* global, String* s) {
    return GlobalFunctions::unescape(global->core(), s);
}

double Toplevel::parseInt(ScriptObject* global, String* s, int32_t radix) {
    (void)global;
    return GlobalFunctions::parseInt(s, radix);
}

double Toplevel::parseFloat(ScriptObject* global, String* s) {
    (void)global;
    return GlobalFunctions::parseFloat(s);
}

bool Toplevel::isNaN(ScriptObject* global, double n) {
    (void)global;
    return GlobalFunctions::isNaN(n);
}

bool Toplevel::isFinite(ScriptObject* global, double n) {
    (void)global;
    return GlobalFunctions::isFinite(n);
}

bool Toplevel::isXMLName(ScriptObject* global, Atom name) {
    return global->core()->isValidXmlName(name);
}

bool Toplevel::compatibilityFix(ScriptObject* global, int32_t n) {
    return GlobalFunctions::compatibilityFix(n, switchBits(global->core()));
}

ClassClosure* Toplevel::getClassByAlias(ScriptObject* global, String* alias) {
    Toplevel* toplevel = global->toplevel();
    String* name = checkedAlias(toplevel, alias);
    const Atom found = toplevel->lookupAliasedClass(name->atom(), false);
    if (ScriptObject* object = QvmCore::atomToScriptObject(found))
        if (ClassClosure* c = object->asClassClosure()) return c;
    toplevel->raiseReferenceErrorForName(kClassNotFoundError, name);
}

void Toplevel::registerClassAlias(ScriptObject* global, String* alias, ClassClosure* classObject) {
    Toplevel* toplevel = global->toplevel();
    if (!classObject) toplevel->raiseNullArgumentError("classObject");
    toplevel->registerClassAlias(checkedAlias(toplevel, alias), classObject);
}

} // namespace qvmplus
