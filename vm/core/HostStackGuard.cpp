#include "vm/core/HostStackGuard.h"

#include "gc/GCHeap.h"
#include "gc/Platform.h"
#include "vm/core/QvmCoreState.h"
#include "vm/errors/ErrorIds.h"

namespace qvmplus {

namespace {

uintptr_t stackPointer() {
    return uintptr_t(__builtin_frame_address(0));
}

// Puts the limit back on every way out of building the error.
struct BuildingScope {
    explicit BuildingScope(int32_t& building) : building_(building) { building_ += 1; }
    ~BuildingScope() { building_ -= 1; }
    int32_t& building_;
};

} // namespace

uintptr_t HostStackGuard::windowStart(uintptr_t sp, uintptr_t stackEnd, size_t window) {
    const uintptr_t floor = stackEnd + kEndGap;
    return sp > floor + window ? sp - window : floor;
}

void HostStackGuard::bind() {
    const uintptr_t top = uintptr_t(HXgc::platformStackBase());
    const uintptr_t end = top - HXgc::platformStackSize();
    const uintptr_t start = windowStart(stackPointer(), end, window_);
    overflowCount_ = 0;
    core_->errorBuildRoom = kBuildRoom;
    core_->setNativeStackBound(start + kReserve);
}

void HostStackGuard::overflow(Toplevel* toplevel) {
    (void)toplevel;
    // An overflow while the error is made: there is no error to give.
    if (building_ > 0) HXgc::GCHeap::abortOutOfMemory();
    overflowCount_ += 1;
    {
        BuildingScope scope(building_);
        core_->setCodeStackLimit(core_->nativeStackLimit - kBuildRoom);
        // The error is thrown from inside; the scope and the limit below
        // are restored by the unwinding.
        struct Restore {
            QvmCoreState* core;
            ~Restore() { core->setCodeStackLimit(core->nativeStackLimit - kHandlerRoom); }
        } restore{core_};
        core_->raiseErrorOfClass(ErrorClass::kError, kStackOverflowError);
    }
}

void HostStackGuard::afterCatch(int32_t, uintptr_t frameAt) {
    if (overflowCount_ == 0) return;
    // Where the handler runs, not where this call runs: the frames of the
    // calls that bring the catch here differ from build to build, and a
    // handler just above the limit must get it back in every build.
    if (frameAt >= core_->nativeStackLimit) {
        overflowCount_ = 0;
        core_->setCodeStackLimit(core_->nativeStackLimit);
    }
}

} // namespace qvmplus
