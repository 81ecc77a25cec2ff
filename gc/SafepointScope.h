// Registers the calling thread with a safepoint coordinator for the extent of
// a scope in which it runs VM code.
#pragma once

#include "gc/SafepointCoordinator.h"

#include <atomic>
#include <cstdint>

namespace HXgc::vmbase {

class SafepointScope {
public:
    // interruptWord, identity and entryLimitWord come from the thread's VM
    // core: its interrupt code word, the identity of its VM and the entry
    // bound its compiled code checks.
    SafepointScope(SafepointCoordinator* coordinator, std::atomic<int32_t>* interruptWord, uintptr_t identity,
                   std::atomic<uintptr_t>* entryLimitWord = nullptr)
        : m_coordinator(coordinator) {
        m_record.interruptWord = interruptWord;
        m_record.entryLimitWord = entryLimitWord;
        m_record.identity = identity;
        coordinator->registerParticipant(&m_record);
    }
    ~SafepointScope() { m_coordinator->unregisterParticipant(&m_record); }
    SafepointScope(const SafepointScope&) = delete;
    SafepointScope& operator=(const SafepointScope&) = delete;

    SafepointParticipant* record() { return &m_record; }

private:
    SafepointCoordinator* m_coordinator;
    SafepointParticipant m_record;
};

} // namespace HXgc::vmbase
