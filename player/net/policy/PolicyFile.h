// One cross-domain policy document: where it came from, its state in the
// manager's cache, and, once parsed, the rules it grants by: which domains
// may read the host's data, which request headers they may send, and (for
// documents served over a socket) which ports they may connect to.
//
// Parsing and matching are this class's; fetching, the cache and the
// decisions over many files are the PolicyFileManager's, which the file
// reaches through PolicyFileOwner.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/foundation/SocketAddress.h"

namespace player {

class PolicyCheck;
class PolicyFile;
class PolicyConnection;
class SandboxDomain;

// Message levels of the policy log.
enum class PolicyLevel : int32_t { kOk = 0, kWarning = 2, kError = 3 };

// Message numbers, named after their identifiers.
enum PolicyMessage : int32_t {
#define POLICY_MESSAGE(number, identifier) kPolicyMsg##number = number,
#include "player/net/policy/PolicyMessages.def"
#undef POLICY_MESSAGE
};
// The identifier of a message number ("IDS_<?>" for the numbers without one).
const char* policyMessageIdentifier(int32_t number);

// Meta-policy codes and the sources that set them.
enum MetaPolicyCode : int32_t {
    kMetaPolicyUnset = 0,
    kMetaPolicyAll = 1,
    kMetaPolicyByContentType = 2,
    kMetaPolicyByFtpFilename = 3,
    kMetaPolicyMasterOnly = 4,
    kMetaPolicyNone = 5,
};
enum MetaPolicySource : int32_t {
    kMetaSourceUnset = 0,
    kMetaSourceNoHeaders = 1,
    kMetaSourceDefault = 2,
    kMetaSourceContentType = 3,
    kMetaSourceHeader = 4,
    kMetaSourceSiteControl = 5,
};
// The value text of a code, "" outside 1 to 5.
const char* metaPolicyName(int32_t code);

// What a policy file needs of the manager that owns it.
class PolicyFileOwner {
public:
    virtual ~PolicyFileOwner() = default;
    virtual void logMessage(PolicyLevel level, int32_t number, const std::vector<std::string>& args) = 0;
    // The player is closing: new files are dropped at once.
    virtual bool ownerClosing() const = 0;
    // Puts a new file at the head of the list (or deletes it while closing).
    virtual void adoptFile(std::unique_ptr<PolicyFile> file) = 0;
    // Loopback, link-local or one of this machine's addresses.
    virtual bool isLocalAddress(const SocketAddress& address) const = 0;
};

struct PolicyHeaderName {
    std::string name;
};

struct PolicyPortRange {
    bool all = false;
    int32_t low = 0;
    int32_t high = 0;
};

struct PolicyRule {
    std::string domain;
    bool allowInsecure = true;
    std::vector<PolicyHeaderName> headerNames;
    std::vector<PolicyPortRange> portRanges;
};

// True for a text that names a host by name: at least one letter or '-',
// no ':', no "..", not beginning or ending with '.', not bracketed.
bool isPolicyHostName(std::string_view text);
// A text token that is a byte-order mark followed by white space only.
bool isByteOrderMarkText(std::string_view token);

class PolicyFile {
public:
    // Rule kinds.
    static constexpr int kAccessRule = 0;
    static constexpr int kHeaderRule = 1;
    // States in the manager's cache.
    enum State : int32_t {
        kNew = 0,
        kLoading = 1,
        kFailed = 2,
        kRejected = 3,
        kDuplicate = 4,
        kReleasePending = 5,
        kLoaded = 6,
    };
    // Result codes of a socket exchange.
    static constexpr int32_t kAnswerTooBig = 1;
    static constexpr int32_t kAnswerNotPolicy = 2;

    PolicyFile(PolicyFileOwner* owner, SandboxDomain* domain);
    ~PolicyFile();
    PolicyFile(const PolicyFile&) = delete;
    PolicyFile& operator=(const PolicyFile&) = delete;

    // A URL file for a location (its IP host in canonical form).
    static std::unique_ptr<PolicyFile> forUrl(PolicyFileOwner* owner, SandboxDomain* domain,
                                              const std::string& url, bool isExplicit);
    // A socket file for xmlsocket:// or tlssocket:// host:port.
    static std::unique_ptr<PolicyFile> forSocket(PolicyFileOwner* owner, SandboxDomain* domain,
                                                 const std::string& location, const std::string& host,
                                                 int32_t port, const SocketAddress* address, bool isExplicit);

    // Parses the whole document into the rule lists; false (and no rules)
    // when it is rejected.
    bool parse(const char* text);
    // The early test of a partial socket answer: false once the first
    // deciding token is anything but the root element.
    static bool isPolicyDocument(const char* text);
    void applySiteControl(const char* value);
    // The meta-policy response header; sets noneThisResponse for that value.
    void parseMetaPolicyHeader(const std::string& value, bool* noneThisResponse);
    // Validates and appends one rule; the texts are null when absent.
    bool addRule(int kind, const char* domain, const char* secure, const char* headers, const char* ports);
    // Does a rule of the kind grant the requester (port 0 for URL requests).
    bool allows(int kind, const std::string& requesterDomain, bool insecureRequester,
                const std::vector<std::string>* headerNames, int32_t port) const;
    // Null for a list that grants nothing (or is malformed).
    static std::optional<std::vector<PolicyHeaderName>> parseHeaderList(const char* text);
    std::optional<std::vector<PolicyPortRange>> parsePortList(const char* text);

    // 4 for socket files; 1 http, 2 https, 3 ftp, 0 other for URL files.
    int32_t scheme() const;
    // The location a target URL is compared against.
    bool covers(const std::string& target) const;
    // Sets the final URL of a URL file: master flag and directory follow.
    void setFinalUrl(const std::string& url);

    const std::vector<PolicyRule>& accessRules() const { return accessRules_; }
    const std::vector<PolicyRule>& headerRules() const { return headerRules_; }
    PolicyFileOwner* owner() const { return owner_; }
    // The URL quoted in messages.
    const std::string& locationUrl() const { return finalUrl.empty() ? url : finalUrl; }

    SandboxDomain* domain;
    std::string directory;
    std::string secondDirectory;
    std::string url;
    std::string finalUrl;
    std::string contentType;
    bool master = false;
    bool isExplicit = false;
    bool socket = false;
    std::string host;
    SocketAddress address;
    int32_t port = 0;
    PolicyConnection* connection = nullptr;
    int32_t resultCode = 0;
    bool timeoutApplies = false;
    uint32_t startTime = 0;
    bool timedOut = false;
    int32_t state = kNew;
    uint32_t failureTime = 0;
    // Checks parked on this file until it is decided, first come first.
    std::deque<PolicyCheck*> waiting;
    std::vector<PolicyFile*> dependents;

private:
    bool parseTokens(const char* text);
    void message(PolicyLevel level, int32_t number, std::vector<std::string> args) const;

    PolicyFileOwner* owner_;
    std::vector<PolicyRule> accessRules_;
    std::vector<PolicyRule> headerRules_;
};

// The location forms: 0 the master of a URL, 1 the socket master of a
// socket URL, 2 the URL itself, 3 the http master of a socket URL's host.
std::string makePolicyFileUrl(const std::string& url, int form);
// The directory a URL policy file covers.
std::string policyFileDirectory(const std::string& url);
// xmlsocket://host:port (or tlssocket://) and nothing else; the host comes
// back canonical when it is an IP literal.
bool parseXmlSocketUrl(const std::string& url, std::string* host, int32_t* port);
bool parseTlsSocketUrl(const std::string& url, std::string* host, int32_t* port);
// A URL with an IP host in canonical text and without an explicit default
// port, as the manager compares locations.
std::string canonicalPolicyUrl(const std::string& url);

} // namespace player
