#include "vm/classes/MostlyNonBlockingChannel.h"

#include "gc/GCHeap.h"
#include "gc/Platform.h"

namespace qvmplus {

namespace {
constexpr int32_t kLockedAttempt = 4;
} // namespace

MostlyNonBlockingChannel::BufferData::BufferData(HXgc::GC* gc, int32_t n)
    : items(static_cast<std::atomic<uintptr_t>*>(
          HXgc::systemMalloc(sizeof(std::atomic<uintptr_t>) * size_t(n), HXgc::kSystemZero))),
      capacity(n), root(gc, items, uint32_t(sizeof(std::atomic<uintptr_t>) * size_t(n))) {
    if (n >= (1 << 30)) HXgc::GCHeap::abortObjectTooLarge();
}

MostlyNonBlockingChannel::BufferData::~BufferData() {
    root.unregister();
    HXgc::systemFree(items);
}

MostlyNonBlockingChannel::MostlyNonBlockingChannel(HXgc::GC* gc)
    : buffer_(new BufferData(gc, kInitialCapacity)), gc_(gc) {}

MostlyNonBlockingChannel::~MostlyNonBlockingChannel() {
    delete overflow_.load();
    delete buffer_.load();
}

bool MostlyNonBlockingChannel::receive(uintptr_t& out) {
    for (;;) {
        if (closed_.load()) {
            readerAttempts_.store(0);
            return false;
        }
        int32_t attempt = readerAttempts_.fetch_add(1) + 1;
        if (attempt != kLockedAttempt && !readerSleeping_) {
            int32_t r = readIndex_.load();
            if (r != writeIndex_.load() && sleepMark_.load() == -1) {
                uintptr_t word = buffer_.load()->items[r].load();
                if (readIndex_.compare_exchange_strong(r, successor(r))) {
                    out = word;
                    readerAttempts_.store(0);
                    return true;
                }
                continue;
            }
            if (sleepMark_.load() == -1) {
                HXgc::sleepMillis(0);
                continue;
            }
        }
        bool retry = false;
        bool got = receiveLocked(out, retry);
        if (retry) continue;
        readerAttempts_.store(0);
        return got;
    }
}

bool MostlyNonBlockingChannel::receiveLocked(uintptr_t& out, bool& retry) {
    monitor_.lock();
    BufferData* ring = buffer_.load();
    if (sleepMark_.load() != -1 && overflow_.load() != nullptr) {
        // A sender switched buffers: take the larger one over.
        BufferData* fresh = overflow_.load();
        out = fresh->items[0].load();
        fresh->items[0].store(0);
        buffer_.store(fresh);
        readIndex_.store(1 % fresh->capacity);
        writeIndex_.store(overflowCount_);
        overflow_.store(nullptr);
        overflowCount_ = 0;
        delete ring;
        sleepMark_.store(-1);
        monitor_.notify();
        monitor_.unlock();
        return true;
    }
    int32_t r = readIndex_.load();
    int32_t w = writeIndex_.load();
    if (r == w) {
        // Make the ring look full to senders, then sleep until one refills it.
        int32_t p = r == 0 ? ring->capacity : r;
        sleepMark_.store(w);
        if (writeIndex_.compare_exchange_strong(w, p - 1)) {
            for (int32_t i = 0; i < ring->capacity; ++i) ring->items[i].store(0);
            readerSleeping_ = true;
            while (readerSleeping_ && !closed_.load()) monitor_.wait();
            if (readerSleeping_) {
                // Closed while asleep: undo the mark so the ring reads empty.
                readerSleeping_ = false;
                writeIndex_.store(sleepMark_.load());
                sleepMark_.store(-1);
                monitor_.unlock();
                return false;
            }
        } else {
            sleepMark_.store(-1);
        }
    }
    monitor_.unlock();
    retry = true;
    return false;
}

bool MostlyNonBlockingChannel::send(uintptr_t word) {
    std::lock_guard<HXgc::vmbase::WaitNotifyMonitor> senders(sendersLock_);
    for (;;) {
        if (closed_.load()) {
            writerAttempts_ = 0;
            return false;
        }
        int32_t attempt = ++writerAttempts_;
        if (attempt != kLockedAttempt && overflow_.load() == nullptr) {
            int32_t w = writeIndex_.load();
            BufferData* ring = buffer_.load();
            int32_t next = (w + 1) % ring->capacity;
            if (next != readIndex_.load()) {
                ring->items[w].store(word);
                if (writeIndex_.compare_exchange_strong(w, next)) {
                    writerAttempts_ = 0;
                    return true;
                }
            } else if (sleepMark_.load() == -1) {
                HXgc::sleepMillis(0);
                continue;
            }
        }
        bool retry = false;
        bool sent = sendLocked(word, retry);
        if (retry) continue;
        writerAttempts_ = 0;
        return sent;
    }
}

void MostlyNonBlockingChannel::appendToOverflow(uintptr_t word) {
    BufferData* o = overflow_.load();
    if (overflowCount_ == o->capacity - 1) {
        auto* grown = new BufferData(gc_, o->capacity + kGrowth);
        for (int32_t i = 0; i < overflowCount_; ++i) grown->items[i].store(o->items[i].load());
        overflow_.store(grown);
        delete o;
        o = grown;
    }
    o->items[overflowCount_++].store(word);
}

bool MostlyNonBlockingChannel::sendLocked(uintptr_t word, bool& retry) {
    monitor_.lock();
    if (overflow_.load() != nullptr) {
        appendToOverflow(word);
        if (readerAttempts_.load() >= 1) monitor_.waitTimeoutAtSafepoint(1);
        monitor_.unlock();
        return true;
    }
    if (readerSleeping_) {
        BufferData* ring = buffer_.load();
        int32_t w = sleepMark_.load();
        ring->items[w].store(word);
        writeIndex_.store((w + 1) % ring->capacity);
        sleepMark_.store(-1);
        readerSleeping_ = false;
        monitor_.notify();
        monitor_.unlock();
        return true;
    }
    BufferData* ring = buffer_.load();
    int32_t r = readIndex_.load();
    int32_t w = writeIndex_.load();
    if ((w + 1) % ring->capacity == r) {
        // Full: make it look empty to the receiver and move to a larger ring.
        sleepMark_.store(r);
        if (!readIndex_.compare_exchange_strong(r, w)) {
            sleepMark_.store(-1);
            monitor_.unlock();
            retry = true;
            return false;
        }
        if (closed_.load()) {
            readIndex_.store(sleepMark_.load());
            sleepMark_.store(-1);
            monitor_.unlock();
            return false;
        }
        auto* fresh = new BufferData(gc_, ring->capacity + kGrowth);
        int32_t start = sleepMark_.load();
        for (int32_t i = 0; i < ring->capacity - 1; ++i)
            fresh->items[i].store(ring->items[(start + i) % ring->capacity].load());
        overflowCount_ = ring->capacity - 1;
        overflow_.store(fresh);
        appendToOverflow(word);
        if (readerAttempts_.load() >= 1) monitor_.waitTimeoutAtSafepoint(1);
        monitor_.unlock();
        return true;
    }
    monitor_.unlock();
    retry = true;
    return false;
}

bool MostlyNonBlockingChannel::messageAvailable() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (sleepMark_.load() == -1 && readIndex_.load() != writeIndex_.load()) return true;
    monitor_.lock();
    bool available;
    if (overflow_.load() != nullptr)
        available = true;
    else if (readerSleeping_)
        available = false;
    else
        available = readIndex_.load() != writeIndex_.load();
    monitor_.unlock();
    return available;
}

int32_t MostlyNonBlockingChannel::state() {
    monitor_.lock();
    const int32_t state = state_;
    monitor_.unlock();
    return state;
}

void MostlyNonBlockingChannel::close() {
    monitor_.lock();
    closed_.store(true);
    state_ = kClosed;
    monitor_.notifyAll();
    monitor_.unlock();
}

} // namespace qvmplus
