// The scope of GL work of a 3D context: it takes the surface's lock, makes
// the shared GL context current and says whether another user held the
// lock since the last work of this kind, in which case the GL state the
// context remembers no longer holds.
#pragma once

#include <cstdint>

namespace qvmplus {
class Toplevel;
}

namespace player {

class Context3DSurface;

class GPUContextGuard {
public:
    // The kinds of GL work.
    enum Kind : uint32_t {
        kRenderer2D = 4,
        kCommands = 5,
        kResources = 6,
        kTeardown = 10,
        kUntracked = 21,
        kNoSibling = 22,
        // Added to the kind a surface keeps as its last owner's: that work
        // found another user's state, and the owner's work of the sibling
        // kind has not run since.
        kChangeUnseen = 0x10000,
    };

    // Work of kind for owner. Work of the sibling kind and owner is the
    // owner's own: it does not count as a change of owner, unless that work
    // was the first to find another user's state since the owner's last
    // work of this kind. With a toplevel, GL forbidden by the runtime
    // raises 3768.
    GPUContextGuard(Context3DSurface* surface, uint32_t kind, const void* owner, uint32_t siblingKind,
                    const void* siblingOwner, bool resetWhenSame = false,
                    qvmplus::Toplevel* toplevel = nullptr);
    ~GPUContextGuard();
    GPUContextGuard(const GPUContextGuard&) = delete;
    GPUContextGuard& operator=(const GPUContextGuard&) = delete;

    bool ok() const { return locked_ && !makeCurrentFailed_ && !unavailable_; }
    bool ownerChanged() const { return ownerChanged_; }

private:
    Context3DSurface* surface_;
    bool makeCurrentFailed_ = false;
    bool unavailable_ = false;
    bool locked_ = false;
    bool madeCurrent_ = false;
    bool ownerChanged_ = false;
};

} // namespace player
