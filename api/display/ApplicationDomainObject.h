// The native half of vantel.system:ApplicationDomain: a script handle on a
// domain environment of the VM, the scope the classes of loaded blocks are
// defined in, with its toplevel and the security context that owns it.
// Several handles may stand for one environment (currentDomain makes a new
// one on every read), so handles are compared by what they wrap. Queries
// check the caller against the owner before they reveal definitions or
// memory; a domain nobody owns yet answers null and false.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player {
class SandboxDomain;
class SecurityContext;
} // namespace player

namespace qvmplus {

class ByteArrayObject;
class DomainEnv;
class String;
class Toplevel;

class ApplicationDomainObject : public ScriptObject {
public:
    static constexpr uint32_t kMinDomainMemoryLength = 1024;

    ApplicationDomainObject(VTable* ivtable, ScriptObject* prototype) : ScriptObject(ivtable, prototype) {}
    ~ApplicationDomainObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    DomainEnv* domainEnv() const { return domainEnv_.get(); }
    Toplevel* domainToplevel() const { return toplevel_.get(); }
    player::SecurityContext* ownerContext() const { return owner_; }
    player::SandboxDomain* sandboxDomain() const { return sandbox_; }
    void setOwner(player::SecurityContext* owner, Toplevel* toplevel);
    void wrap(DomainEnv* env, Toplevel* toplevel, player::SecurityContext* owner,
              player::SandboxDomain* sandbox);
    // Both stand for the same environment.
    bool sameDomainAs(const ApplicationDomainObject* other) const {
        return other && other->domainEnv_.get() == domainEnv_.get();
    }

    // ---- Natives
    void ctor(ApplicationDomainObject* parentDomain);
    ApplicationDomainObject* get_parentDomain();
    Atom getDefinition(String* name);
    bool hasDefinition(String* name);
    ScriptObject* getQualifiedDefinitionNames();
    ByteArrayObject* get_domainMemory();
    void set_domainMemory(ByteArrayObject* memory);

private:
    // The caller's context when the domain can answer at all (toplevel,
    // caller and owner known); null otherwise.
    player::SecurityContext* answeringCaller();
    // SecurityError 2047 with the operation, the caller's and the owner's URLs.
    [[noreturn]] void raiseAccessError(player::SecurityContext* caller, const char* operation);
    void releaseMemory();

    HXgc::GCMember<DomainEnv> domainEnv_;
    HXgc::GCMember<Toplevel> toplevel_;
    // The array whose buffer is the domain's memory while it was set here.
    HXgc::GCRCMember<ByteArrayObject> memory_;
    player::SecurityContext* owner_ = nullptr;
    player::SandboxDomain* sandbox_ = nullptr;
};

class ApplicationDomainClass : public ClassClosure {
public:
    explicit ApplicationDomainClass(VTable* cvtable);

    // A new handle of env owned by context.
    ApplicationDomainObject* wrap(player::SecurityContext* context, DomainEnv* env);

    // ---- Natives
    ApplicationDomainObject* get_currentDomain();
    uint32_t get_MIN_DOMAIN_MEMORY_LENGTH() { return ApplicationDomainObject::kMinDomainMemoryLength; }
};

} // namespace qvmplus
