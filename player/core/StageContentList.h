// The display list a content file's timeline shows on, as the content file
// asks it: clearing a load takes the timeline's node off the list's root.
#pragma once

#include <cstdint>

#include "player/content/ContentDisplayList.h"

namespace player {

class DisplayList;

class StageContentList : public ContentDisplayList {
public:
    explicit StageContentList(DisplayList* list) : list_(list) {}
    // Removes the root's child at depth as placement removes it (a clip
    // with unload handlers waits for the next action step).
    void removeAtDepth(int32_t depth) override;
    DisplayList* list() const { return list_; }

private:
    DisplayList* list_;
};

// Removes every child of the list's root, those kept for unload handlers
// included.
void removeStageChildren(DisplayList* list);

} // namespace player
