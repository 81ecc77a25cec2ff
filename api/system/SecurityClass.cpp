#include "api/system/SecurityClass.h"

#include <string>
#include <vector>

#include "api/system/SandboxBridge.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityRequest.h"
#include "player/security/UrlResolution.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

player::CorePlayer* corePlayerOf(ClassClosure* cls) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(cls->core());
    return core ? core->player() : nullptr;
}

std::string utf8OfSecurityText(String* text) {
    UTF8StringCopy copy(text);
    return std::string(copy.c_str(), size_t(copy.length));
}

// The atoms of a copy that may be long: on the collector's temporary stack.
class DuplicateAtoms {
public:
    DuplicateAtoms(HXgc::GC* gc, uint32_t count) : gc_(gc) {
        if (count) atoms_ = static_cast<Atom*>(gc->pushTempStack(uint32_t(count * sizeof(Atom)), cookie_));
        for (uint32_t i = 0; i < count; i++) atoms_[i] = undefinedAtom;
    }
    ~DuplicateAtoms() {
        if (atoms_) gc_->restoreTempStack(cookie_.savedTop);
    }
    DuplicateAtoms(const DuplicateAtoms&) = delete;
    DuplicateAtoms& operator=(const DuplicateAtoms&) = delete;
    Atom* get() { return atoms_; }

private:
    HXgc::GC* gc_;
    Atom* atoms_ = nullptr;
    HXgc::GC::TempStackCookie cookie_;
};

} // namespace

SecurityClass::SecurityClass(VTable* cvtable) : ClassClosure(cvtable, player::refuseScriptInstance) {
    makePlainPrototype();
}

void SecurityClass::allowDomains(Atom* argv, uint32_t argc, int kind) {
    Toplevel* t = toplevel();
    player::SecurityContext* context = player::currentSecurityContext(t);
    if (context->sandboxType() == player::kSandboxApplication)
        t->raiseOfClassIndex(Toplevel::kClassSecurityError, kApplicationSandboxError);
    player::checkArgumentCount(t, int32_t(argc), 1);
    player::CorePlayer* player = corePlayerOf(this);
    if (!player) return;
    // Each text is taken before the context changes: a toString may run
    // script code.
    player::SecurityRequest request;
    request.player = &player->security();
    request.kind = kind;
    for (uint32_t i = 0; i < argc; i++)
        request.texts.push_back(utf8OfSecurityText(core()->atomToString(argv[i])));
    player::SecurityContextScope scope(player::securityOf(player), context);
    request.run();
}

void SecurityClass::allowDomain(Atom* argv, uint32_t argc, ScriptObject*) {
    allowDomains(argv, argc, player::kRequestAllowDomains);
}

void SecurityClass::allowInsecureDomain(Atom* argv, uint32_t argc, ScriptObject*) {
    allowDomains(argv, argc, player::kRequestAllowInsecureDomains);
}

void SecurityClass::loadPolicyFile(String* url) {
    Toplevel* t = toplevel();
    player::SecurityContext* context = player::currentSecurityContext(t);
    player::checkNullArgument(t, url, "url");
    player::CorePlayer* player = corePlayerOf(this);
    if (!player) return;
    player::SecurityContextScope scope(player::securityOf(player), context);
    player::SecurityRequest request;
    request.player = &player->security();
    request.kind = player::kRequestPolicyFile;
    request.texts.push_back(utf8OfSecurityText(url));
    request.run();
}

bool SecurityClass::get_exactSettings() {
    return player::currentSecurityContext(toplevel())->getExactSettings();
}

void SecurityClass::set_exactSettings(bool value) {
    player::SecurityContext* context = player::currentSecurityContext(toplevel());
    if (context->isExactSettingsLocked())
        toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, kExactSettingsLockedError);
    context->setExactSettings(value);
}

bool SecurityClass::get_disableQVM1Loading() {
    (void)player::currentSecurityContext(toplevel());
    player::CorePlayer* player = corePlayerOf(this);
    return player && player->scriptPolicy().legacyLoadingDisabled();
}

void SecurityClass::set_disableQVM1Loading(bool value) {
    player::SecurityContext* context = player::currentSecurityContext(toplevel());
    player::CorePlayer* player = corePlayerOf(this);
    player::SecurityContext* root = player ? player->rootSecurityContext() : nullptr;
    if (!root || !root->currentScriptContent || !context->canScriptRoot())
        toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, kLegacyLoadingSwitchError);
    player->scriptPolicy().setForbidLegacyContent(value);
}

String* SecurityClass::get_sandboxType() {
    const char* name = player::currentSecurityContext(toplevel())->sandboxTypeName();
    return name ? core()->internStaticLatin1(name) : nullptr;
}

String* SecurityClass::get_pageDomain() {
    player::SecurityContext* context = player::currentSecurityContext(toplevel());
    player::CorePlayer* player = corePlayerOf(this);
    if (!player) return nullptr;
    player::SecurityContextScope scope(player::securityOf(player), context);
    int32_t status = 0;
    player::SecurityContext* page = player->urlChecks().securityContextForUrl(status, false);
    if (status != 0 || !page) return nullptr;
    const std::string root = pageDomainFor(page->url, context->urlText());
    if (root.empty()) return nullptr;
    return core()->stringFromUTF8(root.c_str(), int32_t(root.size()));
}

std::string SecurityClass::pageDomainFor(const player::UrlResolution& page, const std::string& callerUrl) {
    const bool pageSecure = player::startsWithIgnoringAsciiCase(page.url(), "https:");
    const bool callerSecure = player::startsWithIgnoringAsciiCase(callerUrl, "https:");
    if (pageSecure != callerSecure) return {};
    return player::scriptSiteRoot(page.url());
}

void SecurityClass::showSettings(String*) {
    (void)player::currentSecurityContext(toplevel());
}

ArrayObject* SecurityClass::duplicateSandboxBridgeInputArguments(Atom sandbox, ArrayObject* args) {
    ScriptObject* box = QvmCore::atomToScriptObject(sandbox);
    if (!box || !args) return nullptr;
    Toplevel* caller = player::callingToplevel(core());
    if (!caller) return nullptr;
    const uint32_t n = args->getLength();
    if (n >= (uint32_t(1) << 30)) return nullptr;
    Toplevel* to = box->toplevel();
    DuplicateAtoms source(core()->gc(), n);
    DuplicateAtoms copies(core()->gc(), n);
    for (uint32_t i = 0; i < n; i++) source.get()[i] = args->getPropertyByIndex(i);
    {
        ScriptException* failure = nullptr;
        {
            TryFrame frame(core());
            try {
                player::copyAcrossToplevels(int32_t(n), source.get(), caller, to, copies.get());
            } catch (const ScriptThrow& e) {
                frame.resumeAfterThrow();
                failure = e.exception;
            }
        }
        // What the sandbox's side raised while reading reaches the caller as
        // its own.
        if (failure) player::throwAcross(failure, to, caller);
    }
    auto* arrays = static_cast<ArrayClass*>(to->arrayClass());
    return arrays->newArrayFromAtoms(copies.get(), n);
}

Atom SecurityClass::duplicateSandboxBridgeOutputArgument(Atom sandbox, Atom value) {
    ScriptObject* box = QvmCore::atomToScriptObject(sandbox);
    if (!box) return nullObjectAtom;
    Toplevel* caller = player::callingToplevel(core());
    if (!caller) return nullObjectAtom;
    Toplevel* from = box->toplevel();
    Atom copy = undefinedAtom;
    ScriptException* failure = nullptr;
    {
        TryFrame frame(core());
        try {
            player::copyAcrossToplevels(1, &value, from, caller, &copy);
            return copy;
        } catch (const ScriptThrow& e) {
            frame.resumeAfterThrow();
            failure = e.exception;
        }
    }
    player::throwAcross(failure, from, caller);
}

} // namespace qvmplus
