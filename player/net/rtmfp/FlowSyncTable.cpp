#include "player/net/rtmfp/FlowSyncTable.h"

#include "player/net/rtmfp/RtmfpRecvFlow.h"

#include <iterator>

namespace rtmfp {

FlowSyncTable::~FlowSyncTable() {
    for (auto& entry : barriers_) release(entry.second);
    barriers_.clear();
}

void FlowSyncTable::release(Barrier& barrier) {
    for (Member& member : barrier.members) {
        if (member.flow->receiveMode() == RtmfpRecvFlow::kHold) member.flow->setReceiveMode(member.mode);
    }
    barrier.members.clear();
}

int FlowSyncTable::addFlowToBarrier(RtmfpRecvFlow* flow, uint32_t syncId, uint32_t expected) {
    if (!flow) return 0;
    const uint64_t key = uint64_t(syncId) << 32;
    auto found = barriers_.find(key);
    if (found == barriers_.end()) {
        Barrier barrier;
        barrier.expected = expected ? expected : 1;
        found = barriers_.emplace(key, std::move(barrier)).first;
    }
    Barrier& barrier = found->second;
    Member member{Ref<RtmfpRecvFlow>(flow), flow->receiveMode()};
    if (member.mode == RtmfpRecvFlow::kSequenced) flow->setReceiveMode(RtmfpRecvFlow::kHold);
    barrier.members.push_back(std::move(member));
    if (barrier.members.size() >= barrier.expected) {
        release(barrier);
        barriers_.erase(found);
    }
    return 1;
}

void FlowSyncTable::forgetFlow(RtmfpRecvFlow* flow) {
    for (auto at = barriers_.begin(); at != barriers_.end();) {
        std::vector<Member>& members = at->second.members;
        for (auto member = members.begin(); member != members.end();) {
            if (member->flow != flow) {
                ++member;
                continue;
            }
            member = members.erase(member);
        }
        at = members.empty() ? barriers_.erase(at) : std::next(at);
    }
}

} // namespace rtmfp
