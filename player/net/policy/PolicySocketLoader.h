// The socket exchange that asks a host's policy server for its document:
// once connected it sends "<policy-file-request/>" and a zero byte, then
// gathers the answer up to its zero byte (or the peer's close), refusing
// an answer of more than 20,480 bytes or one that is not a policy
// document, and hands the result to the manager. The exchange is the same
// over a plain socket (PolicySocketLoader) and over TLS
// (SecurePolicySocketLoader); only the socket under it differs.
#pragma once

#include <cstdint>
#include <string>

#include "player/foundation/PlayerSocket.h"

namespace player {

class PolicyFile;
class PolicyFileManager;

// What the manager asks of an exchange under way, whatever its socket.
class PolicyConnection {
public:
    static constexpr int32_t kMostAnswerBytes = 20480;
    // The request and its zero byte: 23 bytes.
    static constexpr char kRequest[] = "<policy-file-request/>";
    static constexpr int kRequestBytes = 23;

    virtual ~PolicyConnection() = default;

    // Opens the connection to the address when valid, else by host name.
    virtual bool start(const SocketAddress& address, const std::string& host, int32_t port) = 0;
    // Ends the exchange (a time-out, or the file going): the manager hears
    // it as a failure unless it has already heard the result.
    virtual void closeNow() = 0;
    // The file goes: nothing is reported to it any more.
    virtual void detach() = 0;
    // The service of one tick, on the main thread.
    virtual void poll() = 0;

    // Grows the answer buffer for length more bytes, in steps of 1,000
    // bytes with room for a zero; false when the answer would be too big.
    static bool growBuffer(int32_t used, int32_t length, int32_t* capacity);
};

// The exchange over a socket type with the player socket's interface
// (connect, connectAddress, poll, address, the state and its send queue).
template <class Socket>
class PolicyExchange : public Socket, public PolicyConnection {
public:
    PolicyExchange(PolicyFileManager* manager, PolicyFile* file);
    ~PolicyExchange() override;

    bool start(const SocketAddress& address, const std::string& host, int32_t port) override;
    void closeNow() override;
    void detach() override;
    void poll() override { Socket::poll(); }

    const std::string& answer() const { return answer_; }

    void onData(int errorFlag, const char* data, int length) override;
    void onStateChanged(int32_t from, int32_t to) override;

private:
    void connected();
    void failed();
    void closed();
    void report(bool success);

    PolicyFileManager* manager_;
    PolicyFile* file_;
    std::string answer_;
    int32_t capacity_ = 0;
    bool done_ = false;
    bool error_ = false;
    bool tested_ = false;
    bool terminated_ = false;
    bool wasConnected_ = false;
};

extern template class PolicyExchange<PlayerSocket>;

// The exchange for "xmlsocket://" locations.
class PolicySocketLoader : public PolicyExchange<PlayerSocket> {
public:
    PolicySocketLoader(PolicyFileManager* manager, PolicyFile* file) : PolicyExchange(manager, file) {}
};

} // namespace player
