// What the security model needs of the player that owns it: the current
// contexts that scopes set, the report and dialog flags, and the player's
// services (debugger reports, modal waits, the local-security dialog, the
// URL checks, the policy-file manager). The player core implements the
// virtual operations; their defaults are those of a player without a
// debugger, dialogs or network.
#pragma once

#include <string>

namespace player {

class SecurityContext;
class SecurityContextTable;

// Loaded content as the security model sees it.
class SecuredContent {
public:
    virtual ~SecuredContent() = default;
    // The content asks for a domain of its own, shared with nobody.
    virtual bool wantsPrivateDomain() const { return false; }
};

// Report codes of refused accesses.
enum SecurityReportCode : int {
    kReportAccessRefused = 7,
    kReportNoTargetDomain = 8,
    kReportTargetPrivileged = 9
};

class SecurityPlayer {
public:
    virtual ~SecurityPlayer() = default;

    SecurityContext* currentContext() const { return currentContext_; }
    SecurityContext* currentLegacyContext() const { return currentLegacyContext_; }
    void setCurrentContext(SecurityContext* context) { currentContext_ = context; }
    void setCurrentLegacyContext(SecurityContext* context) { currentLegacyContext_ = context; }
    // Where the current context is kept, for checks that read it without
    // a call (it changes only through setCurrentContext).
    SecurityContext* const* currentContextSlot() const { return &currentContext_; }

    // Reports of security violations are made only while this is set.
    bool reportsViolations() const { return reportsViolations_; }
    void setReportsViolations(bool value) { reportsViolations_ = value; }
    // Security dialogs are raised only while this is set (on from the start).
    bool allowsSecurityDialogs() const { return allowsSecurityDialogs_; }
    void setAllowsSecurityDialogs(bool value) { allowsSecurityDialogs_ = value; }
    // Set while the player builds a legacy global object.
    bool buildingGlobalObject() const { return buildingGlobalObject_; }
    void setBuildingGlobalObject(bool value) { buildingGlobalObject_ = value; }
    // Set while the player loads its preload list: every local URL is trusted then.
    bool loadingPreloadList() const { return loadingPreloadList_; }
    void setLoadingPreloadList(bool value) { loadingPreloadList_ = value; }

    virtual bool isClosingOrStopped() const { return false; }
    virtual bool debuggerAttached() const { return false; }
    virtual SecurityContext* rootContext() const { return nullptr; }

    // The debugger interface's report of a refusal (code and two URLs).
    virtual void reportSecurityViolation(int /*code*/, const std::string& /*first*/,
                                         const std::string& /*second*/) {}
    // A refused asynchronous check with its two message texts.
    virtual void reportRefusedCheck(const std::string& /*first*/, const std::string& /*second*/) {}
    virtual void enterModalWait() {}
    virtual void leaveModalWait() {}
    // The local-security dialog is raised with these arguments; its answer
    // comes from the settings, as the platform shows no dialog.
    virtual void noteLocalSecurityDialog(const std::string& /*accessorPath*/, const std::string* /*target*/,
                                         bool /*targetIsFile*/) {}
    virtual void storePrivacySetting(const std::string& /*name*/, const std::string& /*value*/) {}
    virtual void openUrlInWindow(const std::string& /*url*/, const std::string& /*window*/) {}
    // The player's synchronous URL check: 1 allowed, 4 refused, 3 pending, 0 no answer.
    virtual int checkUrlSecurityNow(SecurityContext* /*context*/, const std::string& /*url*/) { return 0; }
    virtual void loadPolicyFile(const std::string& /*url*/, SecurityContext* /*context*/) {}
    // The legacy call frame that settings code runs in.
    virtual void pushSettingsCallFrame() {}
    virtual void popSettingsCallFrame() {}
    // The platform's settings requests of the settings sandbox; the answer
    // is undefined (nullptr) on this platform.
    virtual const char* settingsRequest(int /*which*/, const std::string* /*text*/) { return nullptr; }

    // The context table the player owns; set by the player.
    SecurityContextTable* securityTable() const { return table_; }
    void setSecurityTable(SecurityContextTable* table) { table_ = table; }

private:
    SecurityContext* currentContext_ = nullptr;
    SecurityContext* currentLegacyContext_ = nullptr;
    SecurityContextTable* table_ = nullptr;
    bool reportsViolations_ = false;
    bool allowsSecurityDialogs_ = true;
    bool buildingGlobalObject_ = false;
    bool loadingPreloadList_ = false;
};

} // namespace player
