#include "vm/classes/StringClass.h"

#include <cmath>

#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/RegExpCache.h"
#include "vm/classes/RegExpClass.h"
#include "vm/classes/RegExpObject.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/NumberUtils.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// The compatibility switch that makes localeCompare convert null and
// undefined to their texts.
constexpr uint32_t kLocaleCompareConvertsNull = 13;

// A position argument: below -1 counts as -1, at or past len as len, NaN as
// nanValue; else truncated toward zero.
int32_t clampIndex(double i, int32_t len, int32_t nanValue) {
    if (std::isnan(i)) return nanValue;
    if (i <= -1) return -1;
    if (i >= len) return len;
    return int32_t(i);
}

// A position counted from the end when negative, then kept inside [0, len].
double fromEnd(double p, int32_t len) {
    if (p < 0) return std::max(len + p, 0.0);
    return p > len ? len : p;
}

double clampTo(double p, int32_t len) {
    return p < 0 ? 0 : p > len ? len : p;
}

ArrayObject* newArray(Toplevel* toplevel) {
    return static_cast<ArrayClass*>(toplevel->arrayClass())->newArray(0);
}

void push(ArrayObject* a, String* s) {
    Atom v = s->atom();
    a->push(&v, 1);
}

} // namespace

StringClass::StringClass(VTable* cvtable) : ClassClosure(cvtable) {
    toplevel()->setStringClass(this);
    makePlainPrototype();
}

Atom StringClass::construct(int32_t argc, Atom* argv) {
    QvmCore* c = core();
    return (argc > 0 ? c->atomToString(argv[1]) : c->emptyString())->atom();
}

RegExpObject* StringClass::regExpFromText(Toplevel* toplevel, String* pattern) {
    QvmCore* c = toplevel->core();
    auto* cls = static_cast<RegExpClass*>(RegExpCache::of(c)->regExpClass());
    // The class exists once its script has run: a text pattern may be the
    // program's first use of RegExp, so the builtin classes make it then.
    if (!cls) {
        if (ClassManifestBase* classes = toplevel->builtinClasses())
            cls = static_cast<RegExpClass*>(classes->classAt(Toplevel::kClassRegExp));
    }
    // A toplevel without the RegExp class cannot take a text pattern.
    if (!cls) toplevel->raiseError1(kNotImplementedError, c->stringFromStaticLatin1("RegExp"));
    return cls->newRegExp(pattern, c->emptyString());
}

// ---- Natives of the class

String* StringClass::fromCharCode(Toplevel* toplevel, const Atom* values, int32_t count) {
    QvmCore* c = toplevel->core();
    String* s = c->emptyString();
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t code = uint16_t(c->atomToInt32(values[i]));
        if (code < 256) {
            const uint8_t unit = uint8_t(code);
            s = String::appendBuffer(s, nullptr, &unit, 1, String::k8);
        } else {
            const char16_t unit = char16_t(code);
            s = String::appendBuffer(s, nullptr, &unit, 1, String::k16);
        }
    }
    return s;
}

Atom StringClass::match(Toplevel* toplevel, String* subject, Atom pattern) {
    RegExpObject* r = RegExpObject::fromAtom(pattern);
    if (!r) r = regExpFromText(toplevel, toplevel->core()->atomToString(pattern));
    return r->match(subject);
}

ArrayObject* StringClass::_match(String* subject, Atom pattern) {
    const Atom r = match(toplevel(), subject, pattern);
    return atomIsObject(r) && !atomIsNull(r) ? QvmCore::atomToScriptObject(r)->asArrayObject() : nullptr;
}

int32_t StringClass::search(Toplevel* toplevel, String* subject, Atom pattern) {
    RegExpObject* r = RegExpObject::fromAtom(pattern);
    if (!r) r = regExpFromText(toplevel, toplevel->core()->atomToString(pattern));
    return r->search(subject);
}

String* StringClass::replace(Toplevel* toplevel, String* subject, Atom pattern, Atom replacement) {
    QvmCore* c = toplevel->core();
    ScriptObject* callback = nullptr;
    String* text = nullptr;
    if (c->isAtomOfType(replacement, c->builtinTraits(QvmCore::kTraitsFunction)))
        callback = static_cast<ScriptObject*>(atomPtr(replacement));
    else
        text = c->atomToString(replacement);
    if (RegExpObject* r = RegExpObject::fromAtom(pattern))
        return callback ? r->replace(subject, callback) : r->replace(subject, text);
    String* p = c->atomToString(pattern);
    const int32_t k = subject->indexOfString(p, 0);
    if (k < 0) return subject;
    if (callback) {
        Atom argv[4] = {undefinedAtom, p->atom(), c->uintToAtom(uint32_t(k)), subject->atom()};
        text = c->atomToString(callback->call(3, argv));
    }
    return String::concatenate(String::concatenate(subject->substringInt(0, k), text),
                               subject->substringInt(k + p->length(), subject->length()));
}

ArrayObject* StringClass::split(Toplevel* toplevel, String* subject, Atom delimiter, uint32_t limit) {
    ArrayObject* out = newArray(toplevel);
    if (limit == 0) return out;
    if (subject->length() == 0) {
        push(out, subject);
        return out;
    }
    if (RegExpObject* r = RegExpObject::fromAtom(delimiter)) return r->split(subject, limit);
    String* d = toplevel->core()->atomToString(delimiter);
    const int32_t len = subject->length();
    if (d->length() == 0) {
        const int32_t n = int32_t(std::min<uint32_t>(limit, uint32_t(len)));
        for (int32_t i = 0; i < n; ++i) push(out, subject->substrInt(i, 1));
        return out;
    }
    uint32_t pieces = 0;
    for (int32_t c = 0; c <= len && pieces < limit; ++pieces) {
        int32_t n = subject->indexOfString(d, c);
        if (n < 0) n = len;
        push(out, subject->substringInt(c, n));
        c = n + d->length();
    }
    return out;
}

// ---- Natives of the instances

int32_t StringClass::indexOf(String* self, String* search, double start) {
    return self->indexOfString(search, clampIndex(start, self->length(), 0));
}

int32_t StringClass::_indexOf(String* self, String* search, int32_t start) {
    return self->indexOfString(search, start);
}

int32_t StringClass::lastIndexOf(String* self, String* search, double start) {
    const int32_t len = self->length();
    return self->lastIndexOfString(search, clampIndex(start, len, len));
}

int32_t StringClass::_lastIndexOf(String* self, String* search, int32_t start) {
    return self->lastIndexOfString(search, start);
}

String* StringClass::charAt(String* self, double index) {
    const int32_t i = clampIndex(index, self->length(), 0);
    StringCore* core = String::coreOf(self);
    if (uint32_t(i) >= uint32_t(self->length())) return core->emptyString();
    const char16_t u = self->codeUnitAt(i);
    if (u <= 0x7F) return core->charString(u);
    return static_cast<QvmCore*>(core)->stringFromUTF16(&u, 1, false);
}

double StringClass::charCodeAt(String* self, double index) {
    const int32_t len = self->length();
    if (index <= -1 || index >= len) return NAN;
    const int32_t i = std::isnan(index) ? 0 : int32_t(index);
    return self->codeUnitAt(i);
}

int32_t StringClass::localeCompare(String* self, Atom other) {
    auto* core = static_cast<QvmCore*>(String::coreOf(self));
    if (atomIsString(other)) return static_cast<String*>(atomPtr(other))->compare(self, 0, 0);
    if (other <= 4 && !core->currentCompatibilityFlags()->isSet(kLocaleCompareConvertsNull))
        return self->length() == 0 ? 1 : 0;
    return core->atomToString(other)->compare(self, 0, 0);
}

String* StringClass::slice(String* self, double start, double end) {
    const int32_t len = self->length();
    const int32_t s = int32_t(fromEnd(NumberUtils::toIntegral(start), len));
    const int32_t e = int32_t(fromEnd(NumberUtils::toIntegral(end), len));
    return self->substringInt(s, std::max(s, e));
}

String* StringClass::_slice(String* self, int32_t start, int32_t end) {
    return slice(self, start, end);
}

String* StringClass::substring(String* self, double start, double end) {
    const int32_t len = self->length();
    const int32_t s = int32_t(clampTo(NumberUtils::toIntegral(start), len));
    const int32_t e = int32_t(clampTo(NumberUtils::toIntegral(end), len));
    return self->substringInt(std::min(s, e), std::max(s, e));
}

String* StringClass::_substring(String* self, int32_t start, int32_t end) {
    return substring(self, start, end);
}

String* StringClass::substr(String* self, double start, double length) {
    const int32_t len = self->length();
    const double s = fromEnd(NumberUtils::toIntegral(start), len);
    const double e = fromEnd(NumberUtils::toIntegral(length) + s, len);
    const double n = std::max(e, s) - s;
    return self->substringInt(int32_t(s), int32_t(std::min(s + n, double(len))));
}

String* StringClass::_substr(String* self, int32_t start, int32_t length) {
    // Formed as doubles: a start or length near the int range cannot overflow,
    // and 0x7FFFFFFF reaches the end.
    return substr(self, start, length);
}

String* StringClass::toLowerCaseNative(String* self) {
    return self->toLowerCase();
}

String* StringClass::toUpperCaseNative(String* self) {
    return self->toUpperCase();
}

} // namespace qvmplus
