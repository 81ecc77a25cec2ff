// The player's registry of the functions content offered the page that
// hosts it (one per player, made on first use, cleared when the player is
// torn down), with the hand-over of the page's support script and the two
// ways text reaches the page: evaluation and invoke requests, each behind
// a host access check.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "player/core/HostContainer.h"

namespace qvmplus {
class Toplevel;
} // namespace qvmplus

namespace player {

class CorePlayer;
class ExternalCallbackNode;
class ScriptPlayer;
class SecurityContext;

class ExternalInterfaceGlobalData final : public ExternalCallbacks {
public:
    // The player's registry, made on first use.
    static ExternalInterfaceGlobalData* of(CorePlayer* player);
    // Null when none was made.
    static ExternalInterfaceGlobalData* existing(CorePlayer* player);

    explicit ExternalInterfaceGlobalData(CorePlayer* player) : player_(player) {}
    ~ExternalInterfaceGlobalData() override { clear(); }

    enum class Registration { kAdded, kReplaced, kRefused };
    // A record of the same name is replaced in its place when the new
    // record's context may access its context; otherwise the new record is
    // destroyed and the answer is kRefused with the holder's context.
    Registration add(ExternalCallbackNode* node, SecurityContext** holder = nullptr);
    ExternalCallbackNode* find(const std::string& name) const;
    size_t size() const;
    // The live records' names in list order (newest first).
    std::vector<std::string> names() const;

    // The page's call of a name; a script error is reported as uncaught.
    std::optional<std::string> invoke(const std::string& name, const std::string& request) override;
    // The legacy records the file registered go.
    void contentUnloaded(ScriptPlayer* file) override;
    void shutdown() override { clear(); }
    void clear();

    // The support script goes to the page once (also when the check
    // refused it).
    bool installed() const { return installed_; }
    void setInstalled() { installed_ = true; }

private:
    CorePlayer* player_;
    ExternalCallbackNode* callbacks_ = nullptr; // newest first
    bool installed_ = false;
};

// ---- What reaches the page

// The raising check: SecurityError 2060 naming the caller's URL and the
// page's (or "<unknown>") unless the context may script the page.
void checkHostAccess(qvmplus::Toplevel* toplevel, CorePlayer* player, SecurityContext* caller);
// Evaluates text in the page (none for empty text, a refused check, no page
// or no result), with the player's calling-the-host flag set meanwhile.
// raising: the raising check (toplevel given), else the silent one.
std::optional<std::string> evaluateInHost(CorePlayer* player, SecurityContext* caller,
                                          const std::string& text, qvmplus::Toplevel* raising);
// Sends an invoke request to the page behind the silent check.
std::optional<std::string> callOutToHost(CorePlayer* player, SecurityContext* caller,
                                         const std::string& request);
// Hands the support script over once per player (the check as above).
void installSupportScript(CorePlayer* player, SecurityContext* caller, qvmplus::Toplevel* raising);

// ---- The legacy handler's texts

// The five XML entities for & " ' < >.
std::string escapeExternalXml(const std::string& text);
// The five entities back; any other & stays.
std::string unescapeExternalXml(const std::string& text);
// The body of a page-script string literal (no quotes around it): the
// backslash, both quotes, CR, LF, U+2028, U+2029 and other controls escaped.
std::string quoteExternalScript(const std::string& text);

} // namespace player

namespace player {
// Fills the legacy native row of class id 14 (before any player exists).
bool legacyExternalInterfaceRegistered();
} // namespace player
