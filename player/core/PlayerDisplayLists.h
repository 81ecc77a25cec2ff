// The display lists the player makes: the stage's list as the player holds
// it, lists of its own shown in no window, and the lists of the windows made
// after the first (CoreStage.cpp).
#pragma once

#include <memory>
#include <vector>

#include "player/core/PlayerPart.h"
#include "player/core/StageContentList.h"

namespace HXgc {
class GCRoot;
}

namespace player {

class DisplayList;

class PlayerDisplayLists final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // Takes the stage display list into the player's list of display lists
    // (the one before leaves it).
    void setStageDisplayList(DisplayList* stage);
    // A display list of the player's own, shown in no window: content that
    // must run without being seen (extension libraries) loads into one. The
    // list shares the player's action queues; the root keeps it alive.
    struct PrivateDisplayList {
        PrivateDisplayList();
        ~PrivateDisplayList();
        DisplayList* list = nullptr;
        std::unique_ptr<StageContentList> content;
        std::unique_ptr<HXgc::GCRoot> root;
    };
    // Null when the list cannot be made.
    std::unique_ptr<PrivateDisplayList> createPrivateDisplayList();
    // Removes what it shows and frees it.
    void destroyPrivateDisplayList(std::unique_ptr<PrivateDisplayList> list);
    // The display list of a window made after the first (the first shows
    // the stage display list): a list of the player's own, in the player's
    // list of display lists, freed with the stage. Null when none can be
    // made.
    DisplayList* createWindowDisplayList();
    // A later window has closed: its list is freed (nothing for a list that
    // is not a window's).
    void destroyWindowDisplayList(DisplayList* list);
    // Every later window's list goes (the stage's teardown).
    void destroyWindowDisplayLists();
    // A display list is going: out of the player's list of display lists,
    // no longer the one input last came to, the current window no longer
    // when the list was that window's, and none of its nodes keeps the
    // focus. A second call changes nothing.
    void removeDisplayList(DisplayList* list);

private:
    std::vector<std::unique_ptr<PrivateDisplayList>> windowLists_;
};

} // namespace player
