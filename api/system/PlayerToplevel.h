// The player's toplevel: one per security domain of loaded content. It
// holds the domain's instances of the builtin and the player library (their
// class objects, prototypes and class-alias table), the code context the
// player library runs under for that domain, and the player's answers to
// the VM's questions: whether the sampler may be used, code-page text in
// streams, encoded objects, byte arrays linked to embedded data, and the
// domain environment of the running content. It also keeps the content
// files whose class links natives search, and forwards host queries.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/system/ToplevelHost.h"
#include "gc/GCMember.h"
#include "player/core/ToplevelFonts.h"
#include "vm/classes/DataIO.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {
class ClassManifestBase;
class Multiname;
class PoolObject;
} // namespace qvmplus

namespace player {

class PlayerCodeContext;
class PlayerQvmCore;
class ScriptPlayer;
class ScriptPlayerHandle;
struct CharacterRecord;

class PlayerToplevel : public qvmplus::Toplevel, public qvmplus::CodePageStreams, public ToplevelFonts {
public:
    // The toplevel object the builtin start-up asks for (the fields are
    // filled by create).
    static PlayerToplevel* construct(PlayerQvmCore* core, qvmplus::QbcEnv* env);
    // The whole toplevel: the builtin part (whose code context is made for
    // file), then the player library's environment over it with a code
    // context of file's compatibility level, its scripts made ready and its
    // class manifest. A pool without scripts raises VerifyError 1047. pool
    // null: the builtin part alone. The core's toplevel maker must be the
    // one that constructs PlayerToplevel objects.
    static PlayerToplevel* create(PlayerQvmCore* core, qvmplus::PoolObject* pool, ScriptPlayer* file,
                                  ToplevelHost* host);
    ~PlayerToplevel() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    PlayerQvmCore* playerCore() const;
    PlayerCodeContext* codeContext() const { return codeContext_.get(); }
    // The player pool; the core's when none was given yet.
    qvmplus::PoolObject* playerPool();
    qvmplus::ClassManifestBase* playerClasses() const { return playerClasses_; }
    // The instance type of the player library's class of that id (cached);
    // null for an id the pool lacks.
    qvmplus::Traits* playerClassTraits(int32_t classId);
    // The player library's class of that qualified name, null when the
    // library has none.
    qvmplus::ClassClosure* playerClassNamed(const char* qualifiedName);
    ScriptPlayer* contentFile() const;
    void setContentFile(ScriptPlayer* file);
    // The toplevel's host, else the default host of every toplevel.
    ToplevelHost* host() const;
    static void setDefaultHost(ToplevelHost* host);

    // ---- Content files whose class links this toplevel searches

    // Adds file; false when it is there already.
    bool addSymbolOwner(ScriptPlayer* file);
    // Whether one of them still lives.
    bool hasSymbolOwners();
    // The live ones, in the order they were added (the dead are dropped).
    std::vector<ScriptPlayer*> symbolOwners();

    // ---- Registered fonts: the compact ("embeddedCFF") registry and the
    // classic one, each by key; a font filed under a key replaces the one
    // filed there before.

    void registerFont(bool compact, const std::string& key, qvmplus::ScriptObject* font);
    // In the order of their keys.
    std::vector<qvmplus::ScriptObject*> registeredFonts(bool compact) const;
    CharacterRecord* registeredFontDefinition(const std::string& key, bool compact) override;

    // ---- The VM's questions

    qvmplus::ClassClosure* workerClass() override;
    qvmplus::ClassClosure* workerDomainClass() override;
    // The player's answer: this device runs no workers.
    bool concurrencySupported() override;
    // True when the calling content's sandbox is localTrusted, application
    // or runtime; SecurityError 2000 without calling content.
    bool mayUseSampler(qvmplus::ScriptObject* caller) override;
    // The code page of a character-set name; 0 for a name the table lacks.
    uint32_t codePageFor(qvmplus::String* charsetName) override;
    qvmplus::String* readCodePage(qvmplus::DataInput& input, uint32_t n, uint32_t codePage) override;
    void writeCodePage(qvmplus::DataOutput& output, qvmplus::String* text, uint32_t codePage) override;
    // Null unless the player's use-code-page switch is on; then the bytes
    // read in the system's code page.
    qvmplus::String* decodeSystemCodePage(const char* bytes) override;
    // Encoding 3 and above through the object reader and writer; below 3
    // the VM's answer until the older encoding is read and written here.
    qvmplus::Atom readObject(uint32_t objectEncoding, qvmplus::DataInput* input) override;
    void writeObject(uint32_t objectEncoding, qvmplus::DataOutput* output, qvmplus::Atom value) override;
    // A byte array of a class linked to embedded data starts with its bytes.
    void byteArrayCreated(qvmplus::ScriptObject* byteArray) override;
    // The domain environment of the running content's code context; the
    // builtin one while no content runs (start-up asks before any does).
    qvmplus::DomainEnv* domainEnv() override;
    // The same, but SecurityError 2000 when no content runs.
    qvmplus::DomainEnv* currentDomainEnv();

    // ---- Time

    // Milliseconds of the player's clock since this toplevel was made,
    // wrapping to 0 at 2^31 (the clock is monotonic: setting the time of
    // day moves nothing; a headless player's is its virtual clock).
    int32_t timerMs() const;

    // ---- Definitions by name

    // "a.b::c" and "a.b.c" name c in package a.b ("::" wins over the last
    // "."); a name with neither is in the unnamed package.
    void parseQualifiedName(qvmplus::String* name, qvmplus::Multiname& out);
    // The global object of the script that defines name in domain, its
    // initialiser run on first use; null when there is no domain.
    // ReferenceError 1065 when nothing defines it, 1008 when two blocks of
    // the domain do.
    qvmplus::ScriptObject* findDefinitionGlobal(qvmplus::DomainEnv* domain, const qvmplus::Multiname& name);
    // Looked up in the running content's domain; null when no content runs.
    qvmplus::Atom getDefinitionByName(qvmplus::String* name);
    qvmplus::ClassClosure* getClassByName(qvmplus::String* name);
    // Also vector names ("Vector.<T>", nested). ArgumentError 1507 for a
    // null name, 2131 without a domain, TypeError 1127 for a vector base
    // that takes no type argument.
    qvmplus::Atom getDefinitionByNameInDomain(qvmplus::DomainEnv* domain, qvmplus::String* name);
    // ReferenceError 1014 when the definition is not a class.
    qvmplus::ClassClosure* getClassByNameInDomain(qvmplus::DomainEnv* domain, qvmplus::String* name);
    // Whether the lookup would find something; never raises.
    bool hasDefinitionInDomain(qvmplus::DomainEnv* domain, qvmplus::String* name);
    // A Vector.<String> of the names the domain itself defines ("uri::name",
    // or "name" in the unnamed package), in its table's order.
    qvmplus::ScriptObject* getQualifiedDefinitionNames(qvmplus::DomainEnv* domain);

    // ---- Errors of the player's own classes

    // Error id of the player library's class of that qualified name (with
    // its table text and a1), an Error when the library lacks the class.
    [[noreturn]] void raisePlayerError(const char* qualifiedClassName, int32_t id,
                                       qvmplus::String* a1 = nullptr);

    // ---- The IME object

    // The IME object made for this toplevel (System.ime), held while the
    // toplevel lives.
    qvmplus::ScriptObject* imeObject() const { return imeObject_.get(); }
    void setImeObject(qvmplus::ScriptObject* ime) { imeObject_ = ime; }

    // ---- The sandbox bridge and the security domain

    // The type every bridge object of this toplevel has (no members, no
    // base), made on first use by the bridge.
    qvmplus::VTable* sandboxBridgeVTable() const { return sandboxBridgeVTable_.get(); }
    void setSandboxBridgeVTable(qvmplus::VTable* vtable) { sandboxBridgeVTable_ = vtable; }
    // The SecurityDomain object of this toplevel's domain, and the one-shot
    // permission its native construction takes.
    qvmplus::ScriptObject* securityDomainObject() const { return securityDomainObject_.get(); }
    void setSecurityDomainObject(qvmplus::ScriptObject* object) { securityDomainObject_ = object; }
    bool securityDomainMayBeMade() const { return securityDomainMayBeMade_; }
    void setSecurityDomainMayBeMade(bool on) { securityDomainMayBeMade_ = on; }

private:
    PlayerToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env);
    void dropDeadSymbolOwners();
    qvmplus::Atom lookupDefinition(qvmplus::DomainEnv* domain, qvmplus::String* name, bool probe,
                                   bool* found);

    ToplevelHost* host_ = nullptr;
    HXgc::GCMember<qvmplus::ClassManifestBase> playerClasses_;
    // Instance types by class id; the pool holds them, so these words need
    // no tracing.
    std::vector<qvmplus::Traits*> playerClassTypes_;
    HXgc::GCMember<qvmplus::PoolObject> playerPool_;
    HXgc::GCRCMember<qvmplus::ScriptObject> imeObject_;
    HXgc::GCMember<qvmplus::VTable> sandboxBridgeVTable_;
    HXgc::GCRCMember<qvmplus::ScriptObject> securityDomainObject_;
    // Map nodes stay where they are, so their members may be traced.
    std::map<std::string, HXgc::GCRCMember<qvmplus::ScriptObject>> fontRegistries_[2];
    bool securityDomainMayBeMade_ = false;
    ScriptPlayerHandle* contentFile_ = nullptr;
    // The code contexts of the two library environments, which live as long
    // as the toplevel (the core keeps every toplevel it makes).
    std::unique_ptr<PlayerCodeContext> builtinContext_;
    std::unique_ptr<PlayerCodeContext> codeContext_;
    std::vector<ScriptPlayerHandle*> symbolOwners_;
    // The player clock when the toplevel was made, unwrapped.
    uint64_t timerOriginMs_ = 0;
};

} // namespace player
