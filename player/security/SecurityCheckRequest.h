// An asynchronous URL or socket permission check: it carries the
// requesting context and the two URLs to the player's URL checks, which
// answer it (possibly later, through a domain's queue) with `complete`. A
// request completes once: completing destroys it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player {

class SecurityContext;
class SecurityPlayer;

class SecurityCheckRequest {
public:
    // Called with the request and the result (0 refused, 1 allowed).
    using Completion = void (*)(SecurityCheckRequest* request, int result);

    SecurityCheckRequest(SecurityPlayer* player, SecurityContext* context, Completion completion,
                         const std::string& firstUrl, const std::string& secondUrl,
                         const std::string& firstMessage, const std::string& secondMessage, int32_t argument,
                         bool firstFlag, bool secondFlag);
    virtual ~SecurityCheckRequest();
    SecurityCheckRequest(const SecurityCheckRequest&) = delete;
    SecurityCheckRequest& operator=(const SecurityCheckRequest&) = delete;

    // Calls the completion unless the player is closing or stopped (a
    // refusal is first handed with the messages to the debugger interface),
    // then destroys the request.
    static void complete(SecurityCheckRequest* request, int result);

    SecurityPlayer* player() const { return player_; }
    SecurityContext* context() const { return context_; }
    const std::string& firstUrl() const { return firstUrl_; }
    const std::string& secondUrl() const { return secondUrl_; }
    const std::string& firstMessage() const { return firstMessage_; }
    const std::string& secondMessage() const { return secondMessage_; }
    int32_t argument() const { return argument_; }
    bool firstFlag() const { return firstFlag_; }
    bool secondFlag() const { return secondFlag_; }
    // Free for the caller: the completion finds its own state here.
    void* userData = nullptr;
    // Asked for an answer within the call: nothing may complete it later.
    bool synchronous = false;
    // The header names a redirected request would send: the policy must
    // allow each of them (empty: no header check).
    std::vector<std::string> headerNames;
    // For socket targets: the connection will be a TLS one, and the target's
    // resolved address (the raw socket address bytes, empty for none) with
    // where it came from (0 none, 1 resolved for this request, 2 the host's
    // cached address, 3 the policy server's connection). The policy checks
    // read and update them; the requester connects to the address given.
    bool tls = false;
    std::string targetAddress;
    int32_t addressOrigin = 0;
    // No OK-level or granted messages for this check.
    bool quiet = false;

private:
    SecurityPlayer* player_;
    SecurityContext* context_;
    Completion completion_;
    std::string firstUrl_;
    std::string secondUrl_;
    std::string firstMessage_;
    std::string secondMessage_;
    int32_t argument_;
    bool firstFlag_;
    bool secondFlag_;
};

} // namespace player
