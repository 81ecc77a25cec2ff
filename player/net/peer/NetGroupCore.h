// One group of an "rtmfp:" connection as the player sees it: the group
// handle joined through the connection's group layer, the operations the
// script side asks for (each run on the connection's network thread), and
// the handle's events turned into records on the connection's event queue
// for the main thread. Calls made while the connection is not running
// answer empty results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/net/rtmfp/groups/GroupManager.h"
#include "player/net/rtmp/NetEventQueue.h"

namespace player {

class NetConnection;
class RtmfpConnection;

class NetGroupCore : public rtmfp::groups::GroupListener, public NetConnectionGroup {
public:
    // The link receives the records' status reports on the main thread.
    NetGroupCore(NetConnection* connection, NetGroupLink* link);
    ~NetGroupCore() override;
    NetGroupCore(const NetGroupCore&) = delete;
    NetGroupCore& operator=(const NetGroupCore&) = delete;

    // Joins the specifier on the network thread; false without a handle.
    // A join queues "NetGroup.Connect.Success" there, ahead of anything
    // the handle reports (a neighbour may connect at once).
    bool join(const std::string& specifier);
    bool joined() const { return handle_ != nullptr; }
    NetConnection* connection() const { return connection_; }
    // Leaves the group and detaches the records still queued for it.
    void close();
    // The connection goes first: the group is left while its session
    // still runs, and nothing more is asked of the connection.
    void connectionGone() override {
        close();
        connection_ = nullptr;
    }
    // A status record of the group, with no handle involved (the join's).
    void queueCode(const char* code, const char* level);

    // ---- Operations (main thread)
    // 1 posted, 0 refused.
    int post(const std::vector<uint8_t>& bytes);
    // 0 or 1 sent (1: this member was the nearest), -1 no route, -2 refused.
    int sendToNearest(const std::vector<uint8_t>& bytes, const std::string& address, const char* rangeStart,
                      const char* rangeEnd);
    int sendToNeighbors(const std::vector<uint8_t>& bytes, int mode);
    int receiveMode();
    void setReceiveMode(int mode);
    int replicationStrategy();
    void setReplicationStrategy(int strategy);
    double estimatedMemberCount();
    int neighborCount();
    std::string coverageFrom();
    std::string coverageTo();
    void updateHave(bool add, uint64_t first, uint64_t last);
    void updateWant(bool add, uint64_t first, uint64_t last);
    void writeRequested(uint32_t requestId, const std::vector<uint8_t>& bytes);
    void denyRequested(uint32_t requestId);
    bool addNeighbor(const std::string& peerId, bool asMember);
    // 64 lower-case digits, empty for a text that is no peer id.
    std::string groupAddressOf(const std::string& peerId);
    // The eight rates; false when the group is not joined.
    bool rates(double (&figures)[8]);

    // ---- The handle's events (network thread)
    void onNeighborConnect(rtmfp::groups::GroupHandle*, void*, const std::string& groupAddress,
                           const std::string& peerId) override;
    void onNeighborDisconnect(rtmfp::groups::GroupHandle*, void*, const std::string& groupAddress,
                              const std::string& peerId) override;
    void onLocalCoverageNotify(rtmfp::groups::GroupHandle*, void*) override;
    void onPublishNotify(rtmfp::groups::GroupHandle*, void*, const std::string& name) override;
    void onUnpublishNotify(rtmfp::groups::GroupHandle*, void*, const std::string& name) override;
    void onPostingNotify(rtmfp::groups::GroupHandle*, void*, const uint8_t* bytes, uint32_t length) override;
    void onSendToNotify(rtmfp::groups::GroupHandle*, void*, const std::string& from, bool fromLocal,
                        const uint8_t* bytes, uint32_t length) override;
    void onFetchSendNotify(rtmfp::groups::GroupHandle*, void*, uint64_t index) override;
    void onFetchFailed(rtmfp::groups::GroupHandle*, void*, uint64_t index) override;
    void onReplicationRequest(rtmfp::groups::GroupHandle*, void*, uint64_t index,
                              uint32_t requestId) override;
    void onFetchResult(rtmfp::groups::GroupHandle*, void*, uint64_t index, const uint8_t* bytes,
                       uint32_t length) override;

private:
    RtmfpConnection* transport() const;
    // Queued records of the group reach no one.
    void detachRecords();
    // Runs fn with the open handle on the network thread; false when the
    // connection is not running or the group is not joined.
    template <class F>
    bool onHandle(F fn);
    // A new record of this group, queued by push.
    NetEventRecord* record(uint32_t type, const char* code) const;
    void push(NetEventRecord* record);

    class Relay;

    NetConnection* connection_;
    NetGroupLink* link_;
    // Counted on the network thread only: moved, never copied, elsewhere.
    rtmfp::Ref<rtmfp::groups::GroupHandle> handle_;
    // The handle's listener, which outlives this core until the handle
    // is closed on the network thread.
    Relay* relay_ = nullptr;
};

} // namespace player
