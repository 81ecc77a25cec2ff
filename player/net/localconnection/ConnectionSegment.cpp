#include "player/net/localconnection/ConnectionSegment.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>

#include "player/net/localconnection/SharedSegment.h"

namespace player {

namespace {

constexpr int32_t kInitializedOffset = 0;

int32_t readWord(const unsigned char* memory, int offset) {
    int32_t v;
    std::memcpy(&v, memory + offset, sizeof v);
    return v;
}

} // namespace

uint32_t ConnectionSegment::userKey(uint32_t u) {
    uint32_t h = u + ~(u << 15);
    h ^= h >> 10;
    h *= 9u;
    h ^= h >> 6;
    h *= 16389u;
    if (h == (h >> 16)) return 1;
    return h ^ (h >> 16);
}

std::string ConnectionSegment::semaphoreNameFor(bool perUser, uint32_t userId) {
    if (!perUser) return kGlobalSemaphore;
    return std::to_string(userKey(userId));
}

uint32_t ConnectionSegment::ticks60() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(uint64_t(t.tv_sec) * 60u + uint64_t(t.tv_nsec) * 60u / 1000000000u);
}

int& ConnectionSegment::depth() {
    // One depth per thread and semaphore: the managers of one kind in the
    // players of a thread share their lock.
    thread_local std::map<std::string, int> depths;
    return depths[semaphoreName_];
}

bool ConnectionSegment::waitSemaphore() {
    if (semaphore_ == SEM_FAILED) return false;
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += time_t(lockWaitMs_ / 1000);
    deadline.tv_nsec += long(lockWaitMs_ % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int rc;
    do rc = sem_timedwait(semaphore_, &deadline);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

ConnectionSegment::ConnectionSegment(const Options& options)
    : perUser_(options.perUser), key_(options.perUser ? int32_t(userKey(options.userId)) : kGlobalKey),
      semaphoreName_(options.semaphoreName.empty() ? semaphoreNameFor(options.perUser, options.userId)
                                                   : options.semaphoreName),
      lockWaitMs_(options.lockWaitMs), idCell_(std::make_unique<int32_t>(0)) {
    depth() = 0;
    // Owner-only, whatever the kind: another user's process must not be
    // able to hold every player of this one.
    std::string name = semaphoreName_[0] == '/' ? semaphoreName_ : "/" + semaphoreName_;
    semaphore_ = sem_open(name.c_str(), O_CREAT, 0600, 1);
    bool opened = false;
    if (semaphore_ != SEM_FAILED && waitSemaphore()) {
        bool attachedBefore = false;
        if (openSharedSegment(idCell_.get(), key_, LocalConnectionRegistry::kSegmentBytes, perUser_,
                              &attachedBefore)) {
            opened = true;
            memory_ = static_cast<unsigned char*>(sharedSegmentAttach(*idCell_));
            if (memory_) {
                registry_.attach(memory_, !attachedBefore);
                if (readWord(memory_, kInitializedOffset) != 1) {
                    sharedSegmentDetach(memory_);
                    registry_.attach(nullptr, false);
                    memory_ = nullptr;
                }
            }
        }
        sem_post(semaphore_);
    }
    if (!memory_) {
        if (opened) releaseSharedSegment(idCell_.get());
        if (semaphore_ != SEM_FAILED) sem_close(semaphore_);
        semaphore_ = SEM_FAILED;
    }
}

ConnectionSegment::~ConnectionSegment() {
    if (!idCell_) return;
    if (memory_) sharedSegmentDetach(memory_);
    registry_.attach(nullptr, false);
    memory_ = nullptr;
    releaseSharedSegment(idCell_.get());
    if (semaphore_ != SEM_FAILED) sem_close(semaphore_);
    semaphore_ = SEM_FAILED;
    idCell_.reset();
}

int ConnectionSegment::lock() {
    if (!memory_ || !idCell_) return 0;
    int& d = depth();
    if (d >= 1) {
        d += 1;
    } else if (waitSemaphore()) {
        lockTime_ = ticks60();
        d = 1;
    } else {
        d = 0;
    }
    return d;
}

int ConnectionSegment::release() {
    if (!idCell_) return 0;
    int& d = depth();
    if (d >= 2) {
        d -= 1;
    } else {
        if (d == 1 && semaphore_ != SEM_FAILED) sem_post(semaphore_);
        d = 0;
    }
    return d;
}

} // namespace player
