// The C++ half of the Tally class of NativeLib.ql: its class object and
// instance types with the natives, called through the generated thunks.
// With TALLY_WITHOUT_RESET one native is missing (the build must fail).
#pragma once

#include <cstdint>

#include "vm/core/Atom.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/RestValues.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class TallyObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    // The instances of Tally, which the natives are called on.
    static TallyObject* create(VTable* ivtable, ScriptObject* delegate) {
        return new (allocate(ivtable, sizeof(TallyObject))) TallyObject(ivtable, delegate);
    }
    static ScriptObject* createFor(ClassClosure* cls) { return create(cls->ivtable(), cls->prototype()); }

    // The receiver and argument arrive as given; the result is by + 100.
    int32_t bump(int32_t by) {
        lastReceiver = this;
        return by + 100;
    }
    // A String result made from a String and a Number.
    String* label(String* prefix, double n) { return String::concatenate(prefix, core()->textOfNumber(n)); }
#ifndef TALLY_WITHOUT_RESET
    void reset() {
        resets++;
    }
#endif

    // A rest parameter: the extra arguments as atoms with their count, and
    // their Array. The result is first * 1000 + count * 100 + their sum.
    int32_t gather(int32_t first, Atom* argv, uint32_t argc, ScriptObject* restArray) {
        lastRest = restArray;
        int32_t sum = 0;
        for (uint32_t i = 0; i < argc; i++) sum += atomIsIntptr(argv[i]) ? atomGetInt(argv[i]) : -1;
        return first * 1000 + int32_t(argc) * 100 + sum;
    }

    // The values alone, without their Array: the count and the sum.
    int32_t count(Atom* argv, uint32_t argc, UnreadRestArray) {
        int32_t sum = 0;
        for (uint32_t i = 0; i < argc; i++) sum += atomIsIntptr(argv[i]) ? atomGetInt(argv[i]) : -1;
        return int32_t(argc) * 100 + sum;
    }

    static inline TallyObject* lastReceiver = nullptr;
    static inline ScriptObject* lastRest = nullptr;
    static inline int resets = 0;
};

class TallyClass : public ClassClosure {
public:
    explicit TallyClass(VTable* cvtable) : ClassClosure(cvtable, TallyObject::createFor) {}
    double twice(double n) { return 2 * n; }
};

} // namespace qvmplus
