// The group core of an instance, made by the first group join: it owns the
// joined groups, knows which link owns each group flow and is the listener
// of every group-core flow. It classifies incoming flows by their metadata,
// dispatches their messages by flow kind, checks join requests and, every
// ten seconds, chooses which neighbours may fetch objects from this peer.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "player/net/p2p/ParkMillerRandom.h"
#include "player/net/p2p/Timer.h"
#include "player/net/p2p/UInt256.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpPlatform.h"

namespace rtmfp {

class RtmfpSession;

namespace overlay {

class GroupNeighbor;
class RtmfpGroup;
class RtmfpGroupListener;

class GroupManager : public GroupCoreHook, public RtmfpListener {
public:
    // Flow kinds, by metadata code.
    static constexpr int kJoinKind = 256;
    static constexpr int kControlKind = 272;
    static constexpr int kRoutingKind = 288;
    static constexpr int kReplicationKind = 304;
    static constexpr int kStreamLinkInKind = 320;
    static constexpr int kStreamLinkOutKind = 336;
    static constexpr int kStreamDataKind = 352;
    static constexpr int kPostingControlKind = 368;
    static constexpr int kPostingDataKind = 384;
    static constexpr uint32_t kFlowOption = 65536;
    static constexpr uint32_t kSelectionPeriod = 10000;
    // Join request options.
    static constexpr uint64_t kGroupIdOption = 0;
    static constexpr uint64_t kProofOption = 1;
    static constexpr uint64_t kTargetOption = 3;

    // The instance's manager, made (and started) when missing; null when
    // it cannot start.
    static GroupManager* forInstance(RtmfpInstance* instance);
    // Null when closing, without an id or listener, or when the group is
    // joined already.
    static RtmfpGroup* joinGroup(RtmfpInstance* instance, const char* groupIdText, const char* authText,
                                 RtmfpGroupListener* listener, void* listenerContext);

    explicit GroupManager(RtmfpInstance* instance);
    ~GroupManager() override;
    bool ready() const { return ready_; }

    RtmfpGroup* join(const Blob& groupId, const Blob* auth, RtmfpGroupListener* listener, void* context);
    void leaveGroup(RtmfpGroup* group);
    RtmfpGroup* groupFor(const uint8_t* id, uint32_t length) const;
    // A group-core flow: in session (when given) or towards epd and the
    // addresses. The caller's reference, or null.
    RtmfpSendFlow* openFlow(uint32_t code, RtmfpSession* session, const std::string& epd,
                            const NetAddress* const* addresses, uint32_t count, uint32_t hint, int priority,
                            void* context);
    void bindNeighborFlow(GroupNeighbor* neighbor, RtmfpSendFlow* flow);
    void unbindNeighborFlow(RtmfpSendFlow* flow);
    GroupNeighbor* neighborOfFlow(RtmfpSendFlow* flow) const;

    uint32_t randomNumber() { return random_.next(); }
    double randomFraction() { return double(random_.next()) / double(randomModulus()); }
    static constexpr uint32_t randomModulus() { return ParkMillerRandom::maxValue(); }

    void closeAll() override;
    void selectPartners();
    // The peer key (endpoint discriminator bytes naming a peer id) of a
    // session's far end, or of a 32-byte peer id.
    std::string farPeerKey(const RtmfpSession* session) const;
    static std::string peerKeyOfId(const uint8_t* id, uint32_t length);
    bool ringAddressOf(const std::string& peerKey, UInt256* out) const;

    RtmfpInstance* instance() const { return instance_; }
    const UInt256& localRingAddress() const { return localRingAddress_; }
    const std::string& localPeerKey() const { return localPeerKey_; }
    int chosenCount() const { return chosenCount_; }
    int partnersByRate = 3;
    int partnersRandom = 1;
    // Join requests refused (malformed, unknown group, wrong proof).
    uint64_t refusedJoins = 0;

    void onIncomingFlow(RtmfpRecvFlow* flow) override;
    void onFlowMessage(RtmfpRecvFlow* flow, void* context, const uint8_t* bytes, uint32_t length,
                       uint64_t firstSequenceNumber, uint32_t fragmentCount) override;
    void onRecvFlowClosed(RtmfpRecvFlow* flow, void* context, int error) override;
    int onSendFlowWritable(RtmfpSendFlow* flow, void* context) override;
    void onSendFlowClosed(RtmfpSendFlow* flow, void* context, int exceptionCode) override;

private:
    static void onSelectionTimer(Timer* timer, uint32_t now, void* manager);
    void onJoinRequest(RtmfpRecvFlow* flow, const uint8_t* bytes, uint32_t length);

    RtmfpInstance* instance_;
    int chosenCount_ = 0;
    UInt256 localRingAddress_;
    std::string localPeerKey_;
    std::map<RtmfpSendFlow*, GroupNeighbor*> neighborsByFlow_;
    std::map<std::string, Ref<RtmfpGroup>> groups_;
    ParkMillerRandom random_;
    Ref<Timer> selectionTimer_;
    bool ready_ = false;
};

} // namespace overlay
} // namespace rtmfp
