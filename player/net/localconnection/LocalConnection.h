// Local connections of legacy content (class 2200): a receiver connects
// under a name, a sender sends a message naming the connection, a method
// and arguments, and the receiver's method is called with them; the sender
// hears through "onStatus" whether the message was taken. The players of
// the process meet in a manager's segment (ConnectionSegment): one message
// slot and the table of connected names.
//
// Each player has a global and a per-user manager, made on first use and
// polled every frame by the player's localConnections service. Only this
// process's managers write a segment, and each writes a message's header
// from the sending object's own security context.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gc/GCRoot.h"
#include "player/core/PlayerService.h"
#include "player/net/localconnection/ConnectionSegment.h"

namespace HXgc {
class GCWeakRef;
}

namespace player {

class CorePlayer;
class LegacyNativeCall;
class LegacyPlayer;
class ScriptObject;
class SecurityContext;

// The native record of a LocalConnection object.
class LocalConnectionService;

struct LocalConnectionRecord {
    CorePlayer* player = nullptr;
    LocalConnectionService* service = nullptr;
    bool isPerUser = false;
    bool locked = false;
    bool connected = false;
};

// A weak link to a legacy object, kept where the collector sees it.
class LocalConnectionObjectLink : public HXgc::GCRoot {
public:
    LocalConnectionObjectLink(HXgc::GC* gc, ScriptObject* object);
    ScriptObject* object() const;

private:
    HXgc::GCWeakRef* ref_;
};

// What a refused sender leaves for the local-trust prompt.
struct LocalTrustRecord {
    bool set = false;
    std::string path;
    std::string domain;
    int32_t direction = 0; // 0 local file to remote, 1 remote to local file
    int32_t senderVersion = 0;
    int32_t receiverVersion = 0;
};

// A message's header as the receiver reads it.
struct LocalConnectionHeader {
    int32_t format = 6;
    std::string target;
    std::string domain;
    bool usesCurrentDomain = false;
    bool secure = true;
    int32_t sandbox = 1;
    int32_t version = 0;
    std::string path;
    std::string method;
};

class LocalConnectionListener {
public:
    static constexpr int32_t kProtocolVersion = 51; // '3'
    LocalConnectionListener(HXgc::GC* gc, ScriptObject* object, int32_t sandbox, std::string name)
        : sandbox_(sandbox), object_(gc, object), name_(std::move(name)) {}
    ScriptObject* object() const { return object_.object(); }
    const std::string& name() const { return name_; }
    int32_t sandbox() const { return sandbox_; }
    const SecurityContext* context() const;

private:
    int32_t sandbox_;
    LocalConnectionObjectLink object_;
    std::string name_;
};

struct LocalConnectionSend {
    LocalConnectionSend(HXgc::GC* gc, ScriptObject* sender, const SecurityContext* from)
        : context(from), object(gc, sender) {}
    int32_t format = 6;
    // The target's version the message was encoded for.
    int32_t targetVersion = 0;
    const SecurityContext* context;
    LocalConnectionObjectLink object;
    std::vector<uint8_t> data;
};

class LocalConnectionManager {
public:
    static constexpr int32_t kMaxMessage = LocalConnectionRegistry::kMessageBytes;

    LocalConnectionManager(CorePlayer* player, const ConnectionSegment::Options& options);
    ~LocalConnectionManager();
    LocalConnectionManager(const LocalConnectionManager&) = delete;
    LocalConnectionManager& operator=(const LocalConnectionManager&) = delete;

    // The player's manager of the kind, made when create is set.
    static LocalConnectionManager* forPlayer(CorePlayer* player, bool perUser, bool create);

    int lock() { return segment_.lock(); }
    int unlock() { return segment_.release(); }
    uint32_t lockTime() const { return segment_.lockTime(); }
    int32_t nameVersion(const std::string& name, int32_t sandbox);
    bool removeName(const std::string& name, int32_t sandbox);
    bool addName(const std::string& name, int32_t sandboxAtCreation, int32_t contextSandbox, int32_t version);
    bool messageTarget(char* buffer, int size);
    // 1 written, 2 refused, 0 slot busy.
    int writeMessage(const uint8_t* data, int32_t length, int32_t senderVersion, int32_t targetVersion,
                     int32_t senderSandbox);
    bool clearMessage();
    bool expireStaleMessage();
    bool peekMessage(const void** data, int* length);

    bool connect(ScriptObject* object, const std::string& fullName, int32_t sandboxAtCreation);
    bool close(ScriptObject* object);
    void queue(std::unique_ptr<LocalConnectionSend> send) { sends_.push_back(std::move(send)); }
    // An object died: its listener and those of other dead objects go.
    void forget(ScriptObject* object);
    void poll();

    bool hasListener(ScriptObject* object) const;
    size_t queued() const { return sends_.size(); }
    ConnectionSegment& segment() { return segment_; }
    CorePlayer* player() const { return player_; }

    // Reads a header; false when it is not one.
    static bool readHeader(class Qmf0Stream& reader, LocalConnectionHeader& header);
    // Which method asks the receiver about the sender, and whether strict
    // and insecure rules apply.
    struct Permission {
        const char* method = "allowDomain";
        bool strict = false;
        bool insecure = false;
        std::string domain;
    };
    static Permission choosePermission(const SecurityContext* receiver, const LocalConnectionHeader& header);
    // answer: 1 true, 0 false, -1 no such method.
    static bool accepts(const SecurityContext* receiver, const std::string& receiverOwnDomain,
                        const LocalConnectionHeader& header, const Permission& permission, int answer,
                        LocalTrustRecord* trust);

private:
    void removeListener(std::list<std::unique_ptr<LocalConnectionListener>>::iterator at);
    void reapDeadLocked();
    void sendNext();
    void deliver(LocalConnectionListener* listener, const std::vector<uint8_t>& message,
                 LocalTrustRecord* trust);

    CorePlayer* player_;
    ConnectionSegment segment_;
    std::list<std::unique_ptr<LocalConnectionListener>> listeners_;
    std::list<std::unique_ptr<LocalConnectionSend>> sends_;
    std::optional<LocalTrustRecord> lastTrust_;
};

// The player's two managers, polled every frame (the localConnections
// slot), destroyed when the player shuts down.
class LocalConnectionService : public PlayerService {
public:
    static constexpr uint32_t kClassId = 2200;
    explicit LocalConnectionService(CorePlayer* player);
    ~LocalConnectionService() override;
    static bool isLive(const LocalConnectionService* service);
    static LocalConnectionService* install(CorePlayer* player);
    static LocalConnectionService* of(CorePlayer* player);

    static void natives(LegacyPlayer& player, LegacyNativeCall& call);

    void tick() override;
    void shutdown() override;

    LocalConnectionManager* manager(bool perUser, bool create);
    // Where the semaphores are, the wait bound (tests use their own).
    void setOptions(const ConnectionSegment::Options& options) { options_ = options; }

private:
    CorePlayer* player_;
    ConnectionSegment::Options options_;
    std::unique_ptr<LocalConnectionManager> global_;
    std::unique_ptr<LocalConnectionManager> perUser_;
    bool shutDown_ = false;
};

// The connection domain of a context: form 0 the registrable domain of its
// host, form 1 the full host; "localhost" for local files.
std::string localConnectionDomain(const SecurityContext* context, int form);
// The full name of a connection name; empty when it is refused.
std::string localConnectionFullName(const SecurityContext* context, const std::string& name, bool forSend);

} // namespace player
