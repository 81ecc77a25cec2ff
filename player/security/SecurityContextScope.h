// Scopes around native calls: a context made the player's current one for
// the length of a call (restored afterwards), no current context, the
// player's report and dialog flags, and the settings sandbox's scope.
// Scopes nest; each restores exactly what it saved.
#pragma once

namespace player {

class SecurityContext;
class SecurityPlayer;

class SecurityContextScope {
public:
    SecurityContextScope() = default;
    SecurityContextScope(SecurityPlayer* player, SecurityContext* context) { enter(player, context); }
    ~SecurityContextScope();
    SecurityContextScope(const SecurityContextScope&) = delete;
    SecurityContextScope& operator=(const SecurityContextScope&) = delete;

    // Makes the context current unless it already is, or it is an open
    // resource while there is a current context.
    void enter(SecurityPlayer* player, SecurityContext* context);
    bool active() const { return active_; }

private:
    SecurityPlayer* player_ = nullptr;
    SecurityContext* savedContext_ = nullptr;
    SecurityContext* savedLegacyContext_ = nullptr;
    bool active_ = false;
};

class NoSecurityContextScope {
public:
    explicit NoSecurityContextScope(SecurityPlayer* player);
    ~NoSecurityContextScope();
    NoSecurityContextScope(const NoSecurityContextScope&) = delete;
    NoSecurityContextScope& operator=(const NoSecurityContextScope&) = delete;

private:
    SecurityPlayer* player_;
    SecurityContext* saved_;
};

// Saves and sets the player's byte that allows reports of security violations.
class ReportingFlagScope {
public:
    ReportingFlagScope(SecurityPlayer* player, bool value);
    ~ReportingFlagScope();
    ReportingFlagScope(const ReportingFlagScope&) = delete;
    ReportingFlagScope& operator=(const ReportingFlagScope&) = delete;

private:
    bool saved_;
    SecurityPlayer* player_;
};

// Saves and sets the player's byte that allows security dialogs.
class DialogFlagScope {
public:
    DialogFlagScope(SecurityPlayer* player, bool value);
    ~DialogFlagScope();
    DialogFlagScope(const DialogFlagScope&) = delete;
    DialogFlagScope& operator=(const DialogFlagScope&) = delete;

private:
    bool saved_;
    SecurityPlayer* player_;
};

// The privileged settings context made current, inside a legacy call frame
// of its own; the privacy settings are read and written in one.
class SettingsScope {
public:
    explicit SettingsScope(SecurityPlayer* player);
    ~SettingsScope();
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

private:
    SecurityPlayer* player_;
    SecurityContextScope scope_;
};

} // namespace player
