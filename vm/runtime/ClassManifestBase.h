// The class objects of a library block by class index, for native code that
// needs a builtin class it cannot name: each slot is filled on the first
// request by reading the class's definition from the global object of the
// script that defines it (running that script when it has not run), and
// never changes after that.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "gc/GCMember.h"

namespace qvmplus {

class ClassClosure;
class ScriptEnv;

class ClassManifestBase : public HXgc::GCFinalizedObject {
public:
    static constexpr uint32_t kAllocFlags =
        HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;

    // A manifest of classCount empty slots over the block whose main script
    // runs in env.
    static ClassManifestBase* create(HXgc::GC* gc, uint32_t classCount, ScriptEnv* env);
    ~ClassManifestBase() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The class object of that index, made on first request. The lookup's
    // script errors (1065, 1008) propagate; a class that still cannot be
    // had, or an index beyond the block's classes, ends the process.
    ClassClosure* classAt(uint32_t index);
    // Stores c when the slot is still empty (a class made outside the
    // definitions, such as a parameterized Vector).
    void storeClassIfEmpty(uint32_t index, ClassClosure* c);
    // The slot as it is, without a lookup (null while empty).
    ClassClosure* peekClass(uint32_t index) const;

    uint32_t classCount() const { return classCount_; }
    ScriptEnv* scriptEnv() const { return scriptEnv_; }

protected:
    ClassManifestBase(uint32_t classCount, ScriptEnv* env);

private:
    HXgc::GCMember<ScriptEnv> scriptEnv_;
    uint32_t classCount_;
    HXgc::GCRCMember<ClassClosure> slots_[1];
};

} // namespace qvmplus
