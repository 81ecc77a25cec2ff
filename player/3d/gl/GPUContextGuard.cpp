#include "player/3d/gl/GPUContextGuard.h"

#include "player/core/PlayerQvmCore.h"
#include "player/render/gl/view/Context3DSurface.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace player {

GPUContextGuard::GPUContextGuard(Context3DSurface* surface, uint32_t kind, const void* owner,
                                 uint32_t siblingKind, const void* siblingOwner, bool resetWhenSame,
                                 qvmplus::Toplevel* toplevel)
    : surface_(surface) {
    if (!surface_) return;
    if (!surface_->mayUseGL()) {
        if (toplevel) {
            auto* core = static_cast<PlayerQvmCore*>(toplevel->core());
            core->raiseErrorWithArgs(toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassError),
                                     3768, nullptr, 0);
        }
        return;
    }
    unavailable_ = !surface_->isAvailable();
    surface_->lockEnter();
    locked_ = true;
    uint32_t lastKind = 0;
    const void* lastOwner = nullptr;
    surface_->lastOwner(lastKind, lastOwner);
    // Work marked as the first to find another user's state: the owner's
    // work of the sibling kind has not found it yet.
    const bool unseen = (lastKind & kChangeUnseen) != 0;
    lastKind &= ~uint32_t(kChangeUnseen);
    const bool same = lastKind == kind && lastOwner == owner;
    const bool sibling = siblingKind != kNoSibling && lastKind == siblingKind && lastOwner == siblingOwner;
    ownerChanged_ = same ? resetWhenSame : !sibling || unseen;
    if (kind != kUntracked && !(sibling && !unseen)) {
        // Another user's state found by this kind alone is still news to
        // the sibling kind (resource work between two draws must not hide
        // from the second draw that the 2D renderer ran before it).
        const bool siblingUnaware = siblingKind != kNoSibling && (same ? unseen : !sibling);
        surface_->setLastOwner(kind | (siblingUnaware ? uint32_t(kChangeUnseen) : 0u), owner);
    }
    if (!unavailable_) {
        madeCurrent_ = surface_->makeCurrent(ownerChanged_);
        makeCurrentFailed_ = !madeCurrent_;
    }
}

GPUContextGuard::~GPUContextGuard() {
    if (!locked_) return;
    if (madeCurrent_) surface_->releaseCurrent();
    surface_->lockLeave();
    if (!unavailable_) surface_->endUse();
}

} // namespace player
