#include "player/stream/NetStreamVideoLink.h"

#include "player/display/SObject.h"
#include "player/stream/NetStreamCore.h"

namespace player {

void NetStreamVideoLink::attach(SObject* node, StreamVideoWatcher* watcher) {
    stream_.addVideoWatcher(watcher);
    stream_.attachVideo(node, 0, true);
}

void NetStreamVideoLink::detach(SObject* node, StreamVideoWatcher* watcher) {
    stream_.removeVideoWatcher(watcher);
    if (node) stream_.detachVideo(node);
}

void NetStreamVideoLink::release(SObject* node, StreamVideoWatcher* watcher) {
    stream_.removeVideoWatcher(watcher);
    if (!node) return;
    if (!node->collector()->collecting && !node->collector()->destroying)
        stream_.detachVideo(node);
    else
        stream_.forgetVideoNode(node);
}

void NetStreamVideoLink::clear(SObject* node) {
    stream_.clearVideoNode(node);
}

int32_t NetStreamVideoLink::videoWidth() {
    if (!stream_.videoWidth()) stream_.refreshVideoSize();
    return stream_.videoWidth();
}

int32_t NetStreamVideoLink::videoHeight() {
    if (!stream_.videoHeight()) stream_.refreshVideoSize();
    return stream_.videoHeight();
}

NetStreamVideoLink* videoLinkOf(NetStreamCore* stream) {
    return stream ? &stream->videoLink() : nullptr;
}

NetStreamCore* streamOfLegacyObject(ScriptObject* object) {
    return NetStreamCore::ofObject(object);
}

} // namespace player
