// The class objects of Error (ErrorClassClosure: the core names its error
// kinds ErrorClass) and its subclasses. All of them get plain prototypes, so
// that the name and message Error's class initialiser stores on its
// prototype are ordinary enumerable properties. Calling Error or one
// of the language's own error classes constructs; the player's error classes
// (IOError and the rest) coerce as any class does.
#pragma once

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class String;

class ErrorClassClosure : public ClassClosure {
public:
    explicit ErrorClassClosure(VTable* cvtable);

    static ScriptObject* createInstance(ClassClosure* cls);
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }

    // "Error #" and the id, with the English text while a debugger is
    // attached (the core's message for the id).
    String* getErrorMessage(int32_t id);
};

class NativeErrorClass : public ClassClosure {
public:
    explicit NativeErrorClass(VTable* cvtable);
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }
};

// The player's error classes take a plain prototype too.
class PlainErrorClass : public ClassClosure {
public:
    explicit PlainErrorClass(VTable* cvtable);
};

#define ERROR_CLASS(index, Base, Name, script)                                                               \
    class Name##Class : public Base##Of {                                                                    \
    public:                                                                                                  \
        static constexpr int32_t kManifestIndex = index;                                                     \
        explicit Name##Class(VTable* cvtable) : Base##Of(cvtable) {}                                         \
    };
using NativeErrorClassOf = NativeErrorClass;
using ClassClosureOf = PlainErrorClass;
#include "vm/classes/ErrorClasses.def"
#undef ERROR_CLASS

} // namespace qvmplus
