// The class object of Array: its prototype is an empty array, calling it
// constructs, and it makes the arrays the VM and the player hand to scripts.
#pragma once

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ArrayObject;
class MethodEnv;

class ArrayClass : public ClassClosure {
public:
    // Registers itself as its Toplevel's Array class and makes its prototype
    // (an empty array delegating to the Object prototype).
    explicit ArrayClass(VTable* cvtable);

    // The instance-creation function of Array and its dynamic subclasses.
    static ScriptObject* createInstance(ClassClosure* cls);

    // An empty array with room for capacity entries.
    ArrayObject* newArray(uint32_t capacity = 0);
    // An array holding count atoms at 0 .. count - 1.
    ArrayObject* newArrayFromAtoms(const Atom* atoms, uint32_t count);
    // An array of the values compiled code passes as a typed variable list
    // (one 8-byte slot a value, in the native form of its type code): array
    // literals and rest arrays. env is the calling method's.
    ArrayObject* newArrayFromNativeArgs(MethodEnv* env, const uint64_t* args, uint32_t descriptor);
    ArrayObject* newArrayFromNativeArgs(MethodEnv* env, const uint64_t* args, const uint8_t* descriptor);

    Atom call(int32_t argc, Atom* argv) override;

    // ---- The statics behind Array's methods, for any receiver o. Elements
    // of receivers that are not arrays go through the generic operations.

    Atom genericPop(Atom o);
    Atom genericReverse(Atom o);
    ArrayObject* genericConcat(Atom o, ArrayObject* args);
    Atom genericShift(Atom o);
    ArrayObject* genericSlice(Atom o, double a, double b);
    uint32_t genericUnshift(Atom o, ArrayObject* args);
    ArrayObject* genericSplice(Atom o, ArrayObject* args);
    Atom genericSort(Atom o, ArrayObject* args);
    Atom genericSortOn(Atom o, Atom names, Atom options);
    int32_t genericIndexOf(Atom o, Atom searchElement, int32_t fromIndex);
    int32_t genericLastIndexOf(Atom o, Atom searchElement, int32_t fromIndex);
    bool genericEvery(Atom o, ScriptObject* callback, Atom thisObject);
    ArrayObject* genericFilter(Atom o, ScriptObject* callback, Atom thisObject);
    void genericForEach(Atom o, ScriptObject* callback, Atom thisObject);
    ArrayObject* genericMap(Atom o, ScriptObject* callback, Atom thisObject);
    bool genericSome(Atom o, ScriptObject* callback, Atom thisObject);

private:
    // The modes of the callback walks.
    enum class Walk { kEvery, kSome, kFilter, kForEach };
    Atom walk(Walk mode, Atom o, ScriptObject* callback, Atom thisObject, ArrayObject* out);
};

} // namespace qvmplus
