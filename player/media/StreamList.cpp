#include "player/media/StreamList.h"

namespace player {

StreamNode* StreamList::add(MicrophoneStream* stream, void** backSlot) {
    for (StreamNode* n = head_; n; n = n->next)
        if (n->stream == stream) return n;
    auto* node = new StreamNode;
    node->stream = stream;
    node->backSlot = backSlot;
    node->next = head_;
    head_ = node;
    return node;
}

void StreamList::remove(MicrophoneStream* stream) {
    for (StreamNode** p = &head_; *p; p = &(*p)->next) {
        StreamNode* n = *p;
        if (n->stream != stream) continue;
        *p = n->next;
        if (n->backSlot) *n->backSlot = nullptr;
        delete n;
        return;
    }
}

void StreamList::clear() {
    while (StreamNode* n = head_) {
        head_ = n->next;
        if (n->backSlot) *n->backSlot = nullptr;
        delete n;
    }
}

int StreamList::count() const {
    int c = 0;
    for (StreamNode* n = head_; n; n = n->next) ++c;
    return c;
}

} // namespace player
