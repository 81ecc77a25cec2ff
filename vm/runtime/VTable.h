// The run-time face of a Traits inside one Toplevel: every dispatch id of
// the type bound to a MethodEnv (the method with the scope it runs in), and
// what making instances needs (the creation function, the initializer).
// Every script object points to its VTable; a class object's table points to
// the table of the class's instances.
//
// Compiled code reads the interface lookup function and the method table as
// one array of words (methodTableWords()): index 0 is the lookup function,
// index d + 1 the MethodEnv of dispatch id d.
//
// Made unresolved (VTable::create), filled in once
// by resolveWithScope when its class is created.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gc/GC.h"
#include "gc/GCMember.h"
#include "gc/GCTraceableBase.h"

namespace qvmplus {

class ClassClosure;
class MethodEnv;
class MethodInfo;
class PrintWriter;
class QvmCore;
class ScopeChain;
class ScriptObject;
class String;
class Toplevel;
class Traits;

class VTable : public HXgc::GCTraceableBase {
public:
    static constexpr uint32_t kAllocFlags = HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kExact;
    // Method-table entries traced per gcTrace call.
    static constexpr size_t kTraceWindow = 500;

    // Makes an instance for a class object (Toplevel's ClassClosure).
    using CreateInstanceProc = ScriptObject* (*)(ClassClosure* cls);
    // Compiled code's map from a global interface-method id to a dispatch
    // id of the class (0 when the class has no such method).
    using InterfaceLookupFunction = uint32_t (*)(uint32_t interfaceMethodId);

    // An unresolved table for traits (its bindings give the method count),
    // zeroed, with init and instance table null.
    static VTable* create(QvmCore* core, Traits* traits, VTable* base, Toplevel* toplevel);
    // The same with methodCount method slots whatever the bindings say (an
    // activation's table, which carries the Object methods).
    static VTable* create(QvmCore* core, Traits* traits, VTable* base, Toplevel* toplevel,
                          uint32_t methodCount);

    // Binds every method of the type in scope (once); see VTable.cpp.
    void resolveWithScope(ScopeChain* scope);
    // A new MethodEnv for method in scope, registered as the first one of its
    // method index in the scope's block environment.
    MethodEnv* bindMethodEnv(MethodInfo* method, ScopeChain* scope);
    // On the class table of a generic class: the class table of its
    // parameterization by typeArg (named fullName, "Vector.<T>"), resolved,
    // with its instance table set. The template is the toplevel's object
    // vector class (Toplevel::vectorObjectClass), which must exist; the
    // caller installs the creation function and makes the class object.
    VTable* instantiateForTypeArgument(Traits* typeArg, String* fullName);
    // The table's bytes, its instance table's and those of the methods the
    // type declares or overrides.
    uint64_t memorySize() const;
    // Writes the table's Traits.
    PrintWriter& printOn(PrintWriter& writer) const;

    Toplevel* toplevel() const { return toplevel_; }
    MethodEnv* init() const { return init_; }
    void setInit(MethodEnv* env) { init_ = env; }
    VTable* base() const { return base_; }
    VTable* ivtable() const { return ivtable_; }
    void setIvtable(VTable* t) { ivtable_ = t; }
    Traits* traits() const { return traits_; }
    // traits()->builtinType, copied when the table is made so that a test of
    // an object's builtin type is one load from the object's table.
    uint8_t builtinType() const { return builtinType_; }
    CreateInstanceProc createInstanceProc() const { return createInstanceProc_; }
    void setCreateInstanceProc(CreateInstanceProc p) { createInstanceProc_ = p; }
    bool isResolved() const { return resolved_ != 0; }
    // The allocator ScriptObject::create takes this table's objects from,
    // kept by the first one made once the type is resolved (its size is
    // fixed from then on); null before, and for objects too large for the
    // size classes.
    HXgc::GCAlloc* instanceAllocator() const { return instanceAlloc_; }
    void setInstanceAllocator(HXgc::GCAlloc* alloc) { instanceAlloc_ = alloc; }
    InterfaceLookupFunction interfaceLookup() const { return interfaceLookup_; }

    uint32_t methodCount() const { return methodCount_; }
    MethodEnv* methodAt(uint32_t dispatchId) const { return methods_[dispatchId]; }
    void setMethodAt(uint32_t dispatchId, MethodEnv* env) { methods_[dispatchId] = env; }
    // The array compiled code indexes: [0] the interface lookup function,
    // [d + 1] the MethodEnv of dispatch id d.
    const uintptr_t* methodTableWords() const {
        return reinterpret_cast<const uintptr_t*>(&interfaceLookup_);
    }

    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

private:
    friend class QvmCore;
    VTable(Traits* traits, VTable* base, Toplevel* toplevel, uint32_t methodCount);

    // Plain stores made at construction, both traced.
    Toplevel* toplevel_;
    HXgc::GCMember<MethodEnv> init_;
    HXgc::GCMember<VTable> base_;
    HXgc::GCMember<VTable> ivtable_;
    Traits* traits_;
    CreateInstanceProc createInstanceProc_;
    uint8_t resolved_ = 0;
    // Set from the Traits at construction; a type's code is fixed when its
    // block is read, before any table of it is made.
    uint8_t builtinType_;
    uint32_t methodCount_;
    HXgc::GCAlloc* instanceAlloc_ = nullptr;
    // These two are one array for compiled code: keep them adjacent.
    InterfaceLookupFunction interfaceLookup_;
    HXgc::GCMember<MethodEnv> methods_[1];
};

} // namespace qvmplus
