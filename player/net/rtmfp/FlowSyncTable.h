// The synchronisation barriers of one receiving stream: a far end that
// switches a stream to other flows asks that each flow be held at a
// synchronisation point (an id and the number of flows) until every flow of
// the switch has reached it. A flow is held by putting it in receive mode 2
// and let go by giving it back the mode it had.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class RtmfpRecvFlow;

class FlowSyncTable : public RefObject {
public:
    ~FlowSyncTable() override;

    // The flow reached the point syncId of a switch of expected flows (0
    // counts as 1; a later request keeps the first count). 1, or 0 when
    // the flow is null.
    int addFlowToBarrier(RtmfpRecvFlow* flow, uint32_t syncId, uint32_t expected);
    // A flow that closed leaves every barrier (a barrier it was alone in
    // goes), so that a far end opening and closing flows at a barrier that
    // never completes leaves nothing behind.
    void forgetFlow(RtmfpRecvFlow* flow);
    // Barriers still waiting for flows.
    size_t pendingBarriers() const { return barriers_.size(); }

private:
    struct Member {
        Ref<RtmfpRecvFlow> flow;
        int mode;
    };
    struct Barrier {
        uint32_t expected = 1;
        std::vector<Member> members;
    };
    static void release(Barrier& barrier);

    std::map<uint64_t, Barrier> barriers_;
};

} // namespace rtmfp
