// The legacy object of a timeline or display node: a ScriptObject with 4
// slots and the owning timeline, which its display-timeline operation
// answers. The timeline type belongs to the content files; here it is
// opaque, and the player is told when the object goes so that the
// timeline drops its pointer.
#pragma once

#include "player/legacy/ScriptObject.h"

namespace player {

class DisplayScriptObject : public ScriptObject {
public:
    static DisplayScriptObject* create(ScriptThread* timeline, LegacyPlayer* player);
    // Tells the player (timelineObjectGone) before anything else goes.
    ~DisplayScriptObject() override;

    ScriptThread* displayTimeline() const override { return timeline_; }
    // The timeline went first (a removed clip whose object script still
    // holds): the object answers none from now on.
    void timelineGone() { timeline_ = nullptr; }

private:
    DisplayScriptObject(ScriptThread* timeline, LegacyPlayer* player);

    ScriptThread* timeline_;
};

// Applies a timeline's pending init object to its legacy object: each
// visible variable whose name is a display property goes to that property,
// every other one becomes a variable of the object (options 0). The
// timeline clears its pending pointer afterwards.
void applyInitObject(DisplayScriptObject* target, ScriptObject* initObject);

} // namespace player
