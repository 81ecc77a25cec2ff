// The player's text fields: the engine of every edit-text node.
#include "player/core/CorePlayer.h"
#include "player/display/SObject.h"
#include "player/text/richedit/RichEdit.h"

namespace player {

RichEdit* CorePlayer::createRichEdit(SObject* node) {
    if (!node || !node->character || node->character->kind != kEditTextChar) return nullptr;
    return new richtext::RichEdit(this, node);
}

} // namespace player
