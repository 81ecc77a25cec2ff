// The class object of String and the native methods of its instances. A
// string value is the String itself: calling or constructing the class gives
// a primitive string. Position arguments given as Numbers are normalised here
// before the String operations run; absent arguments arrive as the defaults
// the class library declares (0 for starts, 0x7FFFFFFF or 2147483647 for ends
// and lengths, "undefined" for a search text).
#pragma once

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ArrayObject;
class RegExpObject;
class String;

class StringClass : public ClassClosure {
public:
    explicit StringClass(VTable* cvtable);
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives of the class (the subject first)

    static String* fromCharCode(Toplevel* toplevel, const Atom* values, int32_t count);
    static Atom match(Toplevel* toplevel, String* subject, Atom pattern);
    static String* replace(Toplevel* toplevel, String* subject, Atom pattern, Atom replacement);
    static int32_t search(Toplevel* toplevel, String* subject, Atom pattern);
    static ArrayObject* split(Toplevel* toplevel, String* subject, Atom delimiter, uint32_t limit);

    // The same natives as the script class's statics call them.
    ArrayObject* _match(String* subject, Atom pattern);
    String* _replace(String* subject, Atom pattern, Atom replacement) {
        return replace(toplevel(), subject, pattern, replacement);
    }
    int32_t _search(String* subject, Atom pattern) { return search(toplevel(), subject, pattern); }
    ArrayObject* _split(String* subject, Atom delimiter, uint32_t limit) {
        return split(toplevel(), subject, delimiter, limit);
    }

    // ---- Natives of the instances (the receiver first)

    static int32_t indexOf(String* self, String* search, double start);
    static int32_t _indexOf(String* self, String* search, int32_t start);
    static int32_t lastIndexOf(String* self, String* search, double start);
    static int32_t _lastIndexOf(String* self, String* search, int32_t start);
    static String* charAt(String* self, double index);
    static double charCodeAt(String* self, double index);
    static int32_t localeCompare(String* self, Atom other);
    static String* slice(String* self, double start, double end);
    static String* _slice(String* self, int32_t start, int32_t end);
    static String* substring(String* self, double start, double end);
    static String* _substring(String* self, int32_t start, int32_t end);
    static String* substr(String* self, double start, double length);
    static String* _substr(String* self, int32_t start, int32_t length);
    static String* toLowerCaseNative(String* self);
    static String* toUpperCaseNative(String* self);

    // The RegExp a plain pattern text becomes (flags empty).
    static RegExpObject* regExpFromText(Toplevel* toplevel, String* pattern);
};

} // namespace qvmplus
