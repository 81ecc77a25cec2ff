// The socket exchange that asks a host's policy server for its document:
// once connected it sends "<policy-file-request/>" and a zero byte, then
// gathers the answer up to its zero byte (or the peer's close), refusing
// an answer of more than 20,480 bytes or one that is not a policy
// document, and hands the result to the manager.
#pragma once

#include <cstdint>
#include <string>

#include "player/foundation/PlayerSocket.h"

namespace player {

class PolicyFile;
class PolicyFileManager;

class PolicySocketLoader : public PlayerSocket {
public:
    static constexpr int32_t kMostAnswerBytes = 20480;
    // The request and its zero byte: 23 bytes.
    static constexpr char kRequest[] = "<policy-file-request/>";
    static constexpr int kRequestBytes = 23;

    PolicySocketLoader(PolicyFileManager* manager, PolicyFile* file);
    ~PolicySocketLoader() override;

    // Opens the connection to the address when valid, else by host name.
    bool start(const SocketAddress& address, const std::string& host, int32_t port);
    // Ends the exchange (a time-out, or the file going): the manager hears
    // it as a failure unless it has already heard the result.
    void closeNow();
    // The file goes: nothing is reported to it any more.
    void detach();

    // Grows the answer buffer for length more bytes, in steps of 1,000
    // bytes with room for a zero; false when the answer would be too big.
    static bool growBuffer(int32_t used, int32_t length, int32_t* capacity);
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

} // namespace player
