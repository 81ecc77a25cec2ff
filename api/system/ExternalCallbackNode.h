// A function content offered the page that hosts the player, under a
// name: a root of the player's collector (from the fixed-size allocator),
// in the player's registry (ExternalInterfaceGlobalData). Modern records
// call the wrapper closure of ExternalInterface.addCallback; legacy records
// call a legacy function object for the content that registered it.
//
// A record is held by the registry's list and by each invocation that runs
// it; it is destroyed when the last of them lets go, so a record replaced
// while the page is calling it lives until that call returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gc/GCRoot.h"
#include "player/legacy/ScriptAtom.h"

namespace qvmplus {
class ArrayObject;
class ScriptObject;
} // namespace qvmplus

namespace player {

class CorePlayer;
class ScriptPlayer;
class SecurityContext;

class ExternalCallbackNode : public HXgc::GCRoot {
public:
    ExternalCallbackNode(CorePlayer* player, std::string name, SecurityContext* context);
    ~ExternalCallbackNode() override;

    // The text result of a call from the page (none: no result). args: the
    // page's own decoded arguments, or null for an XML request. Script
    // errors pass to the caller.
    virtual std::optional<std::string> invoke(const std::string& request, qvmplus::ArrayObject* args) = 0;
    virtual bool isScriptCallback() const { return false; }

    void hold() { ++holds_; }
    // The last release destroys the record.
    void release();

    CorePlayer* const player;
    const std::string name;
    SecurityContext* context;
    ExternalCallbackNode* next = nullptr;

private:
    int32_t holds_ = 1;
};

// Made by _addCallback: the wrapper closure (one counted reference) and
// whether addCallback was given a null function.
class ScriptExternalCallback final : public ExternalCallbackNode {
public:
    ScriptExternalCallback(CorePlayer* player, std::string name, SecurityContext* context,
                           qvmplus::ScriptObject* closure, bool nullFunction);
    ~ScriptExternalCallback() override;
    // Calls the closure with the request and the arguments inside the span
    // ".ql.externalinterfacecallback"; XML results as their XML text.
    std::optional<std::string> invoke(const std::string& request, qvmplus::ArrayObject* args) override;
    bool isScriptCallback() const override { return true; }
    bool nullFunction() const { return nullFunction_; }
    qvmplus::ScriptObject* closure() const { return closure_; }

private:
    qvmplus::ScriptObject* closure_;
    bool nullFunction_;
};

// Made by the legacy handler: the legacy function object (one counted
// reference) and the content file that registered it.
class LegacyExternalCallback final : public ExternalCallbackNode {
public:
    LegacyExternalCallback(CorePlayer* player, std::string name, SecurityContext* context, ScriptAtom target,
                           ScriptPlayer* content);
    ~LegacyExternalCallback() override;
    // Calls the target with the request as a legacy string, then runs the
    // actions the call queued; the result's legacy text.
    std::optional<std::string> invoke(const std::string& request, qvmplus::ArrayObject* args) override;
    ScriptPlayer* content() const { return content_; }

private:
    ScriptAtom target_;
    ScriptPlayer* content_;
};

} // namespace player
