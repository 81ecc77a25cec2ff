// The behaviour that differs by sandbox type, kept out of the general
// checks: each sandbox domain of a local, runtime or application type owns a
// policy that the checks ask first. An answer of "no opinion" leaves the
// decision to the general rules.
#pragma once

#include <optional>
#include <string>

#include "player/security/SecuritySettings.h"

namespace player {

class SandboxDomain;
class SecurityContext;
class SecurityPlayer;
class UrlResolution;

// The application's identity and state as the VM core holds them.
class ApplicationHost {
public:
    virtual ~ApplicationHost() = default;
    virtual std::string applicationId() const { return {}; }
    virtual std::string publisherId() const { return {}; }
    // The local-connection name kept by the native application object.
    virtual std::optional<std::string> applicationConnectionName() const { return std::nullopt; }
    // The storage root of the file service.
    virtual std::string storageRoot() const { return {}; }
    // The player is closing or stopped by a content error.
    virtual bool playerStopped() const { return false; }
};

// A privacy-setting answer as a legacy value: null, a truth value or an integer.
struct SettingAnswer {
    enum class Kind { Null, Bool, Int } kind = Kind::Null;
    int value = 0;
    bool operator==(const SettingAnswer&) const = default;
};

inline constexpr int kErrorCannotLoadOtherLocalType = 2140;

// Verdicts of the domain questions: 0 no opinion, 1 allow, 2 and above deny.
inline constexpr int kVerdictNone = 0;
inline constexpr int kVerdictAllow = 1;
inline constexpr int kVerdictDeny = 5;
// URL match answers.
inline constexpr int kUrlNoMatch = 0;
inline constexpr int kUrlMatch = 1;
inline constexpr int kUrlNoOpinion = 2;

class SandboxPolicy {
public:
    virtual ~SandboxPolicy() = default;

    virtual int urlRequestVerdict(const UrlResolution& url, const SecurityContext* context,
                                  SecurityPlayer* player, int requestKind) const = 0;
    virtual bool skipsPolicyFileCheck() const = 0;
    virtual int loaderLoadCheck(const SecurityContext* loader, const SecurityContext* loaded) const = 0;
    virtual int loadedLoadCheck(const SecurityContext* loader, const SecurityContext* loaded) const = 0;
    virtual bool alwaysSendsReferrer() const = 0;
    virtual int accessorDomainVerdict(const SandboxDomain* accessor, const SandboxDomain* target) const = 0;
    virtual int targetDomainVerdict(const SandboxDomain* accessor, const SandboxDomain* target) const = 0;
    virtual int pixelReadVerdict(const SecurityContext* context) const = 0;
    virtual int urlMatchVerdict(const SandboxDomain* domain, const std::string& url, bool strict) const = 0;
    virtual std::optional<std::string> localConnectionName(const SecurityContext* context) const = 0;
    virtual std::optional<std::string> sharedObjectRoot(const SecurityContext* context) = 0;
    virtual std::optional<std::string> sharedObjectFolder(const SecurityContext* context) const = 0;
    virtual std::optional<std::string> sharedObjectAppPath(const SecurityContext* context) = 0;
    virtual bool answerSetting(const SecurityContext* context, const std::string& name,
                               SettingAnswer& out) const = 0;
    virtual bool storeSetting(const SecurityContext* context, const std::string& name,
                              const SettingAnswer& value, bool force) const = 0;
};

// The three local sandbox types: no opinion, except that the two local types
// with one-sided rights cannot load each other.
class LocalSandboxPolicy final : public SandboxPolicy {
public:
    int urlRequestVerdict(const UrlResolution&, const SecurityContext*, SecurityPlayer*, int) const override {
        return 0;
    }
    bool skipsPolicyFileCheck() const override { return false; }
    int loaderLoadCheck(const SecurityContext*, const SecurityContext*) const override { return 0; }
    int loadedLoadCheck(const SecurityContext* loader, const SecurityContext* loaded) const override;
    bool alwaysSendsReferrer() const override { return false; }
    int accessorDomainVerdict(const SandboxDomain*, const SandboxDomain*) const override {
        return kVerdictNone;
    }
    int targetDomainVerdict(const SandboxDomain*, const SandboxDomain*) const override {
        return kVerdictNone;
    }
    int pixelReadVerdict(const SecurityContext*) const override { return 0; }
    int urlMatchVerdict(const SandboxDomain*, const std::string&, bool) const override {
        return kUrlNoOpinion;
    }
    std::optional<std::string> localConnectionName(const SecurityContext*) const override {
        return std::nullopt;
    }
    std::optional<std::string> sharedObjectRoot(const SecurityContext*) override { return std::nullopt; }
    std::optional<std::string> sharedObjectFolder(const SecurityContext*) const override {
        return std::nullopt;
    }
    std::optional<std::string> sharedObjectAppPath(const SecurityContext*) override { return std::nullopt; }
    bool answerSetting(const SecurityContext*, const std::string&, SettingAnswer&) const override {
        return false;
    }
    bool storeSetting(const SecurityContext*, const std::string&, const SettingAnswer&, bool) const override {
        return false;
    }
};

// The runtime's own code: allowed everywhere it asks, reachable by nobody
// that the general rules would not let through.
class RuntimeSandboxPolicy final : public SandboxPolicy {
public:
    explicit RuntimeSandboxPolicy(const ApplicationHost* host) : host_(host) {}
    int urlRequestVerdict(const UrlResolution&, const SecurityContext*, SecurityPlayer*, int) const override {
        return 1;
    }
    bool skipsPolicyFileCheck() const override { return true; }
    int loaderLoadCheck(const SecurityContext*, const SecurityContext*) const override { return 0; }
    int loadedLoadCheck(const SecurityContext*, const SecurityContext*) const override { return 0; }
    bool alwaysSendsReferrer() const override { return true; }
    int accessorDomainVerdict(const SandboxDomain*, const SandboxDomain*) const override {
        return kVerdictAllow;
    }
    int targetDomainVerdict(const SandboxDomain*, const SandboxDomain*) const override {
        return kVerdictDeny;
    }
    int pixelReadVerdict(const SecurityContext*) const override { return 1; }
    int urlMatchVerdict(const SandboxDomain*, const std::string&, bool) const override {
        return kUrlNoOpinion;
    }
    std::optional<std::string> localConnectionName(const SecurityContext*) const override;
    std::optional<std::string> sharedObjectRoot(const SecurityContext*) override { return std::nullopt; }
    std::optional<std::string> sharedObjectFolder(const SecurityContext*) const override {
        return std::nullopt;
    }
    std::optional<std::string> sharedObjectAppPath(const SecurityContext*) override { return std::nullopt; }
    bool answerSetting(const SecurityContext*, const std::string&, SettingAnswer&) const override {
        return false;
    }
    bool storeSetting(const SecurityContext*, const std::string&, const SettingAnswer&, bool) const override {
        return false;
    }

private:
    const ApplicationHost* host_;
};

// The application's own content (its package).
class ApplicationSandboxPolicy final : public SandboxPolicy {
public:
    ApplicationSandboxPolicy(const ApplicationHost* host, const SecuritySettings* settings)
        : host_(host), settings_(settings) {}
    int urlRequestVerdict(const UrlResolution&, const SecurityContext*, SecurityPlayer*, int) const override {
        return 1;
    }
    bool skipsPolicyFileCheck() const override { return true; }
    int loaderLoadCheck(const SecurityContext*, const SecurityContext*) const override { return 0; }
    int loadedLoadCheck(const SecurityContext* loader, const SecurityContext* loaded) const override;
    bool alwaysSendsReferrer() const override { return true; }
    int accessorDomainVerdict(const SandboxDomain* accessor, const SandboxDomain* target) const override;
    int targetDomainVerdict(const SandboxDomain* accessor, const SandboxDomain* target) const override;
    int pixelReadVerdict(const SecurityContext*) const override { return 1; }
    int urlMatchVerdict(const SandboxDomain* domain, const std::string& url, bool strict) const override;
    std::optional<std::string> localConnectionName(const SecurityContext* context) const override;
    std::optional<std::string> sharedObjectRoot(const SecurityContext* context) override;
    std::optional<std::string> sharedObjectFolder(const SecurityContext* context) const override;
    std::optional<std::string> sharedObjectAppPath(const SecurityContext* context) override;
    bool answerSetting(const SecurityContext* context, const std::string& name,
                       SettingAnswer& out) const override;
    bool storeSetting(const SecurityContext*, const std::string&, const SettingAnswer&, bool) const override {
        return true; // the write is swallowed
    }

private:
    std::string applicationFolderName() const;

    const ApplicationHost* host_;
    const SecuritySettings* settings_;
    std::optional<std::string> storageRoot_;
    std::optional<std::string> appPath_;
};

} // namespace player
