// The native half of the sampler package (vantel.sampler) and of
// vantel.trace:Trace. The sampler's functions answer trusted content only
// (localTrusted, application and runtime sandboxes, asked on each call):
// others get the neutral answer of each (undefined, null, -1 or nothing).
// getSampleCount, getSize and isGetterSetter answer every caller. Samples
// become script objects of the classes of the package's ClassFactory as the
// enumerator that getSamples answers is walked.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/core/Atom.h"
#include "vm/core/Sampler.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {
class ArrayObject;
class QNameObject;
class String;
class TraitsBindings;
} // namespace qvmplus

namespace player {

class SamplerScript {
public:
    using ScriptObject = qvmplus::ScriptObject;
    using Atom = qvmplus::Atom;

    static void startSampling(ScriptObject* global);
    static void stopSampling(ScriptObject* global);
    static void pauseSampling(ScriptObject* global);
    static void clearSamples(ScriptObject* global);
    static void sampleInternalAllocs(ScriptObject* global, bool on);
    static void _setSamplerCallback(ScriptObject* global, ScriptObject* callback);
    static double getSize(ScriptObject* global, Atom value);
    static Atom getMemberNames(ScriptObject* global, Atom object, bool instanceNames);
    static Atom _getSamples(ScriptObject* global, ScriptObject* factory);
    static double getSampleCount(ScriptObject* global);
    static double _getInvocationCount(ScriptObject* global, Atom object, ScriptObject* name, uint32_t kind);
    static bool isGetterSetter(ScriptObject* global, Atom object, ScriptObject* name);
    static qvmplus::ArrayObject* getLexicalScopes(ScriptObject* global, ScriptObject* closure);
    static Atom getSavedThis(ScriptObject* global, ScriptObject* closure);
    static qvmplus::String* getMasterString(ScriptObject* global, qvmplus::String* text);

    // The script object of one decoded record, of the factory's classes;
    // null for a kind without one (or when the sampler's buffer went away
    // while the stack was built).
    static ScriptObject* makeSample(ScriptObject* owner, ScriptObject* factory,
                                    const qvmplus::Sampler::Record& r);
};

} // namespace player

namespace qvmplus {

// The native pair of vantel.sampler:NewObjectSample: the recorded object
// (none for an allocation that was never typed) and its size.
class NewObjectSampleObject : public ScriptObject {
public:
    NewObjectSampleObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}
    static ScriptObject* createInstance(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    Atom get_object();
    double get_size();
    void setRecorded(Atom object, uint64_t size);

private:
    HXgc::GCAtomSlot object_;
    uint64_t size_ = 0;
};

class NewObjectSampleClass : public ClassClosure {
public:
    explicit NewObjectSampleClass(VTable* cvtable)
        : ClassClosure(cvtable, NewObjectSampleObject::createInstance) {}
};

// vantel.trace:Trace: static members only; it has no instances.
class TraceClass : public ClassClosure {
public:
    explicit TraceClass(VTable* cvtable) : ClassClosure(cvtable) {}
    Atom construct(int32_t argc, Atom* argv) override;

    Atom setLevel(int32_t level, int32_t target);
    int32_t getLevel(int32_t target);
    Atom setListener(Atom listener);
    ScriptObject* getListener();
};

// What getSamples answers: each step of a for-each loop makes the next
// recorded sample into a script object; it ends when the samples counted
// at its making are used up or the sampler's buffer changed. A for-in loop
// sees one undefined name.
class SampleEnumerator : public ScriptObject {
public:
    SampleEnumerator(VTable* vtable, ScriptObject* owner, ScriptObject* factory, Sampler* sampler);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;
    Atom enumName(int32_t index) override;
    Atom enumValue(int32_t index) override;
    int32_t enumNextIndex(int32_t index) override;

private:
    Sampler* liveSampler() const;

    uint64_t bufferId_;
    uint32_t remaining_;
    const uint8_t* cursor_;
    HXgc::GCRCMember<ScriptObject> owner_;
    HXgc::GCRCMember<ScriptObject> factory_;
};

// What getMemberNames answers: the qualified names a type binds, then
// those of each base type.
class MemberNameEnumerator : public ScriptObject {
public:
    MemberNameEnumerator(VTable* vtable, TraitsBindings* bindings);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;
    Atom enumName(int32_t index) override;
    Atom enumValue(int32_t index) override;
    int32_t enumNextIndex(int32_t index) override;

private:
    TraitsBindings* bindings_;
};

} // namespace qvmplus
