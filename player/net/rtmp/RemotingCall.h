// One batch of calls of a connection to an HTTP gateway: the calls made
// during a frame become the bodies of one envelope (version, headers,
// bodies, each value in the legacy encoding) that goes out as one POST
// through the player's request queue; the reply's headers and bodies are
// handed to the connection object and the responders they name. After a
// send a fresh batch with the same headers takes this one's place in the
// connection's list.
//
// A gateway names the methods called on the content's objects (paths from
// the root included): only functions are called, values are read with the
// codec's bounds, and nothing received is run as script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/core/ConnectionCallSink.h"
#include "player/legacy/ScriptAtom.h"

namespace player {

class CorePlayer;
class NetConnection;
class Qmf0Stream;
class ScriptObject;

class RemotingCall : public ConnectionCallSink {
public:
    // The request kind of a post.
    static constexpr uint32_t kRequestKind = 0x282;
    // The kind byte of the object that carries a batch while it is posted.
    static constexpr uint8_t kCarrierKind = 24;

    RemotingCall(const std::string& url, CorePlayer* player, ScriptObject* connectionObject,
                 NetConnection* connection);
    ~RemotingCall() override;
    RemotingCall(const RemotingCall&) = delete;
    RemotingCall& operator=(const RemotingCall&) = delete;

    // Stored bytes of a header: the must-understand byte, the u32 length
    // and the value. A null value removes the header of that name.
    void setHeader(const char* name, bool mustUnderstand, const uint8_t* value, int32_t length);
    void addBody(const char* target, const char* response, const uint8_t* value, int32_t length);
    // Builds the envelope and queues the post; a new batch takes the
    // connection's calls from then on.
    void send();
    // Sends what is collected, reports one empty "status", and closes.
    void close();
    // A status object of the level and code, with the description and
    // details when they are not null.
    void reportStatus(const char* level, const char* code, const char* description, const char* details);
    // Calls the method the target names with the value; mode 0 a header,
    // 1 a body.
    virtual bool dispatch(const std::string& target, ScriptAtom value, int32_t mode);

    // The reply (the player's loader hands it over). processResponse
    // answers false when the batch was released.
    void callData(const uint8_t* data, int32_t length) override;
    void callFinished() override;
    void callFailed(int32_t httpStatus) override;
    // Told to the connection's script object as a security error when it
    // has one that takes it (refusalHeard), else as the connection's status
    // "NetConnection.Call.Prohibited".
    void callRefused(const std::string& requester, const std::string& url) override;
    bool processResponse(const uint8_t* data, int32_t length);

    uint16_t bodyCount() const { return bodyCount_; }
    uint16_t version() const { return version_; }
    bool closed() const { return closed_; }
    int32_t outstanding() const { return outstanding_; }
    const std::string& url() const { return url_; }
    size_t headerCount() const { return headers_.size(); }
    ScriptObject* connectionObject() const { return connectionObject_.get().asObject(); }
    RemotingCall* next = nullptr;
    // The envelope of what is collected (send posts it).
    std::vector<uint8_t> buildEnvelope() const;

protected:
    // A responder id the reply being processed answered (removed from the
    // connection's list once every body is read).
    void noteAnswered(uint32_t id) {
        if (processingBodies_) answered_.push_back(int64_t(id));
    }
    CorePlayer* player() const { return player_; }
    // A refused post, told to the connection's script object; false when
    // there is none to tell.
    virtual bool refusalHeard(const std::string& requester, const std::string& url) {
        (void)requester;
        (void)url;
        return false;
    }

private:
    struct Entry {
        std::string name;
        std::vector<uint8_t> bytes;
        // Bodies: their target and response URIs.
        std::string target;
        std::string response;
    };
    static void carrierFinalized(ScriptObject* object, uintptr_t data);
    int32_t readHeader(Qmf0Stream& reader, int32_t end);
    int32_t readBody(Qmf0Stream& reader, int32_t end);
    bool callNamed(ScriptObject* receiver, const char* method, const ScriptAtom* arguments, int32_t count);

    CorePlayer* player_;
    RCScriptAtom connectionObject_;
    NetConnection* connection_;
    uint16_t bodyCount_ = 0;
    uint16_t version_ = 0;
    std::vector<Entry> headers_;
    std::vector<Entry> bodies_;
    size_t totalBodyBytes_ = 0;
    std::string url_;
    bool closed_ = false;
    std::vector<uint8_t> response_;
    int32_t outstanding_ = 0;
    ScriptObject* carrier_ = nullptr;
    // The responder ids the reply being processed answered.
    std::vector<int64_t> answered_;
    bool processingBodies_ = false;
};

} // namespace player
