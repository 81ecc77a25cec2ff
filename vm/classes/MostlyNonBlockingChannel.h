// A queue of words from any number of senders to one receiver. Send and
// receive cost one compare-and-swap while the ring neither runs dry nor
// overflows; a receiver with nothing to read sleeps on the channel's
// condition, and a sender that finds the ring full switches to a larger one,
// both under the channel's mutex. The rings are collector roots, so tagged
// atoms queued in them stay alive.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "gc/GCRoot.h"
#include "gc/WaitNotifyMonitor.h"
#include "vm/classes/FixedHeapRCObject.h"

namespace qvmplus {

class MostlyNonBlockingChannel : public FixedHeapRCObject {
public:
    static constexpr int32_t kInitialCapacity = 16;
    static constexpr int32_t kGrowth = 16;

    struct BufferData {
        BufferData(HXgc::GC* gc, int32_t capacity);
        ~BufferData();
        BufferData(const BufferData&) = delete;
        BufferData& operator=(const BufferData&) = delete;

        std::atomic<uintptr_t>* items;
        int32_t capacity;
        HXgc::GCRoot root;
    };

    // The state word: open until close, then closed. Closing (1) is the
    // word of a channel whose close waits for its receiver; this channel
    // closes at once.
    enum State : int32_t { kOpen = 0, kClosing = 1, kClosed = 2 };

    explicit MostlyNonBlockingChannel(HXgc::GC* gc);
    ~MostlyNonBlockingChannel() override;

    // False when the channel is closed.
    bool send(uintptr_t word);
    // Blocks until a word arrives; false when the channel is (or gets) closed.
    bool receive(uintptr_t& out);
    bool messageAvailable();
    void close();
    bool isClosed() const { return closed_.load(); }
    // The state word, read under the channel's lock.
    int32_t state();
    bool isEmpty() const { return readIndex_.load() == writeIndex_.load(); }
    bool isFull() const { return readIndex_.load() == (writeIndex_.load() + 1) % buffer_.load()->capacity; }
    int32_t capacity() const { return buffer_.load()->capacity; }

private:
    int32_t successor(int32_t index) const { return (index + 1) % buffer_.load()->capacity; }
    bool sendLocked(uintptr_t word, bool& retry);
    bool receiveLocked(uintptr_t& out, bool& retry);
    void appendToOverflow(uintptr_t word);

    std::atomic<bool> closed_{false};
    int32_t state_ = kOpen; // guarded by the monitor
    HXgc::vmbase::WaitNotifyMonitor monitor_;
    std::atomic<int32_t> readerAttempts_{0};
    int32_t writerAttempts_ = 0; // guarded by sendersLock_
    std::atomic<BufferData*> buffer_;
    std::atomic<int32_t> writeIndex_{0};
    std::atomic<int32_t> readIndex_{0};
    std::atomic<int32_t> sleepMark_{-1};
    std::atomic<BufferData*> overflow_{nullptr};
    int32_t overflowCount_ = 0;
    // The receiver is asleep on the condition (its own mark, as opposed to
    // a sender's buffer switch); guarded by the monitor.
    bool readerSleeping_ = false;
    // Senders take turns: two senders storing into the same free slot before
    // either publishes it would otherwise lose one word and repeat another.
    // Taken safepoint-aware: a sender may stop at a safepoint while it holds
    // the turn (in its short wait for the receiver), and a sender waiting for
    // the turn must then count as stopped too.
    HXgc::vmbase::WaitNotifyMonitor sendersLock_;
    HXgc::GC* gc_;
};

} // namespace qvmplus
