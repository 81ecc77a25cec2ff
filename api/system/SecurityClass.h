// The native half of vantel.system:Security, a class of static members only:
// the domains the calling content lets script it, its extra policy files,
// the exact-settings flag, the switch that refuses legacy script content,
// the caller's sandbox type and the hosting page's domain, and the two
// copies of the sandbox bridge's proxy functions. Every native acts for the
// innermost running content code (error 2000 without one); those that ask
// the player to act make its context the player's current one for the
// length of the call.
#pragma once

#include <cstdint>
#include <string>

#include "vm/runtime/ClassClosure.h"

namespace player {
class UrlResolution;
}

namespace qvmplus {

class ArrayObject;
class String;

class SecurityClass : public ClassClosure {
public:
    // Constructing raises ArgumentError 2012.
    explicit SecurityClass(VTable* cvtable);

    // SecurityError 3207 for application content (before any argument is
    // looked at); ArgumentError 2001 without an argument. Every argument's
    // String form is a domain: "*" everybody, else a host or a URL.
    void allowDomain(Atom* argv, uint32_t argc, ScriptObject* rest);
    void allowInsecureDomain(Atom* argv, uint32_t argc, ScriptObject* rest);
    // TypeError 2007 for null; the empty text registers nothing.
    void loadPolicyFile(String* url);

    bool get_exactSettings();
    // SecurityError 2054 once the flag has been used.
    void set_exactSettings(bool value);
    // The administrator's DisableQVM1Loading when it is set, else what
    // script code set.
    bool get_disableQVM1Loading();
    // SecurityError 2110 unless the caller may access the root content and
    // the root content is QL3 content.
    void set_disableQVM1Loading(bool value);

    String* get_sandboxType();
    // The site root of the hosting page; null without one, or when exactly
    // one of the page and the caller was loaded over https.
    String* get_pageDomain();
    // There is no settings panel to show; only the caller is checked.
    void showSettings(String* panel);

    // The arguments of a proxy call, copied from the calling content's
    // toplevel into the sandbox's; null for a sandbox that is no object, a
    // null array, or when no content code runs.
    ArrayObject* duplicateSandboxBridgeInputArguments(Atom sandbox, ArrayObject* args);
    // A value of the sandbox's toplevel copied into the calling content's;
    // null for a sandbox that is no object or when no content code runs.
    Atom duplicateSandboxBridgeOutputArgument(Atom sandbox, Atom value);

    // The page domain a caller of that URL is told for a hosting page of
    // that URL: its site root (scheme, "://", authority, "/"); empty when
    // exactly one of the two is an https URL or the page's URL is no network
    // URL with a host.
    static std::string pageDomainFor(const player::UrlResolution& page, const std::string& callerUrl);

    static constexpr int32_t kApplicationSandboxError = 3207;
    static constexpr int32_t kExactSettingsLockedError = 2054;
    static constexpr int32_t kLegacyLoadingSwitchError = 2110;

private:
    void allowDomains(Atom* argv, uint32_t argc, int kind);
};

} // namespace qvmplus
