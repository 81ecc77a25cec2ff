#include "player/stream/NetStreamVideoLink.h"

#include "player/display/SObject.h"
#include "player/stream/NetStreamCore.h"

namespace player {

void NetStreamVideoLink::attach(SObject* node, StreamVideoWatcher* watcher) {
    stream_.videoOutput().addVideoWatcher(watcher);
    stream_.videoOutput().attachVideo(node, 0, true);
}

void NetStreamVideoLink::detach(SObject* node, StreamVideoWatcher* watcher) {
    stream_.videoOutput().removeVideoWatcher(watcher);
    if (node) stream_.videoOutput().detachVideo(node);
}

void NetStreamVideoLink::release(SObject* node, StreamVideoWatcher* watcher) {
    NetStreamVideoOutput& output = stream_.videoOutput();
    output.removeVideoWatcher(watcher);
    if (!node) return;
    if (!node->collector()->collecting && !node->collector()->destroying)
        output.detachVideo(node);
    else
        output.forgetVideoNode(node);
}

void NetStreamVideoLink::clear(SObject* node) {
    stream_.videoOutput().clearVideoNode(node);
}

int32_t NetStreamVideoLink::videoWidth() {
    NetStreamVideoOutput& output = stream_.videoOutput();
    if (!output.videoWidth()) output.refreshVideoSize();
    return output.videoWidth();
}

int32_t NetStreamVideoLink::videoHeight() {
    NetStreamVideoOutput& output = stream_.videoOutput();
    if (!output.videoHeight()) output.refreshVideoSize();
    return output.videoHeight();
}

NetStreamVideoLink* videoLinkOf(NetStreamCore* stream) {
    return stream ? &stream->videoLink() : nullptr;
}

NetStreamCore* streamOfLegacyObject(ScriptObject* object) {
    return NetStreamCore::ofObject(object);
}

} // namespace player
