// The stack policy of a host that runs script without a player (the
// runner's shell, the test worlds, benchmarks): it gives the core a window
// of the calling thread's stack when the outermost exception frame is
// entered, raises the catchable error 1023 "Stack overflow occurred." when
// script or recursive native code reaches the window's limit, and restores
// the limit once a catch has unwound the stack out of the reserve.
//
// A core forwards its onFirstTryFrame, stackOverflow and onCatch to the
// guard:
//
//     void onFirstTryFrame() override { guard_.bind(); }
//     void stackOverflow(Toplevel* t) override { guard_.overflow(t); }
//     void onCatch(int32_t kind, uintptr_t at) override { guard_.afterCatch(kind, at); }
//
// Below the limit lies the reserve: the error is built with the limit
// lowered into it (an overflow while building it aborts the heap, as no
// error can be made), and the handler keeps part of it until the stack is
// back above the limit, so that a handler that recurses again overflows
// again within the reserve.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvmplus {

class QvmCoreState;
class Toplevel;

class HostStackGuard {
public:
    // Script may use this much of the stack below the outermost frame,
    // reserve included, or what the thread has, whichever is less.
    static constexpr size_t kDefaultWindow = 1024 * 1024;
    // Below the limit: room for building the error and for the handler
    // (frames are several times larger under the sanitizers).
    static constexpr size_t kReserve = 96 * 1024;
    static constexpr size_t kBuildRoom = 72 * 1024;
    static constexpr size_t kHandlerRoom = 24 * 1024;
    // Never closer to the end of the thread's stack than this.
    static constexpr size_t kEndGap = 16 * 1024;

    explicit HostStackGuard(QvmCoreState* core, size_t window = kDefaultWindow)
        : core_(core), window_(window) {}

    // Sets the core's limits from the calling thread's stack: the window
    // below the current stack pointer, clamped to the thread's stack.
    void bind();
    // The core's stack-overflow hook: raises 1023 (never returns).
    [[noreturn]] void overflow(Toplevel* toplevel);
    // After a catch by the exception frame at frameAt: the limit goes back
    // once the catching code's frame is above it.
    void afterCatch(int32_t kind, uintptr_t frameAt);

    int32_t overflowCount() const { return overflowCount_; }

    // The lowest address of the window bind gives for a stack pointer sp
    // of a thread whose stack ends at stackEnd (its lowest address).
    static uintptr_t windowStart(uintptr_t sp, uintptr_t stackEnd, size_t window);

private:
    QvmCoreState* core_;
    size_t window_;
    int32_t overflowCount_ = 0;
    int32_t building_ = 0;
};

} // namespace qvmplus
