#include "api/services/RuntimeServices.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "api/services/AppUrlResolver.h"
#include "api/services/ApplicationIdentity.h"
#include "api/services/NimbraRuntime.h"
#include "host/foundation/FileManager.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/PlayerQvmCore.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SecurityContext.h"
#include "vm/classes/RegExpObject.h"
#include "vm/core/CodeContextFrame.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace player {

using qvmplus::Atom;
using qvmplus::String;
using qvmplus::Toplevel;

namespace {

std::string utf8Of(String* s) {
    return s ? std::string(qvmplus::UTF8StringCopy(s).c_str()) : std::string();
}

bool isApplicationPermission(const std::string& name) {
    for (const char* allowed : RuntimeServices::kApplicationPermissions)
        if (name == allowed) return true;
    return false;
}

} // namespace

std::string runtimeSupportPathUnder(const std::string& applicationSupport) {
    std::string path = applicationSupport;
    for (const char* component : {"Corvane", "Nimbra"}) {
        if (path.empty() || path.back() != '/') path += '/';
        path += component;
    }
    // Links resolved as far as the path exists; the kernel stops a chain of
    // links long before 30 rounds.
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error || canonical.empty() ? path : canonical.string();
}

RuntimeServices::RuntimeServices(PlayerQvmCore* core, NimbraRuntime* runtime)
    : GCRoot(core->gc()), core_(core), runtime_(runtime) {}

RuntimeServices::~RuntimeServices() = default;

Toplevel* RuntimeServices::runtimeToplevel() const {
    return runtime_ ? runtime_->runtimeToplevel() : nullptr;
}

String* RuntimeServices::newString(const std::string& text) {
    return core_->stringFromUTF8(text.c_str(), int32_t(text.size()));
}

qvmplus::ScriptException* RuntimeServices::checkPermission(String* name, const SandboxDomain* domain) {
    const std::string permission = utf8Of(name);
    const std::string sandbox = domain && domain->sandboxTypeName() ? domain->sandboxTypeName() : "";
    if (sandbox == "runtime") return nullptr;
    if (sandbox == "application" && isApplicationPermission(permission)) return nullptr;
    if (ownerDomainTrusted_ && domain) {
        auto* application = dynamic_cast<qvmplus::EventDispatcherObject*>(core_->nativeApplication());
        SecurityContext* owner = application ? application->securityContextOf() : nullptr;
        if (owner && owner->domain() == domain) return nullptr;
    }
    Toplevel* toplevel = runtimeToplevel();
    if (!toplevel || !toplevel->builtinClasses()) {
        // Without the runtime's toplevel (before the start, during the
        // teardown) there is no error class to make, but still a refusal.
        String* message = name ? name : core_->emptyString();
        qvmplus::ScriptException* refusal =
            qvmplus::ScriptException::create(core_->gc(), message->atom(), nullptr);
        refusal->setError(int32_t(Toplevel::errorClassOfIndex(Toplevel::kClassSecurityError)), 0, message);
        return refusal;
    }
    // Made and thrown here so that it carries its stack trace; the caller
    // throws it again.
    qvmplus::TryFrame frame(core_);
    try {
        qvmplus::CodeContextFrame code(core_, runtime_->codeContext());
        qvmplus::ClassClosure* errorClass =
            toplevel->builtinClasses()->classAt(Toplevel::kClassSecurityError);
        Atom argv[2] = {qvmplus::nullObjectAtom, (name ? name : core_->emptyString())->atom()};
        core_->throwValue(errorClass->construct(1, argv));
    } catch (const qvmplus::ScriptThrow& e) {
        frame.resumeAfterThrow();
        return e.exception;
    }
    return nullptr;
}

qvmplus::ScriptException* RuntimeServices::isApiAvailable(String* apiName, qvmplus::ScriptObject* domain) {
    (void)domain;
    // The running code's sandbox domain; without script on the stack
    // nothing is granted but what every domain has.
    auto* context = dynamic_cast<PlayerCodeContext*>(core_->currentCodeContext());
    const SandboxDomain* running =
        context && context->securityContext ? context->securityContext->domain() : nullptr;
    return checkPermission(apiName, running);
}

String* RuntimeServices::applicationId() {
    String* id = core_->applicationId();
    if (!id || id->length() == 0) {
        Toplevel* toplevel = runtimeToplevel();
        if (toplevel) toplevel->raiseError1(kMissingAppIdError, core_->internStaticLatin1("missing appId"));
        return core_->emptyString();
    }
    return id;
}

String* RuntimeServices::applicationVersion() {
    String* version = runtime_ ? runtime_->applicationVersion() : nullptr;
    return version ? version : core_->emptyString();
}

String* RuntimeServices::resourceDirectoryPath() {
    Toplevel* toplevel = runtimeToplevel();
    String* folder = runtime_ ? runtime_->applicationDirectory() : nullptr;
    if (!folder) {
        if (toplevel)
            toplevel->raiseOfClassIndex(Toplevel::kClassTypeError, qvmplus::kParameterMustBeNonNullError,
                                        core_->internStaticLatin1("fileReference"));
        return nullptr;
    }
    if (folder->length() == 0) {
        if (toplevel) toplevel->raiseIllegalOperationError(qvmplus::kCallSequenceError);
        return nullptr;
    }
    return folder;
}

String* RuntimeServices::programStoreName() {
    const auto name = player::programStoreName(utf8Of(core_->applicationId()), utf8Of(core_->publisherId()));
    return name ? newString(*name) : nullptr;
}

String* RuntimeServices::runtimeSupportDirectory() {
    const auto folders = hostfoundation::FileManager::searchPathForDirectories(
        hostfoundation::FileManager::Directory::ApplicationSupport, true);
    return newString(runtimeSupportPathUnder(folders.empty() ? std::string() : folders.front()));
}

bool RuntimeServices::matchesAppUrlPattern(String* url) {
    if (!url) return false;
    // Made for each test: a pattern kept here would be no root of the
    // collector's, and go with the next collection.
    Toplevel* toplevel = runtimeToplevel();
    if (!toplevel || !toplevel->builtinClasses()) return false;
    qvmplus::ClassClosure* regExpClass = toplevel->builtinClasses()->classAt(Toplevel::kClassRegExp);
    Atom argv[3] = {qvmplus::nullObjectAtom, core_->internStaticLatin1("^(app|app-storage):/")->atom(),
                    core_->internStaticLatin1("i")->atom()};
    qvmplus::RegExpObject* pattern = qvmplus::RegExpObject::fromAtom(regExpClass->construct(2, argv));
    if (!pattern) return false;
    patternCompiled_ = true;
    return pattern->search(url) >= 0;
}

String* RuntimeServices::appUrlToFileUrl(String* url) {
    if (!url || !runtime_) return nullptr;
    qvmplus::TryFrame frame(core_);
    try {
        qvmplus::CodeContextFrame code(core_, runtime_->codeContext());
        if (!matchesAppUrlPattern(url)) return nullptr;
        (void)resourceDirectoryPath();
        const AppUrlResolver resolver(runtime_->applicationDirectoryPath(), runtime_->storageDirectory());
        const auto fileUrl = resolver.toFileUrl(utf8Of(url));
        return fileUrl ? newString(*fileUrl) : nullptr;
    } catch (const qvmplus::ScriptThrow&) {
        frame.resumeAfterThrow();
        return nullptr;
    }
}

String* RuntimeServices::resolveAppRelativeUrl(String* url, String* base) {
    if (!url || !base || !runtime_) return nullptr;
    qvmplus::TryFrame frame(core_);
    try {
        qvmplus::CodeContextFrame code(core_, runtime_->codeContext());
        if (!matchesAppUrlPattern(base)) return nullptr;
        const std::string relative = utf8Of(url);
        if (relative.find(':') != std::string::npos) return nullptr;
        const std::string baseText = utf8Of(base);
        const std::string prefix = relative.starts_with("/") ? baseText.substr(0, baseText.find(':') + 1)
                                                             : baseText.substr(0, baseText.rfind('/') + 1);
        const size_t queryAt = relative.find('?');
        const std::string query = queryAt == std::string::npos ? std::string() : relative.substr(queryAt);
        const auto normalized = AppUrlResolver::normalize(prefix + relative);
        return normalized ? newString(*normalized + query) : nullptr;
    } catch (const qvmplus::ScriptThrow&) {
        frame.resumeAfterThrow();
        return nullptr;
    }
}

Atom RuntimeServices::callServiceFunction(const char* name, int32_t kind) {
    qvmplus::ClassClosure* service = runtime_ ? runtime_->serviceClass() : nullptr;
    Toplevel* toplevel = runtimeToplevel();
    if (!service || !toplevel) return qvmplus::undefinedAtom;
    qvmplus::TryFrame frame(core_);
    try {
        qvmplus::CodeContextFrame code(core_, runtime_->codeContext());
        // "ns::name" or "ns.name": the local name after the last separator,
        // in the public namespace of the part before it.
        std::string text = name;
        std::string uri;
        const size_t colons = text.rfind("::");
        const size_t dot = text.rfind('.');
        if (colons != std::string::npos && (dot == std::string::npos || colons > dot)) {
            uri = text.substr(0, colons);
            text = text.substr(colons + 2);
        } else if (dot != std::string::npos) {
            uri = text.substr(0, dot);
            text = text.substr(dot + 1);
        }
        Atom value;
        if (uri.empty()) {
            value = toplevel->getPublicProperty(service->atom(), core_->internStaticLatin1(text.c_str()));
        } else {
            qvmplus::Namespace* ns = core_->newNamespace(core_->internStringObject(newString(uri)), 0);
            qvmplus::Multiname m(core_->internStringObject(newString(text)), ns);
            value = toplevel->getPropertyByMultiname(service->atom(), m, service->vtable());
        }
        if (!toplevel->functionClass() ||
            toplevel->isInstanceOf(value, toplevel->functionClass()->atom()) != qvmplus::trueAtom)
            return qvmplus::undefinedAtom;
        Atom argv[2] = {service->atom(), core_->intToAtom(kind)};
        return qvmplus::QvmCore::atomToScriptObject(value)->call(kind < 0 ? 0 : 1, argv);
    } catch (const qvmplus::ScriptThrow&) {
        frame.resumeAfterThrow();
        return qvmplus::undefinedAtom;
    }
}

String* RuntimeServices::serviceString(const char* name, int32_t kind) {
    const Atom result = callServiceFunction(name, kind);
    return qvmplus::atomIsString(result) && !qvmplus::atomIsNull(result) ? core_->atomToString(result)
                                                                         : core_->emptyString();
}

bool RuntimeServices::isPublisherIdDeprecated() {
    return callServiceFunction("isPublisherIDDeprecated", -1) == qvmplus::trueAtom;
}

String* RuntimeServices::publisherId() {
    String* id = core_->publisherId();
    return id ? id : core_->emptyString();
}

String* RuntimeServices::verifiedPublisherId(int32_t kind) {
    return serviceString("getVerifiedPublisherIdentifier", kind < 0 ? 0 : kind);
}

String* RuntimeServices::verifiedAndDeprecatedPublisherId(int32_t kind) {
    return serviceString("getVerifiedAndDeprecatedPublisherIdentifier", kind < 0 ? 0 : kind);
}

String* RuntimeServices::applicationHash() {
    // The runtime's digest of the root content; else the service class's.
    if (runtime_ && !runtime_->applicationHash().empty()) return newString(runtime_->applicationHash());
    return serviceString("getApplicationHash", -1);
}

} // namespace player
