#include "player/render/soft/RenderHost.h"

#include "player/render/soft/fills/GradRampHashTable.h"

namespace player {

GradRampHashTable& RenderHost::gradientRamps() {
    return *sharedGradientRamps();
}

const std::shared_ptr<GradRampHashTable>& RenderHost::sharedGradientRamps() {
    if (!gradientRamps_) gradientRamps_ = std::make_shared<GradRampHashTable>();
    return gradientRamps_;
}

} // namespace player
