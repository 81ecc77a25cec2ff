#include "api/system/SandboxBridge.h"

#include <cstring>
#include <vector>

#include "api/system/PlayerObjectStreams.h"
#include "api/system/PlayerToplevel.h"
#include "gc/GC.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ByteArray.h"
#include "vm/classes/ErrorObject.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/RegExpObject.h"
#include "vm/core/CodeContext.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace player {

using qvmplus::Atom;
using qvmplus::Multiname;
using qvmplus::QvmCore;
using qvmplus::ScriptException;
using qvmplus::ScriptThrow;
using qvmplus::String;
using qvmplus::Toplevel;
using qvmplus::TryFrame;

namespace {

// The bytes of one copy: written in the source toplevel, read back in the
// destination's.
class BridgeBytes : public qvmplus::DataInput, public qvmplus::DataOutput {
public:
    explicit BridgeBytes(Toplevel* toplevel) : toplevel_(toplevel) {}
    Toplevel* toplevel() const override { return toplevel_; }
    void readIn(Toplevel* toplevel) {
        toplevel_ = toplevel;
        position_ = 0;
    }
    uint32_t available() override { return uint32_t(bytes_.size() - position_); }
    void read(void* dst, uint32_t n) override {
        if (n > available()) throwEOFError();
        if (n) std::memcpy(dst, bytes_.data() + position_, n);
        position_ += n;
    }
    void write(const void* src, uint32_t n) override {
        if (uint64_t(bytes_.size()) + n > qvmplus::ByteArray::kMaxCapacity) throwMemoryError();
        const auto* p = static_cast<const uint8_t*>(src);
        bytes_.insert(bytes_.end(), p, p + n);
    }

private:
    Toplevel* toplevel_;
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

bool isFunctionValue(Atom value) {
    qvmplus::ScriptObject* o = QvmCore::atomToScriptObject(value);
    return o && dynamic_cast<qvmplus::FunctionObject*>(o) != nullptr;
}

// Error and RegExp objects are rebuilt on the destination side.
enum class CopyKind { Plain, Function, Error, RegExp };

CopyKind copyKindOf(Atom value) {
    qvmplus::ScriptObject* o = QvmCore::atomToScriptObject(value);
    if (!o) return CopyKind::Plain;
    if (dynamic_cast<qvmplus::FunctionObject*>(o)) return CopyKind::Function;
    if (dynamic_cast<qvmplus::ErrorObject*>(o)) return CopyKind::Error;
    if (dynamic_cast<qvmplus::RegExpObject*>(o)) return CopyKind::RegExp;
    return CopyKind::Plain;
}

// A new object of to's builtin class, given every property the decoded
// value enumerates by its public name.
Atom rebuildInDestination(Toplevel* to, int32_t classIndex, Atom decoded) {
    QvmCore* core = to->core();
    qvmplus::ClassClosure* cls = to->builtinClasses()->classAt(uint32_t(classIndex));
    Atom argv[1] = {cls->atom()};
    const Atom made = cls->construct(0, argv);
    qvmplus::ScriptObject* madeObject = QvmCore::atomToScriptObject(made);
    qvmplus::ScriptObject* from = QvmCore::atomToScriptObject(decoded);
    if (!from || !madeObject) return made;
    for (int32_t i = from->enumNextIndex(0); i > 0; i = from->enumNextIndex(i)) {
        String* name = core->internStringObject(core->atomToString(from->enumName(i)));
        Multiname m(name, core->currentPublicNamespace());
        to->setPropertyByMultiname(made, m, from->enumValue(i), madeObject->vtable());
    }
    return made;
}

qvmplus::ScriptObject* globalObjectOf(Toplevel* toplevel) {
    if (qvmplus::ScriptEnv* env = toplevel->builtinScriptEnv())
        if (qvmplus::ScriptObject* global = env->global()) return global;
    return toplevel->objectClass();
}

// The atoms of a copy: on the machine stack when few, else on the
// collector's temporary stack; either is scanned.
class CopyAtoms {
public:
    CopyAtoms(HXgc::GC* gc, uint32_t count) : gc_(gc) {
        if (count <= kLocal) {
            atoms_ = local_;
        } else {
            atoms_ = static_cast<Atom*>(gc->pushTempStack(uint32_t(count * sizeof(Atom)), cookie_));
            pushed_ = true;
        }
        for (uint32_t i = 0; i < count; i++) atoms_[i] = qvmplus::undefinedAtom;
    }
    ~CopyAtoms() {
        if (pushed_) gc_->restoreTempStack(cookie_.savedTop);
    }
    CopyAtoms(const CopyAtoms&) = delete;
    CopyAtoms& operator=(const CopyAtoms&) = delete;
    Atom* get() { return atoms_; }
    Atom& operator[](uint32_t i) { return atoms_[i]; }

private:
    static constexpr uint32_t kLocal = 16;
    HXgc::GC* gc_;
    Atom local_[kLocal];
    Atom* atoms_ = nullptr;
    HXgc::GC::TempStackCookie cookie_;
    bool pushed_ = false;
};

bool catchable(const ScriptException* e) {
    return !(e->flags & ScriptException::kNotCatchable);
}

// The message text of a thrown value without running script code: an
// Error's message, a String itself, "Error" for anything else.
String* plainMessageOf(QvmCore* core, Atom thrown) {
    if (auto* error = dynamic_cast<qvmplus::ErrorObject*>(QvmCore::atomToScriptObject(thrown)))
        if (qvmplus::atomKind(error->message()) == qvmplus::kStringType)
            return static_cast<String*>(qvmplus::atomPtr(error->message()));
    if (qvmplus::atomKind(thrown) == qvmplus::kStringType && !qvmplus::atomIsNull(thrown))
        return static_cast<String*>(qvmplus::atomPtr(thrown));
    return core->internStaticLatin1("Error");
}

} // namespace

Toplevel* callingToplevel(QvmCore* core) {
    qvmplus::CodeContext* context = core->currentCodeContext();
    if (!context || !context->domainEnv) return nullptr;
    return context->domainEnv->findToplevel();
}

void copyAcrossToplevels(int32_t count, const Atom* source, Toplevel* from, Toplevel* to, Atom* out) {
    if (count <= 0) return;
    BridgeBytes bytes(from);
    {
        PlayerObjectWriter writer(from, &bytes);
        for (int32_t i = 0; i < count; i++)
            if (!isFunctionValue(source[i])) writer.write(source[i]);
    }
    bytes.readIn(to);
    PlayerObjectReader reader(to, &bytes);
    for (int32_t i = 0; i < count; i++) {
        switch (copyKindOf(source[i])) {
        case CopyKind::Function:
            out[i] = makeBridgeProxy(source[i], qvmplus::nullObjectAtom, from, to);
            break;
        case CopyKind::Error:
            out[i] = rebuildInDestination(to, Toplevel::kClassError, reader.read());
            break;
        case CopyKind::RegExp:
            out[i] = rebuildInDestination(to, Toplevel::kClassRegExp, reader.read());
            break;
        case CopyKind::Plain:
            out[i] = reader.read();
            break;
        }
    }
}

ScriptException* copyExceptionAcross(ScriptException* e, Toplevel* from, Toplevel* to) {
    QvmCore* core = to->core();
    Atom copy = qvmplus::undefinedAtom;
    const Atom thrown = e->atom();
    copyAcrossToplevels(1, &thrown, from, to, &copy);
    ScriptException* copied = qvmplus::ErrorObject::newScriptException(core, copy);
    copied->setError(e->errorClass(), e->errorId(), e->message());
    return copied;
}

void throwAcross(ScriptException* e, Toplevel* from, Toplevel* to) {
    QvmCore* core = to->core();
    if (!catchable(e)) core->throwException(e);
    ScriptException* copied = nullptr;
    {
        TryFrame frame(core);
        try {
            copied = copyExceptionAcross(e, from, to);
        } catch (const ScriptThrow& failure) {
            frame.resumeAfterThrow();
            if (!catchable(failure.exception)) core->throwException(failure.exception);
        }
    }
    if (!copied) {
        // The value does not copy: a plain Error of the destination with the
        // original's text stands for it.
        qvmplus::ClassClosure* cls = to->builtinClasses()->classAt(Toplevel::kClassError);
        Atom argv[2] = {cls->atom(), plainMessageOf(core, e->atom())->atom()};
        const Atom error = cls->construct(1, argv);
        copied = qvmplus::ErrorObject::newScriptException(core, error);
        copied->setError(e->errorClass(), e->errorId(), e->message());
    }
    core->throwException(copied);
}

Atom makeBridgeProxy(Atom function, Atom thisObject, Toplevel* functionSide, Toplevel* callingSide) {
    if (!isFunctionValue(function)) return qvmplus::nullObjectAtom;
    auto* calling = dynamic_cast<PlayerToplevel*>(callingSide);
    qvmplus::ClassClosure* security = calling ? calling->playerClassNamed("vantel.system:Security") : nullptr;
    if (!security) return qvmplus::nullObjectAtom;
    QvmCore* core = callingSide->core();
    TryFrame frame(core);
    try {
        const Atom maker = callingSide->getPublicProperty(
            security->atom(), core->internStaticLatin1("createSandboxBridgeProxyFunction"));
        qvmplus::ScriptObject* makerObject = QvmCore::atomToScriptObject(maker);
        if (!makerObject) return qvmplus::nullObjectAtom;
        Atom argv[5] = {security->atom(), function, thisObject, globalObjectOf(functionSide)->atom(),
                        globalObjectOf(callingSide)->atom()};
        return makerObject->call(4, argv);
    } catch (const ScriptThrow& e) {
        frame.resumeAfterThrow();
        if (!catchable(e.exception)) core->throwException(e.exception);
        return qvmplus::nullObjectAtom;
    }
}

// ---- SandboxBridgeObject

SandboxBridgeObject::SandboxBridgeObject(qvmplus::VTable* vtable, qvmplus::ScriptObject* target)
    : qvmplus::ScriptObject(vtable, nullptr) {
    target_ = target;
}

bool SandboxBridgeObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = qvmplus::ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) target_.trace(gc);
    return more;
}

SandboxBridgeObject* SandboxBridgeObject::create(Toplevel* toplevel, qvmplus::ScriptObject* target) {
    QvmCore* core = toplevel->core();
    auto* player = dynamic_cast<PlayerToplevel*>(toplevel);
    qvmplus::VTable* vtable = player ? player->sandboxBridgeVTable() : nullptr;
    if (!vtable) {
        // A type of its own: no base, no members, nothing to look up in it,
        // so every property operation reaches the bridge's own.
        qvmplus::Traits* type =
            qvmplus::Traits::make(core->builtinPool, nullptr, uint32_t(sizeof(SandboxBridgeObject)),
                                  uint32_t(sizeof(SandboxBridgeObject)), 0, qvmplus::Traits::kInstance);
        type->name = core->internStaticLatin1("SandboxBridge");
        type->ns = core->publicNamespace();
        type->flags |= qvmplus::Traits::kFinal;
        type->resolveWithSupertypes(toplevel);
        vtable = qvmplus::VTable::create(core, type, nullptr, toplevel);
        vtable->resolveWithScope(nullptr);
        if (player) player->setSandboxBridgeVTable(vtable);
    }
    return new (qvmplus::ScriptObject::allocate(vtable, sizeof(SandboxBridgeObject)))
        SandboxBridgeObject(vtable, target);
}

Atom SandboxBridgeObject::bridgeFor(Toplevel* caller, qvmplus::ScriptObject* exposed) {
    if (!exposed || !caller) return qvmplus::nullObjectAtom;
    if (exposed->toplevel() == caller) return exposed->atom();
    return create(caller, exposed)->atom();
}

Multiname SandboxBridgeObject::publicName(Atom name) {
    QvmCore* c = core();
    String* text = c->internStringObject(c->atomToString(name));
    return Multiname(text, c->currentPublicNamespace());
}

Atom SandboxBridgeObject::deliver(Atom value) {
    qvmplus::ScriptObject* target = target_.get();
    if (isFunctionValue(value)) return makeBridgeProxy(value, target->atom(), target->toplevel(), toplevel());
    Atom copy = qvmplus::undefinedAtom;
    copyAcrossToplevels(1, &value, target->toplevel(), toplevel(), &copy);
    return copy;
}

namespace {

// Runs work against the target of a bridge of toplevel caller; whatever it
// throws reaches the caller's code as a copy.
template <class Work>
auto againstTarget(Toplevel* caller, qvmplus::ScriptObject* target, Work&& work) -> decltype(work()) {
    ScriptException* failure = nullptr;
    {
        TryFrame frame(caller->core());
        try {
            return work();
        } catch (const ScriptThrow& e) {
            frame.resumeAfterThrow();
            failure = e.exception;
        }
    }
    throwAcross(failure, target->toplevel(), caller);
}

} // namespace

Atom SandboxBridgeObject::getPropertyByMultiname(const Multiname& m) {
    qvmplus::ScriptObject* target = target_.get();
    return againstTarget(toplevel(), target, [&] {
        const Atom value = target->toplevel()->getPropertyByMultiname(target->atom(), m, target->vtable());
        return deliver(value);
    });
}

bool SandboxBridgeObject::hasPropertyByMultiname(const Multiname& m) {
    qvmplus::ScriptObject* target = target_.get();
    return againstTarget(toplevel(), target, [&] {
        return target->toplevel()->hasPropertyByMultiname(target->atom(), m, target->vtable());
    });
}

Atom SandboxBridgeObject::callPropertyByMultiname(const Multiname& m, int32_t argc, Atom* argv) {
    qvmplus::ScriptObject* target = target_.get();
    Toplevel* owner = target->toplevel();
    return againstTarget(toplevel(), target, [&] {
        CopyAtoms copies(core()->gc(), uint32_t(argc) + 1);
        copies[0] = target->atom();
        copyAcrossToplevels(argc, argv + 1, toplevel(), owner, copies.get() + 1);
        const uint32_t binding = owner->lookupBinding(target->traits(), m);
        const Atom result =
            owner->callPropertyByBinding(target->atom(), m, argc, copies.get(), target->vtable(), binding);
        Atom copy = qvmplus::undefinedAtom;
        copyAcrossToplevels(1, &result, owner, toplevel(), &copy);
        return copy;
    });
}

void SandboxBridgeObject::setPropertyByMultiname(const Multiname&, Atom) {}

bool SandboxBridgeObject::deletePropertyByMultiname(const Multiname&) {
    return false;
}

Atom SandboxBridgeObject::getPropertyByName(Atom name) {
    return getPropertyByMultiname(publicName(name));
}

void SandboxBridgeObject::setPropertyByName(Atom, Atom) {}

bool SandboxBridgeObject::deletePropertyByName(Atom) {
    return false;
}

bool SandboxBridgeObject::hasPropertyByName(Atom name) {
    return hasPropertyByMultiname(publicName(name));
}

Atom SandboxBridgeObject::getPropertyByIndex(uint32_t index) {
    return getPropertyByMultiname(publicName(core()->internUintText(index)->atom()));
}

void SandboxBridgeObject::setPropertyByIndex(uint32_t, Atom) {}

bool SandboxBridgeObject::deletePropertyByIndex(uint32_t) {
    return false;
}

bool SandboxBridgeObject::hasPropertyByIndex(uint32_t index) {
    return hasPropertyByMultiname(publicName(core()->internUintText(index)->atom()));
}

int32_t SandboxBridgeObject::enumNextIndex(int32_t index) {
    qvmplus::ScriptObject* target = target_.get();
    return againstTarget(toplevel(), target, [&] { return target->enumNextIndex(index); });
}

Atom SandboxBridgeObject::enumName(int32_t index) {
    qvmplus::ScriptObject* target = target_.get();
    return againstTarget(toplevel(), target, [&] {
        const Atom name = target->enumName(index);
        Atom copy = qvmplus::undefinedAtom;
        copyAcrossToplevels(1, &name, target->toplevel(), toplevel(), &copy);
        return copy;
    });
}

Atom SandboxBridgeObject::enumValue(int32_t index) {
    qvmplus::ScriptObject* target = target_.get();
    return againstTarget(toplevel(), target, [&] { return deliver(target->enumValue(index)); });
}

} // namespace player
