// An auto-reset event: a wait consumes the signal it returns for; a signal
// nobody waits for stays pending for the next wait.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace player {

class WaitEvent {
public:
    // owner: the object the event belongs to; recorded only.
    explicit WaitEvent(void* owner = nullptr);
    ~WaitEvent();
    WaitEvent(const WaitEvent&) = delete;
    WaitEvent& operator=(const WaitEvent&) = delete;

    void signal();
    // Clears a pending signal (before handing out new work).
    void reset();
    // 0 when signalled (the signal is consumed), 1 on time-out (a signal
    // arriving later stays pending). ms = 0xFFFFFFFF waits without limit.
    int32_t wait(uint32_t ms);

    void* owner() const { return owner_; }

private:
    void* owner_;
    pthread_cond_t condition_;
    pthread_mutex_t mutex_;
    bool signalled_ = false;
};

} // namespace player
