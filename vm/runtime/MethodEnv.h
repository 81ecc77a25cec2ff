// A method bound to the scope it runs in: one MethodInfo plus the ScopeChain
// captured when the environment was made. Calls with a native argument area
// enter through the call procedure, which the execution manager installs at
// construction (a first-call stub that replaces itself). From the
// environment a runtime function reaches its Toplevel (through the scope's
// VTable), its block environment and the captured scope values.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/GCMember.h"
#include "vm/core/Atom.h"
#include "vm/runtime/MethodEnvProcHolder.h"

namespace qvmplus {

class CallStackEntry;
class MethodInfo;
class Multiname;
class QbcEnv;
class QvmCore;
class ScopeChain;
class ScriptObject;
class Toplevel;
class VTable;
class WeakValueHashtable;

class MethodEnv : public MethodEnvProcHolder {
public:
    static constexpr uint32_t kAllocFlags = HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kExact;

    // A new environment from the scope's collector. Raises VerifyError 1107
    // (after an "ERROR …" console line) when the type the method declares
    // itself in is not the type of the scope's VTable.
    static MethodEnv* create(HXgc::GC* gc, MethodInfo* method, ScopeChain* scope);

    MethodInfo* method() const { return method_; }
    ScopeChain* scope() const { return scope_; }
    // The core of the method's pool, kept at construction so that compiled
    // code's entry reads it with one load.
    QvmCore* methodCore() const { return methodCore_; }
    VTable* vtable() const;
    Toplevel* toplevel() const;
    QbcEnv* abcEnv() const;
    QvmCore* core() const;

    // ArgumentError 1063 for a call of argc arguments: the method's display
    // name, the count it requires and argc.
    [[noreturn]] void raiseArgumentCountError(int32_t argc);
    // TypeError 1010 for the undefined atom, 1009 for any other (a null kind).
    [[noreturn]] void raiseNullReceiverError(Atom receiver);

    // ---- Lookups

    // The global object of the script that defines name, made and its
    // initializer run on first use (once: the global is stored before the
    // initializer runs). ReferenceError 1065 when no script defines it,
    // 1008 when two do.
    ScriptObject* findDefinition(const Multiname* name);
    // The object that holds name, searched from the innermost of the
    // method's own scope values (scopes[0..count-1], the innermost last;
    // withBase, when given, the lowest of them that is a with-scope) out
    // through the captured scopes to the global. Not found: ReferenceError
    // 1065 when strict, else the global object (undefined for attributes).
    Atom findProperty(const Atom* scopes, int32_t count, const Multiname* name, bool strict,
                      const Atom* withBase);
    // Steps of findProperty; the found atom or the null object atom.
    Atom findGlobalProperty(Atom global, const Multiname* name);
    Atom findInWithScope(Atom scope, const Multiname* name);

    // The initproperty write: as a plain write, except that a const slot
    // may be written by the initializer of the type that declares it
    // (ReferenceError 1074 from any other method).
    void initProperty(Atom receiver, const Multiname* name, Atom value, VTable* vtable);

    // ---- for-in: indexes are 1-based positions the objects hand out (0:
    // none left); hasNext2 moves along the delegate chain.

    bool hasNext2(Atom& object, int32_t& index);
    int32_t hasNext(Atom object, int32_t index);
    Atom nextName(Atom object, int32_t index);
    Atom nextValue(Atom object, int32_t index);

    // ---- Activation and method closures, made on first use

    // The table of the method's activation objects; null unless the method
    // needs an activation.
    VTable* activationVTable();
    // The closures of this method by receiver, made on first use: a table
    // from receiver key (closureCacheKey) to the closure, held weakly.
    WeakValueHashtable* methodClosureCache();
    // The table of the scope objects of the catch handler whose record is at
    // handlerPosition, its one slot named by the pool's multiname
    // multinameIndex (not 0), made the first time the handler runs in this
    // environment: each scope object is new, its traits and table are not.
    VTable* catchScopeVTable(uint32_t multinameIndex, uint32_t handlerPosition);
    // The key of a receiver in that table: its bits with the integer tag, so
    // the table neither traces nor counts the receiver. A live closure keeps
    // its receiver alive, so a live entry's address cannot be reused; callers
    // still compare the closure's receiver, because an integer receiver may
    // share its key with an object.
    static Atom closureCacheKey(Atom receiver) { return (receiver & ~Atom(7)) | 6; }

    // ---- arguments and rest (argv[0] is the receiver, argc counts the
    // others); made by the Array class's factory, null while none is
    // installed.

    // The `arguments` Array of argv[1..argc], with a non-enumerable "callee":
    // the function object of a function closure's environment, else a
    // method closure of this environment for the receiver.
    ScriptObject* createArguments(Atom* argv, int32_t argc);
    // The Array of the arguments after the declared parameters.
    ScriptObject* createRest(Atom* argv, int32_t argc);
    // The captured scope values, innermost first; null without any.
    ScriptObject* scopeValuesArray();

    // ---- Traced calls

    // Links entry as the core's newest call-stack entry for this method and
    // counts the invocation.
    void debugEnter(CallStackEntry* entry);
    // The same without an entry; returns the method index.
    int32_t debugEnterCounted();
    // Counts one invocation where the block keeps counts (its counter found
    // once).
    void countInvocation() {
        if (!counter_) counter_ = findCounter();
        if (counter_ != &noCounter_) ++*counter_;
    }
    void debugExit(CallStackEntry* entry);
    // The method's invocations counted while a debugger or a sampler was
    // attached when its block environment was made; 0 otherwise.
    uint64_t invocationCount() const;

    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

protected:
    MethodEnv(MethodInfo* method, ScopeChain* scope);

private:
    VTable* buildActivationVTable();
    // The values of a tag-2 activation word.
    struct ActivationAndClosures;
    // The activation word as a record (made from what the word held).
    ActivationAndClosures* activationRecord();

    // Fixed at construction.
    MethodInfo* method_;
    HXgc::GCMember<ScopeChain> scope_;
    QvmCore* methodCore_;
    // Tagged by its two low bits: 0 nothing yet; tag 0 the activation
    // VTable; tag 1 the method-closure cache; tag 2 a record of both and of
    // the catch handlers' scope tables.
    uintptr_t activationOrMethodClosures_ = 0;
    // The invocation counter in the block environment's counts, &noCounter_
    // without one; null until the first count.
    uint64_t* counter_ = nullptr;
    static uint64_t noCounter_;
    uint64_t* findCounter() const;
};

} // namespace qvmplus
