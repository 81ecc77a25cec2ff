// Allocation telemetry: every new script object with its type, the player's
// allocations reported by category name, the collector's internal
// allocations of at least the threshold ("allalloctraces"), size changes of
// reported objects and frees of reported objects, each with the script
// stack at its allocation. Stacks are numbered once and sent as
// ".memory.stackIdMap"; the method names go out as the stack sampler's.
// Events are buffered (1000) and written at each frame's flush, at the
// collector's sweeps and reaps (before anything reported can die) and when
// the buffer fills.
//
// The collector reaches it as the memory sampler of its collector (object
// types, table and list changes) and through the heap's allocation hooks,
// which it turns on only while recording. Re-entry guards keep the
// sampler's own work (names, strings, the session's writes) out of what it
// records.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "gc/GCCallback.h"
#include "player/core/TelemetryAddressTable.h"
#include "player/core/TelemetryCycleClock.h"
#include "player/core/TelemetrySampler.h"
#include "player/telemetry/Telemetry.h"

namespace player {

class QmfTraits;
class TelemetryQmfWriter;

class TelemetryMemorySampler : public TelemetrySampler, public HXgc::GCCallback {
public:
    static constexpr uint32_t kEvents = 1000;
    static constexpr uint32_t kDefaultThreshold = 1024;

    explicit TelemetryMemorySampler(qvmplus::QvmCore* core);
    ~TelemetryMemorySampler() override;

    // "alloctraces": new objects and what the player names.
    void startObjectTraces(Telemetry* session);
    // "allalloctraces": the collector's internal allocations of at least
    // threshold bytes too (recorded only while object traces run).
    void startAllTraces(Telemetry* session, uint32_t threshold);
    // Sends the buffered events, then new method names and stacks.
    void flushEvents();
    void stopAllocationRecording();
    bool objectTracesOn() const { return objectTracesOn_; }
    // Until endAttribution, what the collector allocates (and frees of it)
    // is counted into *counter instead of being reported: the internal
    // structures an object builds, reported as part of that object's size.
    void beginAttribution(int32_t* counter);
    void endAttribution();
    // The allocation sampler of the collector the calling thread is in,
    // when it records allocations; else null.
    static TelemetryMemorySampler* recordingHere();

    void stop() override;
    void flush() override;
    void takeSample() override;
    size_t memorySize() const override;
    void forgetSession() override;

    // ---- IMemorySampler
    int32_t samplerKind() const override { return kTelemetrySampler; }
    void recordObjectType(const void* item, uintptr_t kind) override;
    void recordNamedAllocation(const void* item, const char* typeName, size_t size) override;
    void recordAllocation(const void* item, size_t size) override;
    void recordDeallocation(const void* item, size_t size) override;
    void recordResize(const void* item) override;
    void recordOwner(const void* item, const void* owner) override;
    void storageChanged(const void* tableOrList) override { recordResize(tableOrList); }
    void dynamicTableCreated(const void* owner, const void* table) override { recordOwner(table, owner); }

    // ---- GCCallback: the events go out before anything can die.
    void presweep() override;
    // After them, the deletes they queued.
    void postsweep() override;
    void prereap() override;
    void postreap() override;
    bool wantsObjectReaps() const override { return false; }

private:
    // kDelete: the free of an item whose event was sent, kept for the batch.
    enum Kind : uint32_t { kNewObject = 0, kResize = 1, kInternal = 2, kNamed = 3, kDelete = 4 };
    class MemoryRecord;
    // One of the three records while a flush runs: the stream's writer
    // and the bytes every record of it starts with (none yet: 0).
    struct Form {
        const char* name;
        const QmfTraits* traits;
        bool passes = false;
        TelemetryQmfWriter* writer = nullptr;
        uint8_t prefix[16];
        uint32_t prefixLength = 0;
    };
    struct Event {
        uint32_t kind;
        uintptr_t typeWord;
        char name[32];
        const void* object;
        uint64_t size;
        uint32_t stackId;
        uint64_t time;
        // Freed before it was sent: the free's time (0: not freed).
        uint64_t freedAt;
        // The mark byte of a script object that carries its state there.
        uint8_t* mark;
    };
    // pendingObjects_' marks of an item whose event was sent: a script
    // object, anything else.
    static constexpr int32_t kSent = -1;
    static constexpr int32_t kSentOther = -2;

    bool guarded() const { return recordingEvent_ || flushingEvents_ || inStackFlush_ || inTakeSample_; }
    // False when nothing was recorded.
    bool recordEvent(uint32_t kind, const void* object, uint64_t size, uintptr_t typeWord, const char* name);
    // The stack's id (0 for an empty stack), numbered on first sight.
    uint32_t stackId();
    // The id of a stack of method ids, numbered on first sight.
    uint32_t numberedStack(const uint32_t* ids, uint32_t depth);
    void sendStacks();
    uint64_t currentSize(const void* object) const;
    // The mark byte of an item of the core's collector (null for anything
    // else, an address inside an item too).
    uint8_t* itemMark(const void* item) const;
    // The mark byte of an object of the core's collector that was reported
    // as made (recordObjectType), else null.
    uint8_t* newObjectMark(const void* object) const;
    // Reported, and its event already sent.
    bool sent(const void* item) const;
    // The unsent new-object event of a marked object, or -1.
    int32_t unsentEventOf(const void* object) const;
    // Session microseconds through the cycle clock.
    uint64_t eventTime();
    std::string typeName(uintptr_t typeWord) const;
    void writeNewObject(const Event& e, uint64_t size, const char* type);
    void writeDelete(uint64_t time, const void* object);
    // A delete in the event buffer (written at once when it is full).
    void queueDelete(uint64_t time, const void* object);
    void prepareForm(Form& form);
    // Straight into the stream when the form's prefix and the type's
    // reference (typeLength 0: none) are known, else the usual way.
    void writeRecord(Form& form, uint64_t time, const void* object, uint64_t size, uint32_t stackId,
                     const char* type, const uint8_t* typeRef, uint32_t typeRefLength);
    void setHooks(bool on);

    Event* events_ = nullptr;
    uint32_t eventCount_ = 0;
    bool recordingEvent_ = false, flushingEvents_ = false, inStackFlush_ = false, inTakeSample_ = false;
    bool objectTracesOn_ = false;
    bool allTracesOn_ = false;
    bool hooksOn_ = false;
    uint32_t threshold_ = kDefaultThreshold;
    // Reported objects: their unsent event's index, or a sent mark. A
    // script object of the collector is never entered: the traced and
    // pending flags of its mark byte stand for it, so that a free (most of
    // them in no address order) costs no lookup in a table of every live
    // object.
    TelemetryAddressTable<int32_t> pendingObjects_;
    TelemetryAddressTable<const void*> owners_;
    // Reported internal allocations: their unsent event's index, or kSentOther.
    TelemetryAddressTable<int32_t> internalObjects_;
    // The running attribution's counter (null: none) and what it counted.
    int32_t* attributionCounter_ = nullptr;
    TelemetryAddressTable<uint64_t> attributedSizes_;
    // Stack records back to back: depth, then the ids.
    std::vector<uint32_t> stacks_;
    size_t stacksSentTo_ = 0;
    // Stack record hash → (offset in stacks_, id).
    std::unordered_multimap<uint32_t, std::pair<uint32_t, uint32_t>> stackIds_;
    uint32_t nextStackId_ = 1;
    // The stack of the last event and its id (0: none): objects made in a
    // loop come from one stack, found again without numbering its methods.
    qvmplus::MethodInfo* lastMethods_[kMaxDepth];
    uint32_t lastFound_ = 0;
    uint32_t lastStackId_ = 0;
    // The type text of the last type word, while a flush runs.
    uintptr_t lastTypeWord_ = 0;
    std::string lastTypeName_;
    // The time of the collection or reap that runs (0: none).
    uint64_t collectionTime_ = 0;
    TelemetryCycleClock eventClock_;
    Telemetry* clockSession_ = nullptr;
    // While a flush writes: the session's batch, the three forms, and the
    // last type text with its reference in the stream.
    Telemetry::DirectRecords* direct_ = nullptr;
    Form newForm_, deleteForm_, updateForm_;
    const char* cachedType_ = nullptr;
    uint8_t cachedTypeRef_[8];
    uint32_t cachedTypeLength_ = 0;
};

// While it lives, what the collector allocates is counted into counter,
// when the calling thread's collector has an allocation sampler recording
// (nothing happens otherwise).
class AllocationAttribution {
public:
    explicit AllocationAttribution(int32_t* counter);
    ~AllocationAttribution();
    AllocationAttribution(const AllocationAttribution&) = delete;
    AllocationAttribution& operator=(const AllocationAttribution&) = delete;
    // The sampler that counts (null: none).
    TelemetryMemorySampler* sampler() const { return sampler_; }

private:
    TelemetryMemorySampler* sampler_;
};

} // namespace player
