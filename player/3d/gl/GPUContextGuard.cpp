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
    const bool same = lastKind == kind && lastOwner == owner;
    const bool sibling = siblingKind != kNoSibling && lastKind == siblingKind && lastOwner == siblingOwner;
    ownerChanged_ = same ? resetWhenSame : !sibling;
    if (kind != kUntracked && !sibling) surface_->setLastOwner(kind, owner);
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
