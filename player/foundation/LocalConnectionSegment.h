// The shared local-connection segment of this machine: a POSIX shared
// memory object of LocalConnectionRegistry::kSegmentBytes and a named
// semaphore as the lock between processes. The lock nests per thread; its
// wait is bounded, so a process that died holding it makes operations fail
// instead of hanging the survivors.
#pragma once

#include <semaphore.h>

#include <cstdint>
#include <string>

#include "player/foundation/LocalConnectionRegistry.h"

namespace player {

class LocalConnectionSegment : public LocalConnectionPlatform {
public:
    static constexpr const char* kDefaultName = "/nimbra.localconnection";
    static constexpr uint32_t kDefaultLockWaitMs = 5000;
    static constexpr int32_t kDefaultMessageLifetimeMs = 10000;

    explicit LocalConnectionSegment(const char* name = kDefaultName,
                                    uint32_t lockWaitMs = kDefaultLockWaitMs);
    ~LocalConnectionSegment() override;
    LocalConnectionSegment(const LocalConnectionSegment&) = delete;
    LocalConnectionSegment& operator=(const LocalConnectionSegment&) = delete;

    // Maps (creating when needed) the segment and opens the semaphore;
    // attaches the registry, which sets the segment up when this process
    // created it. False when the platform refused.
    bool open();
    void close();
    LocalConnectionRegistry& registry() { return registry_; }
    bool created() const { return created_; }

    int lock() override;
    void unlock() override;
    // Milliseconds of the machine's monotonic clock, shared by all processes.
    int32_t now() override;
    int32_t messageLifetime() override { return lifetimeMs_; }
    void setMessageLifetime(int32_t ms) { lifetimeMs_ = ms; }

    // Removes the named objects (the last user of a test, or a reset).
    static void unlinkNamed(const char* name);

private:
    std::string name_;
    std::string semaphoreName_;
    uint32_t lockWaitMs_;
    int32_t lifetimeMs_ = kDefaultMessageLifetimeMs;
    int fd_ = -1;
    void* memory_ = nullptr;
    sem_t* semaphore_ = SEM_FAILED;
    bool created_ = false;
    LocalConnectionRegistry registry_{*this};
};

} // namespace player
