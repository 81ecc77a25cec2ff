#include "player/core/CorePlayer.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlatformGlobalsHooks.h"
#include "player/media/StreamMessage.h"
#include "player/net/rtmp/NetConnectionList.h"
#include "player/net/rtmp/PeerFlowLink.h"
#include "player/net/rtmp/RtmpConnectionLink.h"
#include "player/net/rtmp/RtmpStreamSink.h"

namespace player {

void RtmpStreamSink::handleCommandMessage(StreamMessage* message) {
    delete message;
}

void RtmpConnectionLink::setPendingConnect(StreamMessage* message) {
    delete message;
}

bool RtmpConnectionLink::notifyStreamsSuspended(bool) {
    return true;
}

ThreadList* RtmpConnectionLink::threadList() {
    CorePlayer* p = player();
    return p ? &p->scriptClock().threadList() : nullptr;
}

NetworkDetector* RtmpConnectionLink::networkDetector() {
    NetConnectionList* list = NetConnectionList::of(player());
    return list ? list->networkDetector() : nullptr;
}

ProxyServer* RtmpConnectionLink::proxyServer() {
    CorePlayer* p = player();
    PlatformGlobalsHooks* hooks = p && p->globals() ? p->globals()->platformHooks() : nullptr;
    return hooks ? hooks->proxyServer() : nullptr;
}

bool RtmpConnectionLink::proxyDiscoveryEnabled() {
    CorePlayer* p = player();
    return p && p->globals() && p->globals()->settings.proxyDiscoveryEnable != 0;
}

int32_t RtmpConnectionLink::rootContentVersion() {
    CorePlayer* p = player();
    return p ? p->rootContentVersion() : 17;
}

void PeerSessionLink::sendMessage(StreamMessage* message, MessageChannel*) {
    delete message;
}

} // namespace player
