// The player's text fields: the engine of every edit-text node.
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/display/ActionList.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/text/richedit/RichEdit.h"

namespace player {

namespace {
// The action kind of the legacy scroll notification of a text field.
constexpr int32_t kLegacyScrollAction = 20;
} // namespace

RichEdit* CorePlayer::createRichEdit(SObject* node) {
    if (!node || !node->character || node->character->kind != kEditTextChar) return nullptr;
    return new richtext::RichEdit(this, node);
}

void CorePlayer::fieldScrolled(SObject* node, bool legacy) {
    if (!node) return;
    if (!legacy) {
        if (void* object = node->getScriptObject()) dispatchDisplayEvent(object, "scroll", false);
        return;
    }
    // The legacy notification: an action of its kind queued for the node's
    // movie while the node is on a display list.
    DisplayList* list = node->displayList();
    ScriptPlayer* movie = node->character ? node->character->owner : nullptr;
    if (list && list->actionList && movie)
        list->actionList->queueAction(this, nullptr, 0, node->parent ? node->parent->timeline : nullptr,
                                      kLegacyScrollAction, movie->securityContext(), node);
}

} // namespace player
