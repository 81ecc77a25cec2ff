// A plain or secure stream connection as a read and a write stream of the
// system, for the connection transport. `read` waits while the connection
// is still being made, in 20 ms steps, and, when no bytes are waiting, on
// the socket until bytes come, for one step at most: always without the
// pair's lock, ended by a `close` from another thread, the first wait
// bounded by the connect time-out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "player/foundation/PlatformCriticalSection.h"

namespace hostcfnet {
class ReadStream;
class WriteStream;
} // namespace hostcfnet

namespace player {

class StreamSocketPair {
public:
    // What openSecure answers when the secure stream has been started.
    static constexpr int kSecureStarted = 10;
    static constexpr int kPollMs = 20;
    static constexpr int kDefaultConnectTimeoutMs = 30000;

    StreamSocketPair();
    virtual ~StreamSocketPair();
    StreamSocketPair(const StreamSocketPair&) = delete;
    StreamSocketPair& operator=(const StreamSocketPair&) = delete;

    // True when both streams opened (the connection is then being made).
    bool open(const char* host, int port);
    // open, then TLS on both streams: kSecureStarted, or 0 when open fails.
    // The peer's chain and host name are verified; a failed check ends the
    // connection with an error.
    int openSecure(const char* host, int port);
    // Waits, like a first read, until the connection is made (and secured):
    // true when it is open; false when it failed, was closed or did not
    // open within the connect time-out.
    bool waitUntilOpen();
    // Bytes read; 0 when none are waiting; -1 at the end of the stream
    // (the peer closed and everything was read), when closed, failed or not
    // connected within the connect time-out.
    int read(void* buffer, int size);
    // Bytes written; 0 when the stream cannot take bytes now; -1 when closed
    // or failed.
    int write(const void* data, int length);
    // Closes and releases both streams, ending a read that waits; true.
    bool close();

    // How long a read waits for the connection to be made.
    void setConnectTimeout(int milliseconds) { connectTimeoutMs_ = milliseconds; }

private:
    PlatformCriticalSection lock_;
    std::unique_ptr<hostcfnet::ReadStream> readStream_;
    std::unique_ptr<hostcfnet::WriteStream> writeStream_;
    // Counts closes, so that a waiting read sees one that happened while
    // it slept.
    uint64_t closes_ = 0;
    int connectTimeoutMs_ = kDefaultConnectTimeoutMs;
    std::mutex waitLock_;
    std::condition_variable closed_;
    // Signalled by close: ends a wait on the socket at once.
    int closeSignal_ = -1;
};

// The transport's fixed questions on this platform.
// Secure stream sockets exist.
bool secureStreamSocketsAvailable();
// Switching a tunnel through a proxy to TLS is not offered (not
// StreamSocketPair::kSecureStarted).
int switchProxyTunnelToSecure();
// No interface records for a network change: every change concerns the
// connection's interface.
bool networkChangeInterfaces(void** first, void** second);

} // namespace player
