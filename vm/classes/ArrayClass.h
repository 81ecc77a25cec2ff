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

    // ---- The same statics as the script class's natives call them.

    Atom _pop(Atom o) { return genericPop(o); }
    Atom _reverse(Atom o) { return genericReverse(o); }
    ArrayObject* _concat(Atom o, ArrayObject* args) { return genericConcat(o, args); }
    Atom _shift(Atom o) { return genericShift(o); }
    ArrayObject* _slice(Atom o, double a, double b) { return genericSlice(o, a, b); }
    uint32_t _unshift(Atom o, ArrayObject* args) { return genericUnshift(o, args); }
    ArrayObject* _splice(Atom o, ArrayObject* args) { return genericSplice(o, args); }
    Atom _sort(Atom o, ArrayObject* args) { return genericSort(o, args); }
    Atom _sortOn(Atom o, Atom names, Atom options) { return genericSortOn(o, names, options); }
    int32_t _indexOf(Atom o, Atom v, int32_t from) { return genericIndexOf(o, v, from); }
    int32_t _lastIndexOf(Atom o, Atom v, int32_t from) { return genericLastIndexOf(o, v, from); }
    bool _every(Atom o, ScriptObject* f, Atom t) { return genericEvery(o, f, t); }
    ArrayObject* _filter(Atom o, ScriptObject* f, Atom t) { return genericFilter(o, f, t); }
    void _forEach(Atom o, ScriptObject* f, Atom t) { genericForEach(o, f, t); }
    ArrayObject* _map(Atom o, ScriptObject* f, Atom t) { return genericMap(o, f, t); }
    bool _some(Atom o, ScriptObject* f, Atom t) { return genericSome(o, f, t); }

private:
    // The modes of the callback walks.
    enum class Walk { kEvery, kSome, kFilter, kForEach };
    Atom walk(Walk mode, Atom o, ScriptObject* callback, Atom thisObject, ArrayObject* out);
};

} // namespace qvmplus
