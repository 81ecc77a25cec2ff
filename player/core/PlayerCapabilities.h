// The player's description of itself (CoreCapabilities.cpp): the
// capabilities record written onto a legacy capabilities object, the query
// string sent to servers and the screen size both report, with what the
// platform adds to them.
#pragma once

#include <cstdint>
#include <string>

#include "player/core/PlayerPart.h"

namespace player {

class ScriptObject;

// What the platform player gives its player to describe the platform
// (PlayerCapabilities::setPlatform); the defaults add nothing.
class CapabilitiesHost {
public:
    virtual ~CapabilitiesHost() = default;
    // The defaults, shared by every player that was given none.
    static CapabilitiesHost& none() {
        // Never destroyed: a player torn down during the process's exit may
        // still ask it.
        static CapabilitiesHost& host = *new CapabilitiesHost;
        return host;
    }

    // What the platform adds after the record was written, for the root
    // content's version.
    virtual void addCapabilities(ScriptObject* capabilities, int32_t contentVersion) {
        (void)capabilities;
        (void)contentVersion;
    }
    // The platform part of the query string ("&M=...&LS=...").
    virtual void appendPlatformCapabilities(std::string& out, int32_t contentVersion) {
        (void)out;
        (void)contentVersion;
    }
    // The platform's part of the runtime-version query.
    virtual void appendRuntimeQuery(std::string& query) { (void)query; }
};

class PlayerCapabilities final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // The platform's additions (not owned); CapabilitiesHost::none() when
    // set to null.
    CapabilitiesHost& platform() const { return *platform_; }
    void setPlatform(CapabilitiesHost* host) { platform_ = host ? host : &CapabilitiesHost::none(); }
    // Writes the capabilities record onto a legacy capabilities object,
    // then lets the platform add its properties for the root content's
    // version.
    void queryLegacyCapabilities(ScriptObject* capabilities);
    // The capabilities query string sent to servers, rebuilt by refresh.
    const std::string& capabilitiesQuery() const { return query_; }
    void refreshCapabilitiesQuery();
    // The screen size the capabilities report, kept for the global objects
    // made later and written into the capabilities object of level 0's
    // domain (a platform's screen event).
    void updateScreenResolution(int32_t width, int32_t height);
    int32_t screenWidth() const { return screenWidth_; }
    int32_t screenHeight() const { return screenHeight_; }

private:
    CapabilitiesHost* platform_ = &CapabilitiesHost::none();
    std::string query_;
    int32_t screenWidth_ = 800;
    int32_t screenHeight_ = 600;
};

} // namespace player
