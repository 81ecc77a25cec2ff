#include "api/system/SamplerScript.h"

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/MethodClosure.h"
#include "vm/classes/QNameObject.h"
#include "vm/core/Debugger.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace player {

using qvmplus::Atom;
using qvmplus::ClassClosure;
using qvmplus::QvmCore;
using qvmplus::Sampler;
using qvmplus::String;

namespace {

using QObject = qvmplus::ScriptObject;

Sampler* samplerOf(QObject* global) {
    return global->core()->sampler();
}

// The sampler for a trusted caller; null otherwise.
Sampler* trustedSampler(QObject* global) {
    Sampler* sampler = samplerOf(global);
    if (!sampler || !global->toplevel()->mayUseSampler(global)) return nullptr;
    return sampler;
}

// A class object that is not a function.
ClassClosure* asClass(QObject* object) {
    ClassClosure* cls = object ? object->asClassClosure() : nullptr;
    return cls && !dynamic_cast<qvmplus::FunctionObject*>(cls) ? cls : nullptr;
}

// Stores a value into a constant or variable slot of a sample object.
void storeField(QObject* object, const char* name, Atom value) {
    String* s = object->core()->internStaticLatin1(name);
    qvmplus::TraitsBindings* bindings = object->traits()->getBindings();
    const uint32_t b = bindings ? bindings->lookupNameThroughBases(s) : 0;
    const uint32_t kind = qvmplus::binding::kindOf(b);
    if (kind != qvmplus::binding::kVarSlot && kind != qvmplus::binding::kConstSlot) return;
    object->storeSlotCoerced(qvmplus::binding::idOf(b), value);
}

Atom factoryClass(QObject* factory, const char* name) {
    return factory->toplevel()->getPublicProperty(factory->atom(), factory->core()->internStaticLatin1(name));
}

QObject* constructOf(Atom cls) {
    QObject* c = QvmCore::atomToScriptObject(cls);
    if (!c) return nullptr;
    Atom argv[1] = {cls};
    return QvmCore::atomToScriptObject(c->construct(0, argv));
}

// The class a new object's type word names.
Atom typeOfKind(QObject* owner, uintptr_t kind, Atom object) {
    qvmplus::Toplevel* toplevel = owner->toplevel();
    const uintptr_t low = kind & Sampler::kKindMask;
    if (low == Sampler::kKindString) return toplevel->stringClass()->atom();
    if (low == Sampler::kKindNamespace) return toplevel->namespaceClass()->atom();
    if (QObject* o = QvmCore::atomToScriptObject(object)) {
        if (asClass(o)) return toplevel->classClass()->atom();
        if (dynamic_cast<qvmplus::FunctionObject*>(o)) return toplevel->functionClass()->atom();
        if (o->vtable() == toplevel->objectClass()->ivtable()) return toplevel->objectClass()->atom();
    }
    auto* vtable = reinterpret_cast<qvmplus::VTable*>(kind);
    if (low == Sampler::kKindObject && vtable) {
        if (qvmplus::MethodEnv* init = vtable->init()) {
            if (qvmplus::ScopeChain* scope = init->scope()) {
                if (scope->size() == 1) return toplevel->classClass()->atom();
                if (scope->size() > 1) {
                    QObject* last = QvmCore::atomToScriptObject(scope->scopeAt(scope->size() - 1));
                    if (ClassClosure* cls = asClass(last)) return cls->atom();
                }
            }
        }
    }
    return toplevel->objectClass()->atom();
}

// The stack of a record as an Array of StackFrame objects; null for none.
bool attachStack(QObject* owner, QObject* factory, QObject* sample, const Sampler::Record& r) {
    if (r.depth == 0) return true;
    QvmCore* core = owner->core();
    Sampler* sampler = core->sampler();
    const uint64_t generation = sampler ? sampler->bufferGeneration() : 0;
    qvmplus::ArrayObject* stack =
        static_cast<qvmplus::ArrayClass*>(owner->toplevel()->arrayClass())->newArray(r.depth);
    const Atom frameClass = factoryClass(factory, "StackFrameClass");
    for (uint32_t i = 0; i < r.depth; ++i) {
        const Sampler::Frame& f = r.frames[i];
        QObject* frame = constructOf(frameClass);
        // Building the frame ran script: the buffer may be gone.
        if (!frame || core->sampler() != sampler || !sampler || sampler->bufferGeneration() != generation)
            return false;
        Atom name = qvmplus::nullObjectAtom;
        Atom file = qvmplus::nullObjectAtom;
        double scriptId = 0;
        if (f.method == qvmplus::StackTrace::kNativeMarker) {
            scriptId = double(uint64_t(f.nameOrIdentity1) | uint64_t(f.fileOrIdentity2) << 32);
        } else {
            if (f.nameOrIdentity1) {
                name = reinterpret_cast<String*>(f.nameOrIdentity1)->atom();
            } else if (f.method) {
                if (String* n = core->methodName(reinterpret_cast<const qvmplus::MethodInfo*>(f.method)))
                    name = n->atom();
            }
            if (f.fileOrIdentity2) file = reinterpret_cast<String*>(f.fileOrIdentity2)->atom();
        }
        storeField(frame, "name", name);
        storeField(frame, "file", file);
        storeField(frame, "line", core->uintToAtom(uint32_t(f.line)));
        storeField(frame, "scriptID", core->doubleToAtom(scriptId));
        Atom value = frame->atom();
        stack->push(&value, 1);
    }
    storeField(sample, "stack", stack->atom());
    return true;
}

// The bindings of a type and its bases, the first that binds the name
// deciding; 0 when none does.
uint32_t bindingOf(qvmplus::Traits* traits, const qvmplus::Multiname& name, qvmplus::Traits** declarer) {
    qvmplus::TraitsBindings* bindings = traits ? traits->getBindings() : nullptr;
    return bindings ? bindings->findWithDeclarer(name, declarer) : 0;
}

double countOf(qvmplus::MethodEnv* env) {
    return env ? double(env->invocationCount()) : 0;
}

double countOfFunction(Atom value) {
    auto* f = dynamic_cast<qvmplus::FunctionObject*>(QvmCore::atomToScriptObject(value));
    return f ? countOf(f->functionCallEnv()) : -1;
}

} // namespace

void SamplerScript::startSampling(ScriptObject* global) {
    if (Sampler* s = trustedSampler(global)) s->startSampling();
}
void SamplerScript::stopSampling(ScriptObject* global) {
    if (Sampler* s = trustedSampler(global)) s->stopSampling();
}
void SamplerScript::pauseSampling(ScriptObject* global) {
    if (Sampler* s = trustedSampler(global)) s->pauseSampling();
}
void SamplerScript::clearSamples(ScriptObject* global) {
    if (Sampler* s = trustedSampler(global)) s->clearSamples();
}
void SamplerScript::sampleInternalAllocs(ScriptObject* global, bool on) {
    if (Sampler* s = trustedSampler(global)) s->sampleInternalAllocs(on);
}
void SamplerScript::_setSamplerCallback(ScriptObject* global, ScriptObject* callback) {
    if (Sampler* s = trustedSampler(global)) s->setBufferCallback(callback);
}

double SamplerScript::getSize(ScriptObject* global, Atom value) {
    if (!samplerOf(global)) return 0;
    if (qvmplus::atomKind(value) == qvmplus::kDoubleType) return 8;
    if (ScriptObject* o = QvmCore::atomToScriptObject(value)) return double(o->memorySize());
    if (qvmplus::atomIsString(value))
        return double(static_cast<String*>(qvmplus::atomPtr(value))->memorySize());
    if (qvmplus::atomKind(value) == qvmplus::kNamespaceType && value >= 4)
        return double(static_cast<qvmplus::Namespace*>(qvmplus::atomPtr(value))->memorySize());
    return 4;
}

double SamplerScript::getSampleCount(ScriptObject* global) {
    Sampler* s = samplerOf(global);
    return s ? double(s->recordCount()) : -1;
}

Atom SamplerScript::_getSamples(ScriptObject* global, ScriptObject* factory) {
    Sampler* s = samplerOf(global);
    if (!s || !s->samplingAllowed() || s->recordCount() == 0 || !factory ||
        !global->toplevel()->mayUseSampler(global))
        return qvmplus::undefinedAtom;
    qvmplus::VTable* vtable = global->toplevel()->objectClass()->ivtable();
    auto* e = new (ScriptObject::allocate(vtable, sizeof(qvmplus::SampleEnumerator)))
        qvmplus::SampleEnumerator(vtable, global, factory, s);
    return e->atom();
}

Atom SamplerScript::getMemberNames(ScriptObject* global, Atom object, bool instanceNames) {
    ScriptObject* o = QvmCore::atomToScriptObject(object);
    if (!o || !trustedSampler(global)) return qvmplus::undefinedAtom;
    qvmplus::Traits* traits = o->traits();
    if (ClassClosure* cls = asClass(o); cls && instanceNames && cls->ivtable())
        traits = cls->ivtable()->traits();
    qvmplus::VTable* vtable = global->toplevel()->objectClass()->ivtable();
    auto* e = new (ScriptObject::allocate(vtable, sizeof(qvmplus::MemberNameEnumerator)))
        qvmplus::MemberNameEnumerator(vtable, traits ? traits->getBindings() : nullptr);
    return e->atom();
}

double SamplerScript::_getInvocationCount(ScriptObject* global, Atom object, ScriptObject* name,
                                          uint32_t kind) {
    if (!trustedSampler(global)) return -1;
    auto* qname = dynamic_cast<qvmplus::QNameObject*>(name);
    ScriptObject* o = QvmCore::atomToScriptObject(object);
    if (!o) {
        // A global definition: looked up in the global object of the
        // calling content.
        o = global;
    }
    if (ClassClosure* cls = asClass(o); cls && !qname) return countOf(cls->vtable()->init());
    if (!qname) return -1;
    const qvmplus::Multiname& m = qname->name();
    for (qvmplus::Traits* t = o->traits(); t; t = t->base()) {
        qvmplus::Traits* declarer = nullptr;
        const uint32_t b = bindingOf(t, m, &declarer);
        if (b == qvmplus::binding::kAmbiguous)
            global->toplevel()->raiseReferenceError(qvmplus::kAmbiguousBindingError, &m);
        const uint32_t k = qvmplus::binding::kindOf(b);
        switch (k) {
        case qvmplus::binding::kNone: {
            const Atom value = o->isDynamic() ? global->toplevel()->getPublicProperty(o->atom(), m.getName())
                                              : qvmplus::undefinedAtom;
            const double count = countOfFunction(value);
            if (count >= 0) return count;
            continue;
        }
        case qvmplus::binding::kMethod:
            return countOf(o->vtable()->methodAt(qvmplus::binding::idOf(b)));
        case qvmplus::binding::kVarSlot:
        case qvmplus::binding::kConstSlot:
            if (declarer != o->traits()) return -1;
            return countOfFunction(o->readSlotAtom(qvmplus::binding::idOf(b)));
        case qvmplus::binding::kGetter:
        case qvmplus::binding::kSetter:
        case qvmplus::binding::kGetSet:
            if (kind == 1 && qvmplus::binding::hasGetter(b))
                return countOf(o->vtable()->methodAt(qvmplus::binding::idOf(b)));
            if (kind == 2 && qvmplus::binding::hasSetter(b))
                return countOf(o->vtable()->methodAt(qvmplus::binding::idOf(b) + 1));
            return -1;
        default:
            return -1;
        }
    }
    return -1;
}

bool SamplerScript::isGetterSetter(ScriptObject* global, Atom object, ScriptObject* name) {
    if (!samplerOf(global)) return false;
    ScriptObject* o = QvmCore::atomToScriptObject(object);
    if (!o) global->toplevel()->raiseArgumentErrorNamed(qvmplus::kInvalidArgumentValueError, "object");
    auto* qname = dynamic_cast<qvmplus::QNameObject*>(name);
    if (!qname) global->toplevel()->raiseArgumentError(qvmplus::kInvalidArgumentValueError);
    for (qvmplus::Traits* t = o->traits(); t; t = t->base()) {
        qvmplus::Traits* declarer = nullptr;
        const uint32_t b = bindingOf(t, qname->name(), &declarer);
        if (b != 0 && b != qvmplus::binding::kAmbiguous) return qvmplus::binding::isAccessor(b);
    }
    return false;
}

qvmplus::ArrayObject* SamplerScript::getLexicalScopes(ScriptObject* global, ScriptObject* closure) {
    auto* f = dynamic_cast<qvmplus::FunctionObject*>(closure);
    if (!f || !trustedSampler(global)) return nullptr;
    qvmplus::MethodEnv* env = f->functionCallEnv();
    qvmplus::ScopeChain* scope = env ? env->scope() : nullptr;
    if (!scope) return nullptr;
    qvmplus::ArrayObject* scopes = static_cast<qvmplus::ArrayClass*>(global->toplevel()->arrayClass())
                                       ->newArray(uint32_t(scope->size()));
    for (int32_t i = scope->size(); i-- > 0;) {
        Atom value = scope->scopeAt(i);
        scopes->push(&value, 1);
    }
    return scopes;
}

Atom SamplerScript::getSavedThis(ScriptObject* global, ScriptObject* closure) {
    auto* m = dynamic_cast<qvmplus::MethodClosure*>(closure);
    if (!m || !trustedSampler(global)) return qvmplus::undefinedAtom;
    return m->receiverAtom();
}

String* SamplerScript::getMasterString(ScriptObject* global, String* text) {
    if (!text || !trustedSampler(global)) return nullptr;
    return text->dependentMaster();
}

SamplerScript::ScriptObject* SamplerScript::makeSample(ScriptObject* owner, ScriptObject* factory,
                                                       const Sampler::Record& r) {
    QvmCore* core = owner->core();
    ScriptObject* sample = nullptr;
    switch (r.type) {
    case Sampler::kStackSample:
        sample = constructOf(factoryClass(factory, "SampleClass"));
        if (!sample) return nullptr;
        storeField(sample, "time", core->doubleToAtom(double(r.time)));
        return attachStack(owner, factory, sample, r) ? sample : nullptr;
    case Sampler::kDeleteObjectSample:
        sample = constructOf(factoryClass(factory, "DeleteObjectSampleClass"));
        if (!sample) return nullptr;
        storeField(sample, "time", core->doubleToAtom(double(r.time)));
        storeField(sample, "id", core->doubleToAtom(double(r.id)));
        storeField(sample, "size", core->doubleToAtom(double(r.size)));
        return sample;
    case Sampler::kNewObjectSample:
    case Sampler::kAllocationSample: {
        sample = constructOf(factoryClass(factory, "NewObjectSampleClass"));
        auto* native = dynamic_cast<qvmplus::NewObjectSampleObject*>(sample);
        if (!native) return nullptr;
        storeField(sample, "time", core->doubleToAtom(double(r.time)));
        storeField(sample, "id", core->doubleToAtom(double(r.id)));
        if (!attachStack(owner, factory, sample, r)) return nullptr;
        if (r.type == Sampler::kNewObjectSample) {
            const bool scriptObject = (r.kind & Sampler::kKindMask) == Sampler::kKindObject && r.object > 7;
            const Atom object =
                scriptObject ? reinterpret_cast<ScriptObject*>(r.object)->atom() : qvmplus::undefinedAtom;
            storeField(sample, "type", typeOfKind(owner, r.kind, object));
            native->setRecorded(object, r.size);
        } else {
            native->setRecorded(qvmplus::undefinedAtom, r.size);
        }
        return sample;
    }
    default:
        return nullptr;
    }
}

} // namespace player

namespace qvmplus {

// ---- NewObjectSample

ScriptObject* NewObjectSampleObject::createInstance(ClassClosure* cls) {
    VTable* ivtable = cls->ivtable();
    return new (ScriptObject::allocate(ivtable, sizeof(NewObjectSampleObject)))
        NewObjectSampleObject(ivtable, cls->prototype());
}

bool NewObjectSampleObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) object_.trace(gc);
    return more;
}

void NewObjectSampleObject::setRecorded(Atom object, uint64_t size) {
    object_.setIn(this, object);
    size_ = size;
}

Atom NewObjectSampleObject::get_object() {
    const Atom object = object_.get();
    return object ? object : undefinedAtom;
}

double NewObjectSampleObject::get_size() {
    if (size_) return double(size_);
    const Atom object = object_.get();
    if (!object || object == undefinedAtom) return 4;
    if (atomKind(object) == kDoubleType) return 8;
    if (ScriptObject* o = QvmCore::atomToScriptObject(object)) return double(o->memorySize());
    return 4;
}

// ---- Trace

Atom TraceClass::construct(int32_t, Atom*) {
    toplevel()->raiseArgumentError1(kCannotInstantiateClassError, core()->internStaticLatin1("Trace"));
}

Atom TraceClass::setLevel(int32_t level, int32_t target) {
    if (Debugger* d = core()->debugger())
        d->setTraceLevel(target < 2 ? Debugger::kTraceFile : Debugger::kTraceListener, level);
    return undefinedAtom;
}

int32_t TraceClass::getLevel(int32_t target) {
    Debugger* d = core()->debugger();
    return d ? d->traceLevel(target < 2 ? Debugger::kTraceFile : Debugger::kTraceListener) : 0;
}

Atom TraceClass::setListener(Atom listener) {
    Debugger* d = core()->debugger();
    if (!d) return undefinedAtom;
    if (listener == undefinedAtom || listener == nullObjectAtom || listener <= 3) {
        d->setTraceListener(nullptr);
        return undefinedAtom;
    }
    auto* f = dynamic_cast<FunctionObject*>(QvmCore::atomToScriptObject(listener));
    if (!f) toplevel()->raiseArgumentErrorNamed(kInvalidArgumentValueError, "Function");
    d->setTraceListener(f);
    return undefinedAtom;
}

ScriptObject* TraceClass::getListener() {
    Debugger* d = core()->debugger();
    return d ? static_cast<ScriptObject*>(d->traceListener()) : nullptr;
}

// ---- The enumerators

SampleEnumerator::SampleEnumerator(VTable* vtable, ScriptObject* owner, ScriptObject* factory,
                                   Sampler* sampler)
    : ScriptObject(vtable, nullptr), bufferId_(sampler->bufferGeneration()),
      remaining_(sampler->recordCount()), cursor_(sampler->bufferStart()) {
    owner_.setIn(this, owner);
    factory_.setIn(this, factory);
}

bool SampleEnumerator::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        owner_.trace(gc);
        factory_.trace(gc);
    }
    return more;
}

Sampler* SampleEnumerator::liveSampler() const {
    Sampler* s = owner_.get() ? owner_.get()->core()->sampler() : nullptr;
    return s && s->bufferGeneration() == bufferId_ && s->bufferStart() ? s : nullptr;
}

int32_t SampleEnumerator::enumNextIndex(int32_t index) {
    if (remaining_ && liveSampler()) return index + 1;
    remaining_ = 0;
    return 0;
}

Atom SampleEnumerator::enumValue(int32_t) {
    if (!remaining_) return undefinedAtom;
    if (Sampler* s = liveSampler()) {
        const Sampler::Record r = s->decodeRecord(cursor_);
        --remaining_;
        if (ScriptObject* sample = player::SamplerScript::makeSample(owner_.get(), factory_.get(), r))
            return sample->atom();
    }
    remaining_ = 0;
    return undefinedAtom;
}

Atom SampleEnumerator::enumName(int32_t) {
    remaining_ = 0;
    return undefinedAtom;
}

MemberNameEnumerator::MemberNameEnumerator(VTable* vtable, TraitsBindings* bindings)
    : ScriptObject(vtable, nullptr), bindings_(bindings) {}

bool MemberNameEnumerator::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        // Each table on the way keeps its bases.
        gc->tracePointer(bindings_);
    }
    return more;
}

int32_t MemberNameEnumerator::enumNextIndex(int32_t index) {
    while (bindings_) {
        if (size_t(index) < bindings_->table.size()) return index + 1;
        bindings_ = bindings_->base.get();
        index = 0;
    }
    return 0;
}

Atom MemberNameEnumerator::enumValue(int32_t index) {
    if (!bindings_ || index < 1 || size_t(index) > bindings_->table.size()) return undefinedAtom;
    const TraitsBindings::Entry& e = (bindings_->table.begin() + (index - 1))->second;
    const Multiname name(e.name, e.ns, true);
    ClassClosure* qnameClass = toplevel()->builtinClasses()->classAt(Toplevel::kClassQName);
    return QNameObject::create(qnameClass, name)->atom();
}

Atom MemberNameEnumerator::enumName(int32_t) {
    bindings_ = nullptr;
    return undefinedAtom;
}

} // namespace qvmplus
