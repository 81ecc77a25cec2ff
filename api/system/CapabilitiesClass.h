// The native half of vantel.system:Capabilities: static getters over the
// player's one description of itself, the legacy object at "System" ->
// "capabilities" of the legacy global object, which the player and the
// platform fill. Each read runs in a security-context scope of the caller;
// a missing or mistyped property gives false, null or 0 by the getter's
// family. hasPrinting and touchscreenType ask the capabilities service the
// toplevel's host made for the class object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/legacy/ScriptAtom.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class CapabilitiesService;
class CorePlayer;
} // namespace player

namespace qvmplus {

class ArrayObject;
class String;

class CapabilitiesClass : public ClassClosure {
public:
    explicit CapabilitiesClass(VTable* cvtable);
    ~CapabilitiesClass() override;

#define CAPABILITY_BOOLEAN(name) bool get_##name();
#define CAPABILITY_STRING(name) String* get_##name();
#define CAPABILITY_NUMBER(name) double get_##name();
#include "api/system/CapabilitiesProperties.def"
#undef CAPABILITY_BOOLEAN
#undef CAPABILITY_STRING
#undef CAPABILITY_NUMBER

    // "_internal" read as a Number, then converted to uint.
    uint32_t get__internal();
    // The string elements of the legacy array "languages" in order (others
    // skipped, leaving no hole); null when it is not an array.
    ArrayObject* get_languages();
    bool get_hasPrinting();
    // "finger", "stylus" or "none".
    String* get_touchscreenType();
    // Always false.
    bool hasMultiChannelAudio(String* type);

    player::CapabilitiesService* service() const {
        return service_.get();
    }

    // The legacy value of a capabilities property as the caller sees it
    // (undefined when a step of the path is missing). SecurityError 2000
    // without running content.
    player::ScriptAtom legacyProperty(const char* name);

    // The user agent of URL requests that name none: the fixed text with
    // the first of Capabilities.languages (read through the ordinary
    // property lookup) in place of %s.
    static std::string defaultUserAgent(Toplevel* toplevel);
    static constexpr const char* kUserAgentFormat =
        "Mozilla/5.0 (iOS; U; %s) AppleWebKit/533.19.4 (KHTML, like Gecko) CorvaneNimbra/3.9";

private:
    player::CorePlayer* player() const;

    std::unique_ptr<player::CapabilitiesService> service_;
};

} // namespace qvmplus
