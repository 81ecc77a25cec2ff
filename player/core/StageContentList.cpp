#include "player/core/StageContentList.h"

#include "player/display/DisplayList.h"

namespace player {

void StageContentList::removeAtDepth(int32_t depth) {
    if (list_ && list_->root()) list_->removeAtDepth(list_->root(), depth, nullptr);
}

} // namespace player
