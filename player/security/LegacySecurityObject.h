// The native handler of the legacy script machine's security class:
// allowDomain, allowInsecureDomain, loadPolicyFile, the two operations of the
// settings sandbox, and sandboxType. Arguments arrive already converted from
// legacy values; the handler raises no errors and answers false (or nothing)
// for a missing context or argument.
#pragma once

#include <string>
#include <vector>

namespace player {

class SecurityPlayer;

struct LegacyArgument {
    enum class Kind { Undefined, Null, Text, Number } kind = Kind::Undefined;
    std::string text;
    double number = 0;

    static LegacyArgument ofText(std::string value) { return {Kind::Text, std::move(value), 0}; }
    static LegacyArgument ofNumber(double value) { return {Kind::Number, {}, value}; }
};

struct LegacyResult {
    enum class Kind { NotStored, Undefined, Bool, String } kind = Kind::NotStored;
    bool boolean = false;
    std::string text;
};

enum LegacySecurityOperation : int {
    kLegacyAllowDomain = 0,
    kLegacyAllowInsecureDomain = 1,
    kLegacyLoadPolicyFile = 2,
    kLegacySettingsRequest = 3,
    kLegacySettingsHostText = 4,
    kLegacySandboxType = 5,
};

LegacyResult legacySecurityObjectHandler(SecurityPlayer* player, int operation,
                                         const std::vector<LegacyArgument>& arguments);

} // namespace player
