#include "player/net/peer/NetworkChange.h"

#include "player/net/p2p/Timer.h"
#include "player/net/rtmfp/RtmfpInstance.h"

namespace player {

void NetworkChangeRounds::startRound(rtmfp::RtmfpInstance* instance) {
    if (!timer_ && instance)
        timer_ = rtmfp::Ref<rtmfp::Timer>::adopt(instance->scheduleTimer(kRoundMs, 0, onTimer, this, 0));
    if (!timer_) {
        // No instance to time the round: the next change tries again.
        pending_ = false;
        return;
    }
    if (ping_) ping_();
}

void NetworkChangeRounds::stop() {
    rtmfp::stopTimer(timer_);
    pending_ = false;
}

void NetworkChangeRounds::onTimer(rtmfp::Timer* timer, uint32_t, void* context) {
    auto* self = static_cast<NetworkChangeRounds*>(context);
    if (timer != self->timer_) return;
    rtmfp::Ref<rtmfp::Timer> fired = std::move(self->timer_);
    timer->cancel();
    self->pending_ = false;
    if (self->sendPeerInfo_) self->sendPeerInfo_();
}

} // namespace player
