#include "gc/SafepointCoordinator.h"

#include "gc/Platform.h"
#include "host/mach/HostKernel.h"

#include <cstdio>
#include <cstdlib>

namespace HXgc::vmbase {

namespace {

thread_local SafepointParticipant* t_currentParticipant = nullptr;

// How long a requester that backed off before another pending interrupt waits
// for a state change before it tries again. The owner of that interrupt may
// take it without blocking or otherwise announcing anything, so the retry
// must not depend on a notification alone.
constexpr int32_t kBackOffMillis = 1;

// While waiting for participants to stop, yield the processor once per this
// many polls on a multiprocessor.
constexpr uint32_t kPollsPerYield = 128;

[[noreturn]] void safepointMisuse(const char* what) {
    std::fprintf(stderr, "error: safepoint coordinator: %s\n", what);
    std::abort();
}

} // namespace

// The stop and re-entry around every blocking step at a safepoint.
struct SafepointAccess {
    // Both stores are sequentially consistent, which makes them the full
    // barriers a requester polling without the lock relies on: it never sees
    // the record stopped before its stack position is in place.
    static void stop(SafepointParticipant* record, void* stackPosition) {
        record->stackPosition.store(stackPosition);
        record->stopped.store(1);
    }

    // Waits at the coordinator's lock, which a requester holds for its whole
    // task, then runs again.
    static void reenter(SafepointParticipant* record) {
        WaitNotifyMonitor& monitor = record->coordinator->m_monitor;
        monitor.RecursiveMutex::lock();
        record->stopped.store(0);
        monitor.notifyAll();
        monitor.unlock();
    }

    // The requester's wait after a conflicting interrupt, on its own record.
    static void backOff(void* stackPosition, void* coordinator) {
        SafepointParticipant* record = t_currentParticipant;
        stop(record, stackPosition);
        static_cast<SafepointCoordinator*>(coordinator)->m_monitor.waitTimeout(kBackOffMillis);
        reenter(record);
    }
};

SafepointParticipant* SafepointParticipant::current() {
    return t_currentParticipant;
}

void takeSafepoint(void* stackPosition) {
    SafepointParticipant* record = t_currentParticipant;
    if (record == nullptr || record->coordinator == nullptr) return;
    SafepointAccess::stop(record, stackPosition);
    SafepointAccess::reenter(record);
}

void lockAtSafepoint(void* stackPosition, RecursiveMutex* mutex) {
    SafepointParticipant* record = t_currentParticipant;
    if (record == nullptr || record->coordinator == nullptr) {
        mutex->lock();
        return;
    }
    SafepointAccess::stop(record, stackPosition);
    mutex->lock();
    SafepointAccess::reenter(record);
}

void waitAtSafepoint(void* stackPosition, WaitNotifyMonitor* monitor) {
    SafepointParticipant* record = t_currentParticipant;
    if (record == nullptr || record->coordinator == nullptr) {
        monitor->waitPlain();
        return;
    }
    SafepointAccess::stop(record, stackPosition);
    monitor->waitPlain();
    SafepointAccess::reenter(record);
}

bool timedWaitAtSafepoint(void* stackPosition, WaitNotifyMonitor* monitor, int32_t millis) {
    SafepointParticipant* record = t_currentParticipant;
    if (record == nullptr || record->coordinator == nullptr) return monitor->waitTimeout(millis);
    SafepointAccess::stop(record, stackPosition);
    bool timedOut = monitor->waitTimeout(millis);
    SafepointAccess::reenter(record);
    return timedOut;
}

void sleepAtSafepoint(void* stackPosition, int32_t millis) {
    SafepointParticipant* record = t_currentParticipant;
    if (record == nullptr || record->coordinator == nullptr) {
        sleepMillis(millis);
        return;
    }
    SafepointAccess::stop(record, stackPosition);
    sleepMillis(millis);
    SafepointAccess::reenter(record);
}

void answerSafepointRequest() {
    SafepointParticipant* record = t_currentParticipant;
    if (record == nullptr || record->coordinator == nullptr || !record->coordinator->hasRequester()) return;
    spillRegistersAndCall([](void* stackPosition, void*) { takeSafepoint(stackPosition); }, nullptr);
}

SafepointCoordinator::SafepointCoordinator() {
    int count = hostkernel::processorCount();
    m_processors = count > 0 ? count : 1;
}

SafepointCoordinator::~SafepointCoordinator() {
    if (m_participants != nullptr) safepointMisuse("destroyed with registered participants");
}

void SafepointCoordinator::registerParticipant(SafepointParticipant* record) {
    if (record->coordinator != nullptr) safepointMisuse("participant registered twice");
    SafepointParticipant* enclosing = t_currentParticipant;
    if (enclosing != nullptr) {
        // The thread counts as stopped for the enclosing group while it works
        // in this one.
        enclosing->stackPosition.store(record);
        enclosing->stopped.store(1);
    }
    record->enclosing = enclosing;

    m_monitor.RecursiveMutex::lock();
    record->previous = nullptr;
    record->next = m_participants;
    if (m_participants != nullptr) m_participants->previous = record;
    m_participants = record;
    record->coordinator = this;
    m_monitor.notifyAll();
    m_monitor.unlock();

    t_currentParticipant = record;
}

void SafepointCoordinator::unregisterParticipant(SafepointParticipant* record) {
    if (record->coordinator != this || t_currentParticipant != record)
        safepointMisuse("unregistering a participant that is not the thread's current one here");
    SafepointParticipant* enclosing = record->enclosing;

    m_monitor.lock();
    if (record->previous != nullptr)
        record->previous->next = record->next;
    else
        m_participants = record->next;
    if (record->next != nullptr) record->next->previous = record->previous;
    record->previous = record->next = nullptr;
    record->coordinator = nullptr;
    m_monitor.notifyAll();
    m_monitor.unlock();

    t_currentParticipant = enclosing;

    if (enclosing != nullptr) {
        WaitNotifyMonitor& outer = enclosing->coordinator->m_monitor;
        outer.RecursiveMutex::lock();
        enclosing->stopped.store(0);
        outer.notifyAll();
        outer.unlock();
    }
}

void SafepointCoordinator::runTaskAtSafepoint(SafepointTask* task) {
    SafepointParticipant* my = t_currentParticipant;
    if (my == nullptr || my->coordinator != this)
        safepointMisuse("a safepoint task requested by a thread that is not a participant");

    m_monitor.lock();
    for (;;) {
        // The requester is set before the own record is marked stopped, so a
        // record seen stopped while there is no requester means a back-off.
        m_requester.store(pthread_self());
        my->stopped.store(1);
        bool conflict = false;
        for (SafepointParticipant* p = m_participants; p != nullptr; p = p->next) {
            if (p->identity == my->identity || p->stopped.load() != 0 || p->interruptWord == nullptr)
                continue;
            int32_t expected = 0;
            if (!p->interruptWord->compare_exchange_strong(expected, kSafepointInterrupt)) {
                if (expected != kSafepointInterrupt) {
                    conflict = true; // another interrupt is pending there: never overwrite it
                    break;
                }
            } else if (p->entryLimitWord != nullptr) {
                p->entryLimitWord->store(~uintptr_t(0));
            }
        }
        if (!conflict) break;
        my->stopped.store(0);
        m_requester.store(pthread_t{});
        spillRegistersAndCall(SafepointAccess::backOff, this);
    }

    uint32_t polls = 0;
    for (SafepointParticipant* p = m_participants; p != nullptr; p = p->next) {
        while (p->stopped.load() == 0) {
            ++polls;
            if (m_processors < 2 || polls % kPollsPerYield == 0) hostkernel::processorYield();
        }
    }

    // A safepoint request aimed at the requester itself is moot; any other
    // pending code stays for its VM to take.
    if (my->interruptWord != nullptr) {
        int32_t expected = kSafepointInterrupt;
        my->interruptWord->compare_exchange_strong(expected, 0);
    }

    task->run();

    my->stopped.store(0);
    m_requester.store(pthread_t{});
    m_monitor.unlock();
}

} // namespace HXgc::vmbase
