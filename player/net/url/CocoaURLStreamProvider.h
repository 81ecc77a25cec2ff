// The platform half of a URL stream: the request made into a platform URL
// request and loaded through a URL connection (its adapter is the
// connection's delegate), or a local file read by the provider itself:
// inline up to 64 KB, larger ones on the file thread in 64 KB blocks. Each
// outcome (response, data, finish, error) becomes a report of the stream.
// Blocks made on another thread than the player's are counted in flight
// until the player took them: at 16 (a megabyte of the connection's
// blocks) the producer waits (the file thread) and goes on at 15, or its
// transfer holds back (the connection) and goes on at 8, so that each hand
// over between the threads moves several blocks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/foundation/VirtualClockHold.h"
#include "host/foundation/url/URLConnection.h"
#include "player/core/UrlStreamLoader.h"

namespace player {

class Nimbra_PlayerURLAdapter;

class CocoaURLStreamProvider : public UrlStreamWork {
public:
    static constexpr int64_t kInlineFileBytes = 65536;
    static constexpr int32_t kMaxMessagesInFlight = 16;
    // A held-back transfer goes on once this many blocks are left in
    // flight: each wake of the transfer thread then brings several blocks.
    static constexpr int32_t kResumeMark = 8;
    static constexpr const char* kDefaultUserAgent =
        "Mozilla/5.0 (iOS; U; en) AppleWebKit/533.19.4 (KHTML, like Gecko) CorvaneNimbra/3.9";
    static constexpr const char* kVersionHeader = "x-vantel-version";
    static constexpr const char* kVersionText = "11,9,900,169";
    // The code a failed read of a local file reports.
    static constexpr int32_t kFileReadError = -36;

    // Without its own time-out a load holds the virtual clock this long.
    static constexpr double kClockHoldSeconds = 60;

    // fileThread: large local files stream from the file thread (else they
    // are read inline, as for a synchronous request). holdsClock: the
    // player runs on the virtual clock, which a network load holds
    // (VirtualClockHold) from its start until its last report is posted,
    // it waits for the player (a redirect's check, blocks in flight), or
    // its time-out passed.
    explicit CocoaURLStreamProvider(UrlStreamLoader& loader, bool fileThread = true, bool holdsClock = false);
    ~CocoaURLStreamProvider() override;

    // False when the request cannot start.
    bool start();
    void cancel() override;
    // The owner's hold (a stream paused with the player): the connection
    // reads nothing until it is let go, whatever the blocks in flight say.
    void setReceiveHeld(bool held) override;
    // A redirect the stream's checks answered: allowed and acceptable for
    // the method, the request is made again for the new URL; otherwise the
    // load ends. A request that cannot be made again ends in the client's
    // error.
    void redirectChecked(bool allowed);
    // The load's policy check allowed it: the request held back for it
    // goes out.
    void loadChecked();
    // A redirect of the status to url that the stream's checks must pass
    // first: asked on the player's side, then redirectChecked.
    void checkRedirect(int32_t status, const std::string& url);
    // The requester may send custom headers along redirects unchecked
    // (application and trusted local content).
    bool requesterIsTrusted() const;

    // The platform request for a URL text, or none when it cannot be made.
    std::optional<hostfoundation::URLRequest> createPlatformRequest(const std::string& urlText);
    void applyHeaders(hostfoundation::URLRequest& request);

    // The message handlers.
    void handleResponseMessage(const hostfoundation::HTTPURLResponse& response);
    void handleDataMessage(std::vector<uint8_t>&& block, bool madeOnOtherThread);
    void handleErrorMessage(int32_t code);
    void handleFinishMessage();
    // From any thread: a data block for the player.
    void sendData(std::vector<uint8_t>&& block);
    // The load ended (finish, or an authentication failure as 401).
    void finish();
    void markFinished();
    bool isFinished() const { return finished_; }
    bool isCancelled() const { return cancelled_; }

    UrlStreamLoader& loader() { return loader_; }
    int32_t httpStatus() const { return httpStatus_; }
    void setHttpStatus(int32_t status) { httpStatus_ = status; }
    int32_t errorCode() const { return errorCode_.load(); }
    int64_t expectedLength() const { return expectedLength_; }
    // Messages made on other threads not yet taken by the player.
    int32_t messagesInFlight();
    // The most that were in flight at once.
    int32_t mostMessagesInFlight();
    // Whether the load ran through the file thread.
    bool readsOnFileThread() const { return fileThread_.joinable(); }
    // The request carries custom headers (a header block besides its
    // content type).
    bool hasCustomHeaders() const;
    std::shared_ptr<Nimbra_PlayerURLAdapter> adapter() const { return adapter_; }

private:
    bool startLocal();
    bool startNetwork();
    bool startConnection();
    void readFileThread();
    // The virtual clock waits for nothing more of this load.
    void releaseClock();

    // The count of blocks in flight, shared with the reports that carry
    // them (which may outlive the provider).
    struct FlowState {
        std::mutex lock;
        std::condition_variable signal;
        int32_t inFlight = 0;
        int32_t most = 0;
        std::weak_ptr<hostfoundation::URLConnection> connection;
        // The connection's transfer is held back (at kMaxMessagesInFlight) until the player
        // took all but kResumeMark of the blocks.
        bool connectionHeld = false;
        // The owner holds the connection back.
        bool ownerHeld = false;
        void consumed();
    };

    UrlStreamLoader& loader_;
    std::FILE* localFile_ = nullptr;
    std::shared_ptr<FlowState> flow_;
    std::thread fileThread_;
    std::atomic<std::thread::id> fileThreadId_{};
    const bool fileThreadAllowed_;
    std::shared_ptr<Nimbra_PlayerURLAdapter> adapter_;
    std::optional<hostfoundation::URLRequest> platformRequest_;
    const bool holdsClock_;
    std::mutex clockLock_;
    std::unique_ptr<hostfoundation::VirtualClockHold> clockHold_;
    std::mutex connectionLock_;
    std::shared_ptr<hostfoundation::URLConnection> connection_;
    std::string responseUrl_;
    std::atomic<int32_t> errorCode_{0};
    int64_t expectedLength_ = -1;
    std::atomic<int32_t> httpStatus_{0};
    std::atomic<bool> finished_{true};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> opened_{false};
    std::atomic<bool> ended_{false};
    // The request waits for the requester's policy check.
    bool startWhenChecked_ = false;
    std::thread::id requester_;
};

// The provider the platform players install for every URL: network and
// file URLs through CocoaURLStreamProvider, the rest (plain paths and the
// application's own schemes) through the local provider. On the virtual
// clock local files are read inline whatever their size, and a load from
// the network holds the clock while it is under way, so that its answers
// come at the same frames in every run.
class CocoaURLStreamFactory : public UrlStreamProvider {
public:
    // realClock: asked at each start whether the player runs on the real
    // clock (none: always).
    explicit CocoaURLStreamFactory(UrlStreamProvider* others, std::function<bool()> realClock = {})
        : others_(others), realClock_(std::move(realClock)) {}
    bool start(UrlStreamLoader& loader) override;
    void redirectChecked(UrlStreamLoader& loader, bool follow) override;
    void loadChecked(UrlStreamLoader& loader) override;

private:
    UrlStreamProvider* others_;
    std::function<bool()> realClock_;
};

} // namespace player
