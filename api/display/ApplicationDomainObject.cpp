#include "api/display/ApplicationDomainObject.h"

#include "api/system/PlayerToplevel.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/PlayerQvmCore.h"
#include "player/security/SecurityContext.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kNoActiveSecurityContextError = 2000;
constexpr int32_t kDomainAccessError = 2047;
constexpr int32_t kDefinitionNotFoundError = 2131;

String* domainUrlText(QvmCore* core, player::SecurityContext* context) {
    return core->internFromUTF8(context ? context->urlText().c_str() : "", -1);
}

player::PlayerToplevel* playerToplevelOf(Toplevel* toplevel) {
    return dynamic_cast<player::PlayerToplevel*>(toplevel);
}

// The domain environment of the running content's code, null outside it.
DomainEnv* callerDomainEnv(QvmCore* core) {
    auto* context = dynamic_cast<player::PlayerCodeContext*>(core->currentCodeContext());
    return context ? context->domainEnv : nullptr;
}

ScriptObject* allocateDomainObject(ClassClosure* cls) {
    return new (ScriptObject::allocate(cls->ivtable(), sizeof(ApplicationDomainObject)))
        ApplicationDomainObject(cls->ivtable(), cls->prototype());
}

} // namespace

ApplicationDomainObject::~ApplicationDomainObject() {
    releaseMemory();
    owner_ = nullptr;
    sandbox_ = nullptr;
}

bool ApplicationDomainObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        domainEnv_.trace(gc);
        toplevel_.trace(gc);
        memory_.trace(gc);
    }
    return more;
}

void ApplicationDomainObject::wrap(DomainEnv* env, Toplevel* toplevel, player::SecurityContext* owner,
                                   player::SandboxDomain* sandbox) {
    domainEnv_ = env;
    toplevel_ = toplevel;
    owner_ = owner;
    sandbox_ = sandbox;
}

void ApplicationDomainObject::setOwner(player::SecurityContext* owner, Toplevel* toplevel) {
    owner_ = owner;
    if (toplevel) toplevel_ = toplevel;
}

void ApplicationDomainObject::releaseMemory() {
    // The environment outlives handles; the memory it uses stays with it.
    memory_.clear();
}

void ApplicationDomainObject::ctor(ApplicationDomainObject* parentDomain) {
    QvmCore* c = core();
    Toplevel* t = toplevel();
    player::SecurityContext* caller = player::currentSecurityContext(t);
    DomainEnv* base = nullptr;
    Toplevel* domainToplevel = nullptr;
    if (parentDomain && parentDomain->domainEnv()) {
        base = parentDomain->domainEnv();
        domainToplevel = parentDomain->domainToplevel();
    } else {
        // Without a parent the new domain stands on the system domain: the
        // player library's environment under the content's own.
        base = callerDomainEnv(c);
        while (base && base->base() && base->base()->base()) base = base->base();
        domainToplevel = t;
    }
    if (!base) t->raiseOfClassIndex(Toplevel::kClassSecurityError, kNoActiveSecurityContextError);
    DomainEnv* env = DomainEnv::create(c, Domain::create(c, base->domain()), base);
    env->setToplevel(domainToplevel ? domainToplevel : t);
    wrap(env, domainToplevel ? domainToplevel : t, nullptr, caller ? caller->domain() : nullptr);
}

player::SecurityContext* ApplicationDomainObject::answeringCaller() {
    if (!toplevel_ || !owner_) return nullptr;
    auto* context = dynamic_cast<player::PlayerCodeContext*>(core()->currentCodeContext());
    return context ? context->securityContext : nullptr;
}

void ApplicationDomainObject::raiseAccessError(player::SecurityContext* caller, const char* operation) {
    QvmCore* c = core();
    toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, kDomainAccessError,
                                  c->internFromUTF8(operation, -1), domainUrlText(c, caller),
                                  domainUrlText(c, owner_));
}

ApplicationDomainObject* ApplicationDomainObject::get_parentDomain() {
    if (!toplevel_ || !domainEnv_) return nullptr;
    // Code never sees the parent of its own domain.
    if (domainEnv_.get() == callerDomainEnv(core())) return nullptr;
    DomainEnv* base = domainEnv_->base();
    if (!base || !base->base()) return nullptr;
    auto* c = dynamic_cast<player::PlayerQvmCore*>(core());
    auto* cls = c ? dynamic_cast<ApplicationDomainClass*>(
                        c->playerClass(toplevel(), "vantel.system:ApplicationDomain"))
                  : nullptr;
    if (!cls) return nullptr;
    ApplicationDomainObject* parent = cls->wrap(owner_, base);
    parent->wrap(base, toplevel_.get(), owner_, nullptr);
    return parent;
}

Atom ApplicationDomainObject::getDefinition(String* name) {
    player::SecurityContext* caller = answeringCaller();
    if (!caller) return nullObjectAtom;
    if (!player::SecurityContext::canAccess(caller, owner_, 1)) raiseAccessError(caller, "getDefinition");
    player::checkNullArgument(toplevel(), name, "definitionName");
    player::PlayerToplevel* t = playerToplevelOf(toplevel_.get());
    if (!t) return nullObjectAtom;
    if (!t->hasDefinitionInDomain(domainEnv_.get(), name))
        toplevel()->raiseOfClassIndex(Toplevel::kClassReferenceError, kDefinitionNotFoundError, name);
    return t->getDefinitionByNameInDomain(domainEnv_.get(), name);
}

bool ApplicationDomainObject::hasDefinition(String* name) {
    player::SecurityContext* caller = answeringCaller();
    if (!caller || !name) return false;
    if (!player::SecurityContext::canAccess(caller, owner_, 1)) return false;
    player::PlayerToplevel* t = playerToplevelOf(toplevel_.get());
    return t && t->hasDefinitionInDomain(domainEnv_.get(), name);
}

ScriptObject* ApplicationDomainObject::getQualifiedDefinitionNames() {
    player::SecurityContext* caller = answeringCaller();
    if (!caller) return nullptr;
    if (!player::SecurityContext::canAccess(caller, owner_, 1))
        raiseAccessError(caller, "getQualifidDefinitionNames");
    player::PlayerToplevel* t = playerToplevelOf(toplevel_.get());
    if (!t) return nullptr;
    // The player library's own domain lists nothing.
    if (auto* code = t->codeContext(); code && code->domainEnv == domainEnv_.get())
        return t->getQualifiedDefinitionNames(nullptr);
    return t->getQualifiedDefinitionNames(domainEnv_.get());
}

ByteArrayObject* ApplicationDomainObject::get_domainMemory() {
    player::SecurityContext* caller = answeringCaller();
    if (!caller) return nullptr;
    if (!player::SecurityContext::canAccess(caller, owner_, 1)) raiseAccessError(caller, "globalMemory");
    if (memory_ && domainEnv_->domainMemoryObject() == &memory_->byteArray()) return memory_.get();
    return nullptr;
}

void ApplicationDomainObject::set_domainMemory(ByteArrayObject* memory) {
    player::SecurityContext* caller = answeringCaller();
    if (!caller) return;
    if (!player::SecurityContext::canAccess(caller, owner_, 1)) raiseAccessError(caller, "globalMemory");
    Toplevel* t = toplevel();
    if (!memory) {
        // A fresh memory of the minimum length.
        memory = static_cast<ByteArrayObject*>(
            t->builtinClasses()->classAt(Toplevel::kClassByteArray)->constructNoArgs());
        memory->byteArray().setLength(kMinDomainMemoryLength, false);
    }
    if (memory->byteArray().length() < kMinDomainMemoryLength)
        t->raiseOfClassIndex(Toplevel::kClassError, errorids::kEndOfFileError);
    if (!domainEnv_->setDomainMemoryObject(&memory->byteArray()))
        t->raiseOfClassIndex(Toplevel::kClassError, errorids::kEndOfFileError);
    memory_ = memory;
}

// ---- The class

ApplicationDomainClass::ApplicationDomainClass(VTable* cvtable)
    : ClassClosure(cvtable, allocateDomainObject) {
    makePlainPrototype();
}

ApplicationDomainObject* ApplicationDomainClass::wrap(player::SecurityContext* context, DomainEnv* env) {
    auto* domain = static_cast<ApplicationDomainObject*>(allocateDomainObject(this));
    domain->wrap(env, toplevel(), context, context ? context->domain() : nullptr);
    return domain;
}

ApplicationDomainObject* ApplicationDomainClass::get_currentDomain() {
    Toplevel* t = toplevel();
    auto* context = dynamic_cast<player::PlayerCodeContext*>(core()->currentCodeContext());
    if (!context || !context->domainEnv)
        t->raiseOfClassIndex(Toplevel::kClassSecurityError, kNoActiveSecurityContextError);
    return wrap(player::currentSecurityContext(t), context->domainEnv);
}

} // namespace qvmplus
