#include "player/security/SandboxPolicy.h"

#include "player/security/SecurityContext.h"

namespace player {

namespace {

bool isApplicationContent(const SecurityContext* context) {
    return context && context->sandboxType() == kSandboxApplication;
}

} // namespace

int LocalSandboxPolicy::loadedLoadCheck(const SecurityContext* loader, const SecurityContext* loaded) const {
    if (!loader || !loaded) return 0;
    uint32_t a = loader->sandboxType();
    uint32_t b = loaded->sandboxType();
    bool oneSided = [](uint32_t t) {
        return t == kSandboxLocalWithFile || t == kSandboxLocalWithNetwork;
    }(a) && (b == kSandboxLocalWithFile || b == kSandboxLocalWithNetwork);
    return oneSided && a != b ? kErrorCannotLoadOtherLocalType : 0;
}

std::optional<std::string> RuntimeSandboxPolicy::localConnectionName(const SecurityContext*) const {
    std::string id = host_ ? host_->applicationId() : std::string();
    std::string publisher = host_ ? host_->publisherId() : std::string();
    if (id.empty() && publisher.empty()) return std::string("runtime##runtime");
    std::string name = "runtime#" + id;
    if (!publisher.empty()) name += "." + publisher;
    return name;
}

int ApplicationSandboxPolicy::loadedLoadCheck(const SecurityContext* loader, const SecurityContext*) const {
    uint32_t type = loader ? loader->sandboxType() : kSandboxRemote;
    return type == kSandboxRuntime || type == kSandboxApplication ? 0 : kErrorCannotLoadOtherLocalType;
}

int ApplicationSandboxPolicy::accessorDomainVerdict(const SandboxDomain* accessor,
                                                    const SandboxDomain*) const {
    return accessor && accessor->sandboxType == kSandboxApplication ? kVerdictAllow : kVerdictNone;
}

int ApplicationSandboxPolicy::targetDomainVerdict(const SandboxDomain* accessor, const SandboxDomain*) const {
    if (accessor &&
        (accessor->sandboxType == kSandboxRuntime || accessor->sandboxType == kSandboxApplication))
        return kVerdictAllow;
    return kVerdictDeny;
}

int ApplicationSandboxPolicy::urlMatchVerdict(const SandboxDomain* domain, const std::string& url,
                                              bool) const {
    if (!domain || domain->sandboxType != kSandboxApplication) return kUrlNoOpinion;
    return startsWithIgnoringAsciiCase(url, "app:") ? kUrlMatch : kUrlNoMatch;
}

std::optional<std::string>
ApplicationSandboxPolicy::localConnectionName(const SecurityContext* context) const {
    if (!isApplicationContent(context) || !host_) return std::nullopt;
    return host_->applicationConnectionName();
}

std::string ApplicationSandboxPolicy::applicationFolderName() const {
    std::string name = host_ ? host_->applicationId() : std::string();
    std::string publisher = host_ ? host_->publisherId() : std::string();
    if (!publisher.empty()) name += "." + publisher;
    return name;
}

std::optional<std::string> ApplicationSandboxPolicy::sharedObjectRoot(const SecurityContext* context) {
    if (!isApplicationContent(context)) return std::nullopt;
    if (!storageRoot_) {
        std::string root = host_ ? host_->storageRoot() : std::string();
        if (!root.empty() && root.back() != '/') root += '/';
        storageRoot_ = root + applicationFolderName() + "/Local Store";
    }
    return storageRoot_;
}

std::optional<std::string>
ApplicationSandboxPolicy::sharedObjectFolder(const SecurityContext* context) const {
    if (!isApplicationContent(context)) return std::nullopt;
    return std::string("#SharedObjects");
}

std::optional<std::string> ApplicationSandboxPolicy::sharedObjectAppPath(const SecurityContext* context) {
    if (!isApplicationContent(context)) return std::nullopt;
    if (!appPath_) appPath_ = "#appid/" + (host_ ? host_->applicationId() : std::string());
    return appPath_;
}

bool ApplicationSandboxPolicy::answerSetting(const SecurityContext* context, const std::string& name,
                                             SettingAnswer& out) const {
    if (!isApplicationContent(context)) return false;
    if (host_ && host_->playerStopped()) return false;
    using Kind = SettingAnswer::Kind;
    if (name == "allow" || name == "always" || name == "defaultalways" || name == "p2pallow" ||
        name == "p2palways") {
        // Device and peer-to-peer permissions are never granted by the
        // sandbox alone; the setting decides, and without it they are refused.
        bool grant = settings_ && settings_->applicationPrivacy == ApplicationPrivacyAnswer::Grant;
        out = {Kind::Bool, grant ? 1 : 0};
    } else if (name == "klimit" || name == "defaultklimit") {
        out = {Kind::Int, -2};
    } else if (name == "windowlessDisable") {
        out = {Kind::Bool, 0};
    } else {
        out = {Kind::Null, 0};
    }
    return true;
}

} // namespace player
