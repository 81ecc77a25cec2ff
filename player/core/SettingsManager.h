// The player's privacy and user settings: named legacy values per settings
// domain ("*" holds the global settings and their defaults, other domains
// the values of content of that domain), kept in legacy objects under a
// root the collector sees. Nothing reaches the disk: the settings live as
// long as the player, and a content reset empties them. The sandbox policy
// of application content answers its own questions. The queries that a
// settings user interface would answer give constant answers here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/legacy/ScriptAtom.h"

namespace player {

class CorePlayer;
class ScriptObject;
class SecurityContext;

class SettingsManager {
public:
    explicit SettingsManager(CorePlayer* player);
    ~SettingsManager();
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    // The root object, made empty when there is none.
    void ensureRoot();
    // Writes every missing default into "*" (the debugger's three only while
    // the configuration enables the debugger).
    void ensureDefaults();
    // The setting of the context's domain ("*" without a context), or
    // undefined. A domain does not fall back to "*".
    ScriptAtom getSetting(const SecurityContext* context, const char* name);
    // Writes the setting when force is set or the domain lacks it.
    void setSetting(const SecurityContext* context, const char* name, ScriptAtom value, bool force);
    // The settings-domain text of a context: the host of its effective URL
    // (the URL itself when it has none).
    static std::string domainNameOf(const SecurityContext* context);

    // Typed forms over "*": getters write the defaults first, setters force.
    std::string getStringSetting(const char* name);
    int32_t getIntSetting(const char* name);
    bool getBoolSetting(const char* name);
    void setValueSetting(const char* name, ScriptAtom value);
    void setNumberSetting(const char* name, double value);
    void setIntSetting(const char* name, int32_t value);
    void setBoolSetting(const char* name, bool value);
    // Drops every stored setting; the next access starts from the defaults.
    void clearStore();
    bool hasStore() const;

    // Constant answers on this platform.
    bool isCaptureMutedFor(const SecurityContext*, int32_t, int32_t) const { return false; }
    int32_t ownDisplayChildCount() const { return 0; }
    bool isPanelShowing() const { return false; }
    // The shared-object bytes a domain may keep: the administrator's
    // LocalStorageLimit level (1 none, 2 10 KB, 3 100 KB, 4 1 MB, 5 10 MB),
    // else -2, no limit.
    int32_t storageLimitFor(const SecurityContext* context, const void* domain) const;
    int32_t userTrustFor(const char*) const { return 0; }
    int32_t localLegacyAction() const { return 0; }
    bool peerUploadDenied(const char*) const { return false; }
    void playerShuttingDown() {}

private:
    struct Root;
    // The steps every read and write shares: the settings scope, the
    // frames-enabled byte and the legacy stack, restored after.
    template <class Body>
    void inSettingsScope(Body&& body);
    ScriptObject* domainObject(const SecurityContext* context, bool create);

    CorePlayer* player_;
    std::unique_ptr<Root> root_;
};

} // namespace player
