// The display node of a timeline as the content-file player asks it: its
// parent, the content version it answers, and the player owning its
// timeline. The display list implements it.
#pragma once

namespace player {

class ScriptPlayer;

class ContentNode {
public:
    virtual ~ContentNode() = default;
    virtual ContentNode* parentNode() const = 0;
    virtual int contentVersion() const = 0;
    // The owner of the node's timeline, or null.
    virtual ScriptPlayer* timelineOwner() const = 0;
};

} // namespace player
