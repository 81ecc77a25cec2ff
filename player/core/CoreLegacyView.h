// The player's legacy view of its display lists: the content timelines'
// view (names, levels, paths, the timelines' legacy objects) under the
// root movie's main timeline, and the keyboard focus of the lists, whose
// changes reach display objects of the current script machine as
// "focusIn" and "focusOut" events.
#pragma once

#include "player/content/TimelineLegacyView.h"

namespace player {

class CorePlayer;

class CoreLegacyView : public TimelineLegacyView {
public:
    explicit CoreLegacyView(CorePlayer* player);

    ScriptThread* rootTimeline() override;
    // The timeline of a global scope is at level 15999.
    int32_t levelOf(ScriptThread* timeline) override;
    DisplayList* displayListOf(SObject* node) override;
    SObject* focusedNode(DisplayList* list) override;
    void setFocusedNode(DisplayList* list, SObject* node) override;
    bool isLegacyContent(SObject* node) override;
    void dispatchFocusEvent(SObject* node, const char* type, SObject* related, int32_t direction) override;

private:
    CorePlayer* core_;
};

} // namespace player
