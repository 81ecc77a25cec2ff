// The VM's sampling profiler. While recording it writes a compact log into
// one preallocated buffer: a sample of the script call stack for every
// elapsed millisecond, a record for each allocation it is told of, the type
// of each new script object (the allocation's record rewritten in place) and
// a record for each recorded object that is freed. The sampler package's
// natives read and control it. Records are in native byte order, each 8-byte
// aligned; object, kind and frame words are pointer-sized (the buffer never
// leaves the process).
//
// Only the collector's allocation hooks and the call-stack entries reach it
// from the VM; the 1 ms flag timer writes nothing but the pending flag.
#pragma once

#include <cstdint>
#include <vector>

#include "gc/GCRoot.h"
#include "gc/GCSampler.h"
#include "gc/PointerHashtable.h"
#include "vm/core/StackTrace.h"

namespace HXgc {
struct FlagTimer;
}

namespace qvmplus {

class QvmCore;
class String;
class VTable;

class Sampler : public HXgc::GCRoot, public HXgc::GCSampler {
public:
    static constexpr uint32_t kStackSample = 0x55555555u;
    static constexpr uint32_t kNewObjectSample = 0xAAAAAAAAu;
    static constexpr uint32_t kDeleteObjectSample = 0xDDDDDDDDu;
    static constexpr uint32_t kAllocationSample = 0xEEEEEEEEu;
    // The low bits of a kind word: a script object's VTable, a string or a
    // namespace (the rest the Toplevel), an allocation not typed yet.
    static constexpr uintptr_t kKindObject = 0;
    static constexpr uintptr_t kKindString = 1;
    static constexpr uintptr_t kKindNamespace = 2;
    static constexpr uintptr_t kKindUntyped = 3;
    static constexpr uintptr_t kKindMask = 7;

    static constexpr uint32_t kLargestBuffer = 256u << 20;
    static constexpr uint32_t kSmallestBuffer = 1u << 20;

    using Frame = StackTrace::Frame;

    // One record as decodeRecord reads it.
    struct Record {
        uint64_t time = 0;
        uint32_t type = 0;
        uint32_t depth = 0;
        const Frame* frames = nullptr;
        uint64_t id = 0;
        uintptr_t object = 0;
        uintptr_t kind = 0;
        uint64_t size = 0;
    };

    // Microseconds on the sampler's clock; tests give their own.
    using Clock = uint64_t (*)(void* argument);

    explicit Sampler(QvmCore* core);
    ~Sampler() override;

    // ---- Settings, set by the core that makes it
    void setSamplingSettings(bool allowed, bool startAtOnce);
    // The first buffer tried (halved down to 1 MB when it cannot be had).
    void setLargestBuffer(uint32_t bytes) {
        largestBuffer_ = bytes < kSmallestBuffer ? kSmallestBuffer : bytes;
    }
    void setClock(Clock clock, void* argument) {
        clock_ = clock;
        clockArgument_ = argument;
    }
    // Off: no flag thread runs (a test sets samplePending itself).
    void setFlagTimerEnabled(bool on) { flagTimerEnabled_ = on; }
    void registerBuiltinPseudoFrames();
    void addPseudoFrameName(const char* name);
    // The interned name of a pseudo frame (no new string is made; null when
    // the name was never interned), after the due samples.
    String* fakeFrameName(const char* name);

    // ---- The sampler package's controls
    void startSampling();
    void stopSampling();
    void clearSamples();
    void pauseSampling();
    void sampleInternalAllocs(bool on) { recordAllAllocations_ = on; }
    // Accepted and ignored: the buffer is never drained by a callback.
    void setBufferCallback(void* function) { (void)function; }

    bool samplingAllowed() const { return samplingAllowed_; }
    bool recording() const { return recording_; }
    uint32_t recordCount() const { return recordCount_; }
    uint32_t bufferSize() const { return bufferSize_; }
    uint64_t bufferGeneration() const { return bufferGeneration_; }
    const uint8_t* bufferStart() const { return buffer_; }
    // Reads the record at cursor and moves cursor past it.
    Record decodeRecord(const uint8_t*& cursor) const;

    // ---- The VM's side
    void takeDueSamples() override;
    // Nothing (0) unless recording and forced or recording every allocation.
    uint64_t writeAllocationRecord(const void* item, uint64_t size, bool callbackOk, bool force);
    uint64_t writeObjectType(const void* item, uintptr_t kind);
    void writeFreeRecord(const void* item, uint64_t size);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- IMemorySampler
    int32_t samplerKind() const override { return kScriptSampler; }
    void recordAllocation(const void* item, size_t size) override {
        if (recording_) (void)writeAllocationRecord(item, size, true, false);
    }
    void recordDeallocation(const void* item, size_t size) override {
        if (!allocationIds_.live()) return;
        writeFreeRecord(item, size);
    }
    void recordObjectType(const void* item, uintptr_t kind) override {
        if (recording_) (void)writeObjectType(item, kind);
    }

    QvmCore* core() const { return core_; }

private:
    uint64_t now() const;
    // The frames of the running stack, innermost first.
    uint32_t stackDepth() const;
    bool hasRoom(uint32_t depth);
    uint8_t* writeHeader(uint8_t* at, uint64_t time, uint32_t type, uint32_t depth);
    bool allocateBuffer();
    void stopTimer();

    QvmCore* core_;
    std::vector<String*> pseudoFrameNames_;
    uint64_t nextAllocationId_ = 1;
    uint64_t bufferGeneration_ = 0;
    uint8_t* buffer_ = nullptr;
    uint8_t* writePosition_ = nullptr;
    uint8_t* lastAllocationRecord_ = nullptr;
    uint64_t sampleClock_ = 0;
    HXgc::FlagTimer* tickTimer_ = nullptr;
    HXgc::PointerHashtable allocationIds_;
    HXgc::PointerHashtable objectRecords_;
    uint32_t recordCount_ = 0;
    uint32_t bufferSize_ = 0;
    uint32_t largestBuffer_ = kLargestBuffer;
    bool recording_ = false;
    bool recordAllAllocations_ = false;
    bool startAtOnce_ = false;
    bool samplingAllowed_ = true;
    bool flagTimerEnabled_ = true;
    Clock clock_ = nullptr;
    void* clockArgument_ = nullptr;
};

} // namespace qvmplus
