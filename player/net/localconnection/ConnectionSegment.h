// The segment and lock of one local-connection manager: the global kind,
// shared by every player of the process, or the per-user kind, whose key
// and semaphore name come from the user id. The segment is the in-process
// block of SharedSegment; the lock is a POSIX named semaphore, owner-only,
// and every wait on it is bounded: a semaphore someone holds too long makes
// the lock fail, which the manager treats as having no segment. The lock
// nests per thread and semaphore; only the outer lock and unlock touch the
// semaphore, and the outer lock stamps the lock time.
#pragma once

#include <semaphore.h>

#include <cstdint>
#include <memory>
#include <string>

#include "player/foundation/LocalConnectionRegistry.h"

namespace player {

class ConnectionSegment : public LocalConnectionPlatform {
public:
    static constexpr int32_t kGlobalKey = 0x53414E44; // "SAND"
    static constexpr const char* kGlobalSemaphore = "HalvexSemaphoreDig";
    static constexpr uint32_t kDefaultLockWaitMs = 5000;
    static constexpr int32_t kStaleLimit = 300; // sixtieths of a second

    struct Options {
        bool perUser = false;
        uint32_t userId = 0;
        // Empty: the kind's own name.
        std::string semaphoreName;
        uint32_t lockWaitMs = kDefaultLockWaitMs;
    };

    explicit ConnectionSegment(const Options& options);
    ~ConnectionSegment() override;
    ConnectionSegment(const ConnectionSegment&) = delete;
    ConnectionSegment& operator=(const ConnectionSegment&) = delete;

    // The per-user key of a user id (never 0).
    static uint32_t userKey(uint32_t userId);
    // The semaphore name of a kind.
    static std::string semaphoreNameFor(bool perUser, uint32_t userId);
    // Monotonic time in sixtieths of a second.
    static uint32_t ticks60();

    // The new depth; 0 when the lock was not taken.
    int lock() override;
    // One level released; the new depth.
    int release();
    // The clock value of the outer lock.
    uint32_t lockTime() const { return lockTime_; }

    // ---- LocalConnectionPlatform (the registry's operations)
    void unlock() override { release(); }
    int32_t now() override { return int32_t(lockTime_); }
    int32_t messageLifetime() override { return kStaleLimit; }

    bool hasSegment() const { return memory_ != nullptr; }
    unsigned char* memory() const { return memory_; }
    int32_t segmentId() const { return idCell_ ? *idCell_ : -1; }
    int32_t key() const { return key_; }
    const std::string& semaphoreName() const { return semaphoreName_; }
    bool perUser() const { return perUser_; }
    LocalConnectionRegistry& registry() { return registry_; }

private:
    int& depth();
    bool waitSemaphore();

    bool perUser_;
    int32_t key_;
    std::string semaphoreName_;
    uint32_t lockWaitMs_;
    sem_t* semaphore_ = SEM_FAILED;
    std::unique_ptr<int32_t> idCell_;
    unsigned char* memory_ = nullptr;
    uint32_t lockTime_ = 0;
    LocalConnectionRegistry registry_{*this};
};

} // namespace player
