#include "player/core/StageContentList.h"

#include "player/display/DisplayList.h"
#include "player/display/SObject.h"

namespace player {

void StageContentList::removeAtDepth(int32_t depth) {
    if (list_ && list_->root()) list_->removeAtDepth(list_->root(), depth, nullptr);
}

void removeStageChildren(DisplayList* list) {
    SObject* root = list ? list->root() : nullptr;
    while (root && root->firstChild) {
        SObject* first = root->firstChild;
        if (list->removeNode(&root->firstChild) == 0) list->destroyUnloadedClips();
        if (root->firstChild == first) break; // it stays: nothing more can be done here
    }
}

} // namespace player
