// Players, asynchronous objects and messages for the tests of completion
// messages and the job worker.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "player/foundation/ASyncPlayer.h"
#include "player/foundation/ASyncStream.h"
#include "player/foundation/MessagePumpRequest.h"
#include "player/foundation/NetworkASync.h"
#include "player/foundation/NetworkASyncMessageImpl.h"

namespace player::testing {

class TestPlayer : public ASyncPlayer {
public:
    using ASyncPlayer::ASyncPlayer;
    bool isClosing() const override { return closing; }
    bool hasContentError() const override { return contentError; }
    bool isClosePending() const override { return closePending; }
    void carryOutPendingClose() override { ++closesCarriedOut; }

    bool closing = false;
    bool contentError = false;
    bool closePending = false;
    int closesCarriedOut = 0;
};

// Counts requests per player.
class PumpRequests : public MessagePumpRequester {
public:
    PumpRequests() { setMessagePumpRequester(this); }
    ~PumpRequests() override { setMessagePumpRequester(nullptr); }
    void requestMessagePump(ASyncPlayer*) override { ++count; }
    std::atomic<int> count{0};
};

struct Consumer : ASyncStreamConsumer {
    ScriptPlayer* file = nullptr;
    bool finished = false;
    int aborts = 0;
    ScriptPlayer* contentFile() const override { return file; }
    bool isFinished() const override { return finished; }
    void abort() override { ++aborts; }
};

struct Stream : ASyncStream {
    Consumer* attached = nullptr;
    std::vector<int32_t> stops;
    ASyncStreamConsumer* consumer() const override { return attached; }
    void stop(int32_t argument) override { stops.push_back(argument); }
};

struct Socket : ASyncSocketStream {
    std::vector<int32_t> states;
    void setState(int32_t state) override { states.push_back(state); }
};

// What a test object reports after the reaper deleted it.
struct ObjectLog {
    std::atomic<int> cancels{0};
    std::atomic<int> closings{0};
    std::atomic<int> closeWaits{0};
    std::atomic<bool> deleted{false};
};

class TestObject : public NetworkASync {
public:
    TestObject(ASyncManager& manager, ASyncPlayer* player, ObjectLog* log = nullptr)
        : NetworkASync(manager, player), log_(log) {}
    ~TestObject() override {
        if (log_) log_->deleted = true;
    }
    void onCancel() override {
        if (log_) ++log_->cancels;
    }
    void onPlayerClosing() override {
        if (log_) ++log_->closings;
        if (closing) closing();
    }
    void waitForClose(uint32_t, uint32_t) override {
        if (log_) ++log_->closeWaits;
    }
    ASyncStream* stream() override { return stream_; }
    ASyncSocketStream* socketStream() override { return socket_; }

    Stream* stream_ = nullptr;
    Socket* socket_ = nullptr;
    std::function<void()> closing;

private:
    ObjectLog* log_;
};

struct MessageLog {
    std::atomic<int> delivered{0};
    std::atomic<int> released{0};
    std::vector<int> order; // tags, in delivery order (main thread)
};

class TestMessage : public NetworkASyncMessageImpl {
public:
    TestMessage(MessageLog* log, int tag, std::function<void()> onDeliver = nullptr)
        : log_(log), tag_(tag), onDeliver_(std::move(onDeliver)) {}
    void deliver(NetworkASync*) override {
        ++log_->delivered;
        log_->order.push_back(tag_);
        if (onDeliver_) onDeliver_();
    }
    void release() override {
        ++log_->released;
        delete this;
    }

private:
    MessageLog* log_;
    int tag_;
    std::function<void()> onDeliver_;
};

} // namespace player::testing
