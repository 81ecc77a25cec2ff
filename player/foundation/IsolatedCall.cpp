#include "player/foundation/IsolatedCall.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <initializer_list>
#include <unistd.h>

#include <cstring>

#include "player/foundation/ChildAllocatorEntries.h"

namespace player {

namespace {

int64_t nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The child's status once it has ended, or TimedOut after killing it.
IsolatedResult waitFor(pid_t child, int32_t timeoutMs) {
    const int64_t deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    long pauseUs = 20;
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child) {
            if (WIFSIGNALED(status)) return IsolatedResult::Crashed;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? IsolatedResult::Done
                                                                 : IsolatedResult::Failed;
        }
        if (got < 0 && errno != EINTR)
            return IsolatedResult::Failed; // reaped elsewhere: its result is unknown
        if (nowMs() >= deadline) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return IsolatedResult::TimedOut;
        }
        const timespec pause{0, pauseUs * 1000};
        nanosleep(&pause, nullptr);
        if (pauseUs < 2000) pauseUs *= 2;
    }
}

#if defined(NIMBRA_CHILD_ARENA)
// Set in an isolated child of a sanitizer build: its allocations come from
// a bump arena of its own pages (see ChildAllocatorEntries.h).
bool gInChild = false;

// The arena's regions, each mapped whole.
struct ChildArena {
    uint8_t* next = nullptr;
    size_t left = 0;
    struct Region {
        const uint8_t* begin;
        size_t bytes;
    } regions[256];
    size_t count = 0;
};
ChildArena gArena;

constexpr size_t kChildHeader = 16;
constexpr size_t kChildArenaStep = size_t(64) << 20;

void* allocateInChild(size_t bytes) {
    if (bytes > SIZE_MAX - 2 * kChildHeader) return nullptr;
    const size_t need = (bytes + kChildHeader + 15) & ~size_t(15);
    if (need > gArena.left) {
        if (gArena.count == sizeof gArena.regions / sizeof gArena.regions[0]) return nullptr;
        const size_t step = need > kChildArenaStep ? need : kChildArenaStep;
        void* pages =
            mmap(nullptr, step, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (pages == MAP_FAILED) return nullptr;
        gArena.regions[gArena.count++] = {static_cast<const uint8_t*>(pages), step};
        gArena.next = static_cast<uint8_t*>(pages), gArena.left = step;
    }
    uint8_t* block = gArena.next;
    gArena.next += need, gArena.left -= need;
    std::memcpy(block, &bytes, sizeof bytes);
    // Fresh pages are zero and never handed out twice.
    return block + kChildHeader;
}

bool inChildArena(const void* p) {
    const auto* at = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < gArena.count; i++)
        if (at >= gArena.regions[i].begin && at < gArena.regions[i].begin + gArena.regions[i].bytes)
            return true;
    return false;
}

size_t blockSizeInChild(const void* p) {
    // A block of the parent's (the sanitizer's).
    if (!inChildArena(p)) return __sanitizer_get_allocated_size(p);
    size_t bytes = 0;
    std::memcpy(&bytes, static_cast<const uint8_t*>(p) - kChildHeader, sizeof bytes);
    return bytes;
}
#endif

void enteredChild() {
#if defined(NIMBRA_CHILD_ARENA)
    gInChild = true;
#endif
}

} // namespace

#if defined(NIMBRA_CHILD_ARENA)
NIMBRA_CHILD_ALLOCATOR_CHECK bool childAllocates() noexcept {
    return gInChild;
}

void* childAllocate(size_t bytes) noexcept {
    return allocateInChild(bytes);
}

void* childReallocate(void* p, size_t bytes) noexcept {
    void* moved = allocateInChild(bytes);
    if (moved && p) {
        const size_t old = blockSizeInChild(p);
        std::memcpy(moved, p, old < bytes ? old : bytes);
    }
    return moved;
}
#endif

IsolatedResult runIsolated(size_t bytes, int32_t timeoutMs, int (*work)(void* shared, void* context),
                           void (*take)(const void* shared, void* context), void* context) {
    const size_t mapped = bytes ? bytes : 1;
    void* shared = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return IsolatedResult::NoChild;
    const pid_t child = fork();
    if (child == 0) {
        enteredChild();
        // A crash handler the process installed must not run in the child:
        // the fault ends it and the parent sees the signal.
        for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) signal(s, SIG_DFL);
        _exit(work(shared, context) == 0 ? 0 : 1);
    }
    IsolatedResult result = child < 0 ? IsolatedResult::NoChild : waitFor(child, timeoutMs);
    if (result == IsolatedResult::Done && take) take(shared, context);
    munmap(shared, mapped);
    return result;
}

namespace {

// 1 readable, 0 not, -1 not yet known.
std::atomic<int> gBlocksReadable{-1};

bool readRemote(int32_t pid, uintptr_t from, void* to, size_t bytes) {
    while (bytes > 0) {
        iovec local{to, bytes}, remote{reinterpret_cast<void*>(from), bytes};
        const ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0 && (errno == EPERM || errno == ENOSYS)) gBlocksReadable.store(0);
            return false;
        }
        from += size_t(n), to = static_cast<uint8_t*>(to) + n, bytes -= size_t(n);
    }
    return true;
}

// What a held child tells its parent once work has returned.
struct HeldMessage {
    int32_t status;
    uint64_t address, bytes;
};

} // namespace

bool isolatedBlocksReadable() {
    int known = gBlocksReadable.load();
    if (known < 0) {
        // Reading this process's own memory tells whether the call exists
        // and is allowed at all.
        uint64_t probe = 0x5A5A, into = 0;
        iovec local{&into, sizeof into}, remote{&probe, sizeof probe};
        known = process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == ssize_t(sizeof into) && into == probe;
        int expected = -1;
        gBlocksReadable.compare_exchange_strong(expected, known);
        known = gBlocksReadable.load();
    }
    return known == 1;
}

bool IsolatedBlock::copy(size_t offset, void* to, size_t bytes) const {
    if (offset > bytes_ || bytes > bytes_ - offset) return false;
    return bytes == 0 || readRemote(child_, address_ + offset, to, bytes);
}

IsolatedResult runIsolatedHeld(int32_t timeoutMs,
                               int (*work)(void* context, const void** block, size_t* bytes),
                               bool (*take)(const IsolatedBlock& block, void* context), void* context) {
    if (!isolatedBlocksReadable()) return IsolatedResult::NoChild;
    int ready[2], release[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return IsolatedResult::NoChild;
    if (pipe2(release, O_CLOEXEC) != 0) {
        close(ready[0]), close(ready[1]);
        return IsolatedResult::NoChild;
    }
    const int64_t deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    const pid_t child = fork();
    if (child == 0) {
        enteredChild();
        for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) signal(s, SIG_DFL);
        close(ready[0]), close(release[1]);
        const void* block = nullptr;
        size_t bytes = 0;
        const HeldMessage m{work(context, &block, &bytes), uint64_t(uintptr_t(block)), uint64_t(bytes)};
        if (write(ready[1], &m, sizeof m) != ssize_t(sizeof m)) _exit(1);
        // Held until the parent has read the block (it closes its end).
        char c;
        while (read(release[0], &c, 1) < 0 && errno == EINTR) {
        }
        _exit(m.status == 0 ? 0 : 1);
    }
    close(ready[1]), close(release[0]);
    if (child < 0) {
        close(ready[0]), close(release[1]);
        return IsolatedResult::NoChild;
    }
    HeldMessage m{};
    size_t got = 0;
    bool timedOut = false;
    while (got < sizeof m) {
        const int64_t left = deadline - nowMs();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{ready[0], POLLIN, 0};
        const int r = poll(&p, 1, int(std::min<int64_t>(left, 1000)));
        if (r < 0 && errno != EINTR) break;
        if (r <= 0) continue;
        const ssize_t n = read(ready[0], reinterpret_cast<char*>(&m) + got, sizeof m - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the child ended without telling
        got += size_t(n);
    }
    bool taken = false;
    if (!timedOut && got == sizeof m && m.status == 0 && take)
        taken = take(IsolatedBlock(child, uintptr_t(m.address), size_t(m.bytes)), context);
    close(release[1]);
    close(ready[0]);
    if (timedOut) {
        kill(child, SIGKILL);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return IsolatedResult::TimedOut;
    }
    // Released, it ends at once; one that does not is killed.
    const IsolatedResult ended = waitFor(child, int32_t(std::max<int64_t>(deadline - nowMs(), 200)));
    if (got < sizeof m) return ended == IsolatedResult::Done ? IsolatedResult::Failed : ended;
    if (m.status != 0 || ended != IsolatedResult::Done) return IsolatedResult::Failed;
    return taken || !take ? IsolatedResult::Done : IsolatedResult::Failed;
}

} // namespace player
