// The player's policy file manager: the cache of cross-domain policy
// documents of every host content talks to, and the decision of each check
// that needs one. A check finds the documents that cover its target, asks
// the loaded ones, and waits on those still loading; a host with no
// document known gets its master location fetched (over the player's URL
// loads, or over a socket from port 843) and the check waits on it.
// Content names further locations with Security.loadPolicyFile.
//
// Installed as the player's PolicyFileProvider and ticked through its
// policyFiles service slot; everything runs on the main thread, socket
// callbacks inside the player-entry protocol.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/core/PlayerService.h"
#include "player/core/PolicyFileProvider.h"
#include "player/foundation/PlayerSocket.h"
#include "player/foundation/SocketAddress.h"
#include "player/net/policy/PolicyFile.h"

namespace player {

class CorePlayer;
class SandboxDomain;
class SecurityCheckRequest;
class SecurityContext;

// One check under the manager's decision, with what the decision reads and
// keeps between its rounds.
class PolicyCheck {
public:
    SecurityCheckRequest* request = nullptr;
    std::string target;
    bool firstCheck = true;
    bool checkData = true;
    bool checkHeaders = false;
    std::vector<std::string> headerNames;
    bool quiet = false;
    bool tls = false;
    int32_t port = 0;
    SocketAddress address;
    int32_t addressOrigin = 0;
    // A synchronous question: answered into probeResult (1 granted, 0
    // refused, 3 a document has to be loaded first), never completed.
    bool probe = false;
    int32_t probeResult = 0;
};

// A socket policy location content named.
struct SocketPolicyRequest {
    std::string location;
    std::string host;
    int32_t port = 0;
};

class PolicyFileManager : public PlayerService,
                          public PolicyFileProvider,
                          public PolicyFileOwner,
                          public PlayerSocketHost {
public:
    static constexpr uint32_t kSocketTimeoutMs = 3000;
    static constexpr uint32_t kFailedLifetimeMs = 10000;
    static constexpr int32_t kMostSocketLoads = 2;

    explicit PolicyFileManager(CorePlayer* player);
    ~PolicyFileManager() override;
    // Makes the player's manager: its policy provider and the service in
    // its policyFiles slot.
    static PolicyFileManager* install(CorePlayer* player);

    // ---- PolicyFileProvider
    void checkPolicy(SecurityCheckRequest* check, const std::string& url) override;
    int verdictNow(SecurityCheckRequest* check, const std::string& url) override;
    void loadPolicyFile(const std::string& location, SecurityContext* context) override;

    // ---- PlayerService
    void tick() override;
    void shutdown() override;

    // ---- PolicyFileOwner
    void logMessage(PolicyLevel level, int32_t number, const std::vector<std::string>& args) override;
    bool ownerClosing() const override;
    void adoptFile(std::unique_ptr<PolicyFile> file) override;
    bool isLocalAddress(const SocketAddress& address) const override;

    // ---- PlayerSocketHost (the policy sockets)
    int rootContentVersion() const override;

    // Decides the check or parks it on a file.
    void checkRequest(PolicyCheck* check);
    // A URL policy load ended: body and headers are null when there are none.
    void onHttpPolicyLoaded(const std::string& requestedUrl, const std::string& finalUrl, bool ok,
                            const char* body, const std::string* headers) override;
    void onPolicySocketConnected(PolicyFile* file, const SocketAddress& peer);
    void onSocketPolicyDone(PolicyFile* file, bool success, const char* text);
    void expireFailed();

    const std::list<std::unique_ptr<PolicyFile>>& files() const { return files_; }
    CorePlayer* player() const { return player_; }

private:
    struct HostState {
        SocketAddress cachedAddress;
        PolicyFile* master = nullptr;
    };
    HostState& hostState(SandboxDomain* domain);
    SandboxDomain* domainFor(const std::string& urlOrHost) const;
    uint32_t now() const;

    PolicyFile* masterSocketFile(const std::string& host, const SocketAddress& address, bool tls);
    void createExplicitSocketFiles(const std::string& host, const SocketAddress& address, PolicyFile* master);
    void releaseWaiting(PolicyFile* file);
    void finishUrlFile(PolicyFile* file);
    void startUrlLoad(PolicyFile* file);
    void startSocketLoad(PolicyFile* file);
    // Puts the file at the head; false (the file and its checks deleted)
    // while the player is closing.
    PolicyFile* insertFile(std::unique_ptr<PolicyFile> file);
    void removeFile(PolicyFile* file);
    bool isListed(const PolicyFile* file) const;
    PolicyFile* findUrlFile(const std::string& url) const;
    // Completes the check (1 granted, 0 refused) and forgets it.
    void finish(PolicyCheck* check, int result);
    void deny(PolicyCheck* check, int32_t number);

    CorePlayer* player_;
    std::list<std::unique_ptr<PolicyFile>> files_;
    std::list<SocketPolicyRequest> socketRequests_;
    std::map<SandboxDomain*, HostState> hosts_;
    int32_t activeSocketLoads_ = 0;
    bool noHeadersWarned_ = false;
    bool shutDown_ = false;
};

} // namespace player
