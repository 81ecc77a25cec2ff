#include "player/security/LegacySecurityObject.h"

#include "player/foundation/ContentVersions.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityPlayer.h"
#include "player/security/UrlResolution.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace player {

namespace {

std::optional<std::string> argumentText(const LegacyArgument& argument) {
    switch (argument.kind) {
    case LegacyArgument::Kind::Text:
        return argument.text;
    case LegacyArgument::Kind::Number: {
        char buffer[32];
        if (std::isfinite(argument.number) && argument.number == std::floor(argument.number) &&
            std::fabs(argument.number) < 1e15)
            std::snprintf(buffer, sizeof buffer, "%.0f", argument.number);
        else
            std::snprintf(buffer, sizeof buffer, "%.15g", argument.number);
        return std::string(buffer);
    }
    default:
        return std::nullopt;
    }
}

std::string withScheme(const std::string& text) {
    return hasUrlScheme(text) ? text : "http://" + text;
}

LegacyResult boolResult(bool value) {
    return {LegacyResult::Kind::Bool, value, {}};
}

std::string percentEncode(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

LegacyResult allowDomain(SecurityPlayer* player, bool insecureCall,
                         const std::vector<LegacyArgument>& arguments) {
    SecurityContext* context = player->currentLegacyContext();
    if (!context) return boolResult(false);
    bool insecure = insecureCall || (!context->isDomainPrivileged() &&
                                     context->version < contentversion::kExactDomainMatching);
    bool handled = false;
    if (context->currentDomain) {
        for (const LegacyArgument& argument : arguments) {
            std::optional<std::string> text = argumentText(argument);
            if (!text) continue;
            handled = true;
            if (*text == "*") {
                context->addWildcardAllowEntry(insecure);
                continue;
            }
            UrlResolution url(withScheme(*text));
            context->currentDomain->addAllowEntry(url, insecure);
            if (context->version < contentversion::kLocalSandboxes) {
                if (context->legacyDomain) context->legacyDomain->addAllowEntry(url, insecure);
            } else {
                context->addAllowEntry(url, insecure);
            }
        }
    }
    return boolResult(handled);
}

} // namespace

LegacyResult legacySecurityObjectHandler(SecurityPlayer* player, int operation,
                                         const std::vector<LegacyArgument>& arguments) {
    if (!player) return {};
    switch (operation) {
    case kLegacyAllowDomain:
    case kLegacyAllowInsecureDomain:
        return allowDomain(player, operation == kLegacyAllowInsecureDomain, arguments);
    case kLegacyLoadPolicyFile: {
        std::optional<std::string> text = arguments.empty() ? std::nullopt : argumentText(arguments[0]);
        if (!text || text->empty()) return boolResult(false);
        player->loadPolicyFile(withScheme(*text), player->currentLegacyContext());
        return boolResult(true);
    }
    case kLegacySettingsRequest: {
        SecurityContext* current = player->currentContext();
        if (!current || !current->isDomainPrivileged() || arguments.empty()) return {};
        double number = arguments[0].kind == LegacyArgument::Kind::Number ? arguments[0].number : 0;
        int which = std::isfinite(number) ? static_cast<int>(number) : 0;
        std::optional<std::string> text;
        if (arguments.size() > 1) {
            text = argumentText(arguments[1]);
            if (text && (*text == "null" || *text == "undefined")) text.reset();
        }
        player->enterModalWait();
        const char* answer = player->settingsRequest(which != 0 ? 1 : 0, text ? &*text : nullptr);
        player->leaveModalWait();
        if (!answer) return {LegacyResult::Kind::Undefined, false, {}};
        return {LegacyResult::Kind::String, false, answer};
    }
    case kLegacySettingsHostText: {
        SecurityContext* current = player->currentContext();
        if (!current || !current->isDomainPrivileged() || arguments.empty()) return {};
        std::optional<std::string> text = argumentText(arguments[0]);
        if (!text) return {};
        std::string prefix;
        std::string host = *text;
        for (const char* scheme : {"http:", "https:"}) {
            if (host.starts_with(scheme)) {
                prefix = scheme;
                host = host.substr(prefix.size());
                break;
            }
        }
        std::string ip = canonicalIpText(host);
        return {LegacyResult::Kind::String, false, prefix + (ip.empty() ? percentEncode(host) : ip)};
    }
    case kLegacySandboxType: {
        SecurityContext* current = player->currentContext();
        const char* name = current ? current->sandboxTypeName() : nullptr;
        if (!name) return {};
        return {LegacyResult::Kind::String, false, name};
    }
    default:
        return {};
    }
}

} // namespace player
