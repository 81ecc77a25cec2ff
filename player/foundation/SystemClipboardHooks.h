// The small platform functions other subsystems call directly: the legacy
// system clipboard's text hooks (inert on this platform: setting stores
// nothing, reading finds nothing), a buffer-release pair, and the
// condition wait and broadcast of the bitmap decoding code.
//
// Conditions wait on the monotonic clock with an absolute deadline, so
// that a change of the wall clock neither shortens nor stretches a wait.
#pragma once

#include <pthread.h>
#include <time.h>

#include <cstdint>

namespace player {

class PlatformCriticalSection;

// ---- The legacy system clipboard
uintptr_t openSystemClipboard(uintptr_t owner);
uintptr_t closeSystemClipboard(uintptr_t owner);
// Answers the text; nothing is stored.
const char* setSystemClipboardText(const char* text);
// Always null: there is no text.
const char* getSystemClipboardText();
int32_t hasSystemClipboardText();

// ---- Buffers of the system allocator
// Frees *buffer when set and clears it; null.
void* releaseClipboardText(void** buffer);
// Frees *buffer when set; the pointer keeps its value. Answers buffer.
void** freeHeldBuffer(void** buffer);

// ---- Conditions
class PlatformCondition {
public:
    // Over the monotonic clock.
    PlatformCondition();
    ~PlatformCondition();
    PlatformCondition(const PlatformCondition&) = delete;
    PlatformCondition& operator=(const PlatformCondition&) = delete;
    pthread_cond_t* native() { return &condition_; }

private:
    pthread_cond_t condition_;
};

// The monotonic time ms milliseconds after now: ms / 1000 seconds and
// (ms mod 1000) x 1,000,000 nanoseconds, the nanoseconds carried into
// the seconds.
timespec conditionDeadline(const timespec& now, uint32_t ms);
// Waits on the condition with the section, which the caller holds (once
// or several times). ms = 0xFFFFFFFF waits without limit. 0 when the time
// ran out, else 1.
int32_t waitCondition(PlatformCondition* condition, PlatformCriticalSection* section, uint32_t ms);
// Wakes every waiter.
void broadcastCondition(PlatformCondition* condition);

} // namespace player
