// Events other threads raise for a connection (connection and stream
// status, the events of peer-to-peer groups): each a record on the
// connection's queue, delivered on the main thread by the network pass.
// Producers never touch script objects; the record carries texts, numbers
// and encoded values only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/legacy/ScriptAtom.h"

namespace player {

class NetConnection;
class RtmpStreamSink;

// What a group of a connection (the peer-to-peer layer) takes from the
// pass: a status with level "status" and the record's keys.
class NetGroupLink {
public:
    virtual ~NetGroupLink() = default;
    virtual bool hasScriptObject() = 0;
    struct Key {
        const char* name;
        // A number, a text, a flag, or encoded legacy data (decoded by the
        // receiver) by kind: 0 number, 1 text, 2 flag, 3 data.
        int kind;
        double number;
        std::string text;
        bool flag;
        const std::vector<uint8_t>* data;
    };
    virtual void dispatchGroupStatus(const char* code, const std::vector<Key>& keys) = 0;
};

// A group of a connection, told when the connection goes before it (it
// leaves its group and asks nothing more of the connection).
class NetConnectionGroup {
public:
    virtual ~NetConnectionGroup() = default;
    virtual void connectionGone() = 0;
};

// What a stream of a connection takes from the pass.
class NetStreamStatusLink {
public:
    virtual ~NetStreamStatusLink() = default;
    // Required.
    virtual bool hasScriptObject() = 0;
    virtual void dispatchStreamStatus(const char* code, const char* level) = 0;
    // Optional hook. Type 3: the multicast state goes back to its start.
    virtual void resetMulticast() {}
};

struct NetEventRecord {
    enum Type : uint32_t {
        kGroupIndex = 0,
        kGroupRequest = 1,
        kGroupObject = 2,
        kStreamMulticastReset = 3,
        kGroupPost = 4,
        kGroupMessage = 5,
        kStreamError = 6,
        kGroupName = 7,
        kGroupCode = 8,
        kGroupNeighbor = 9,
        kConnectionStatus = 10,
        kPeerInfo = 11,
        kStreamStatus = 12,
    };
    static constexpr int kMaxKeys = 3;

    uint32_t type = 0;
    NetStreamStatusLink* stream = nullptr;
    NetGroupLink* group = nullptr;
    // Cleared to cancel a type-10 record.
    NetConnection* connection = nullptr;
    std::string code;
    std::string level;
    std::string name;
    std::string peer;
    std::string spare;
    bool fromLocal = false;
    int32_t requestId = 0;
    uint64_t index = 0;
    std::string neighbor;
    std::vector<uint8_t> data;
    // Queued by pushDroppable: counted in the queue's droppable budget.
    bool droppable = false;
    // Extra info keys of types 10 and 12 (null-terminated) and their
    // values, counted while the record holds them.
    const char* keyNames[kMaxKeys + 1] = {};
    ScriptAtom keyValues[kMaxKeys] = {};
    NetEventRecord* next = nullptr;

    NetEventRecord() = default;
    ~NetEventRecord();
    NetEventRecord(const NetEventRecord&) = delete;
    NetEventRecord& operator=(const NetEventRecord&) = delete;
};

class NetEventQueue {
public:
    NetEventQueue() = default;
    ~NetEventQueue() { clear(); }
    NetEventQueue(const NetEventQueue&) = delete;
    NetEventQueue& operator=(const NetEventQueue&) = delete;

    // Appends (takes the record); any thread.
    void push(NetEventRecord* record);
    // Appends a record a peer can make without end (a group's routed
    // messages) while fewer than kMaxDroppableRecords such records, with
    // less than kMaxDroppableBytes of data, wait for the main thread;
    // past that the record is freed and counted in dropped(). True when
    // queued.
    static constexpr uint32_t kMaxDroppableRecords = 16384;
    static constexpr uint64_t kMaxDroppableBytes = uint64_t(16) << 20;
    bool pushDroppable(NetEventRecord* record);
    uint64_t dropped();
    // The head, unlinked; null when empty.
    NetEventRecord* pop();
    // Frees every record.
    void clear();
    bool empty();
    // Calls f on every record under the lock (cancelling records in place).
    template <class F>
    void forEach(F f) {
        CriticalSectionGuard guard(lock_);
        for (NetEventRecord* r = head_; r; r = r->next) f(*r);
    }

private:
    void append(NetEventRecord* record);
    // The droppable records' share of the queue (under the lock).
    void uncount(const NetEventRecord* record);

    NetEventRecord* head_ = nullptr;
    NetEventRecord* tail_ = nullptr;
    uint32_t droppableRecords_ = 0;
    uint64_t droppableBytes_ = 0;
    uint64_t dropped_ = 0;
    PlatformCriticalSection lock_;
};

} // namespace player
