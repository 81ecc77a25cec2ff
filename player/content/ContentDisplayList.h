// The display list a timeline shows on, as the content-file player asks it:
// when a load is cleared, the node of its timeline leaves the list's root.
// The player core implements it over the display list.
#pragma once

#include <cstdint>

namespace player {

class ContentDisplayList {
public:
    virtual ~ContentDisplayList() = default;
    // Removes the child of the root node at depth, as placement removes it.
    virtual void removeAtDepth(int32_t depth) = 0;
};

} // namespace player
