#include "player/foundation/LocalConnectionSegment.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <unordered_map>

namespace player {

namespace {

// Nesting of the lock per thread and segment.
std::unordered_map<const void*, int>& nesting() {
    thread_local std::unordered_map<const void*, int> depth;
    return depth;
}

} // namespace

LocalConnectionSegment::LocalConnectionSegment(const char* name, uint32_t lockWaitMs)
    : name_(name ? name : kDefaultName), semaphoreName_(name_ + ".lock"), lockWaitMs_(lockWaitMs) {}

LocalConnectionSegment::~LocalConnectionSegment() {
    close();
}

bool LocalConnectionSegment::open() {
    if (memory_) return true;
    created_ = false;
    fd_ = shm_open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd_ != -1) {
        created_ = true;
        if (ftruncate(fd_, LocalConnectionRegistry::kSegmentBytes) != 0) {
            close();
            return false;
        }
    } else if (errno == EEXIST) {
        fd_ = shm_open(name_.c_str(), O_RDWR, 0600);
    }
    if (fd_ == -1) return false;
    struct stat info {};
    // A segment someone else left short is not ours to map.
    if (fstat(fd_, &info) != 0 || info.st_size < LocalConnectionRegistry::kSegmentBytes) {
        close();
        return false;
    }
    memory_ =
        mmap(nullptr, LocalConnectionRegistry::kSegmentBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (memory_ == MAP_FAILED) {
        memory_ = nullptr;
        close();
        return false;
    }
    semaphore_ = sem_open(semaphoreName_.c_str(), O_CREAT, 0600, 1);
    if (semaphore_ == SEM_FAILED) {
        close();
        return false;
    }
    registry_.attach(memory_, created_);
    if (!registry_.isReady()) {
        close();
        return false;
    }
    return true;
}

void LocalConnectionSegment::close() {
    registry_.attach(nullptr, false);
    if (memory_) munmap(memory_, LocalConnectionRegistry::kSegmentBytes);
    memory_ = nullptr;
    if (fd_ != -1) ::close(fd_);
    fd_ = -1;
    if (semaphore_ != SEM_FAILED) sem_close(semaphore_);
    semaphore_ = SEM_FAILED;
    nesting().erase(this);
}

int LocalConnectionSegment::lock() {
    if (semaphore_ == SEM_FAILED) return 0;
    int& depth = nesting()[this];
    if (depth > 0) {
        ++depth;
        return 1;
    }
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
    if (rc != 0) return 0;
    depth = 1;
    return 1;
}

void LocalConnectionSegment::unlock() {
    auto& map = nesting();
    auto at = map.find(this);
    if (at == map.end() || at->second <= 0) return;
    if (--at->second == 0) {
        map.erase(at);
        sem_post(semaphore_);
    }
}

int32_t LocalConnectionSegment::now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int32_t(uint32_t(uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u));
}

void LocalConnectionSegment::unlinkNamed(const char* name) {
    const std::string base = name ? name : kDefaultName;
    shm_unlink(base.c_str());
    sem_unlink((base + ".lock").c_str());
}

} // namespace player
