#include "vm/core/Sampler.h"

#include <cstring>

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/Platform.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/core/String.h"

namespace qvmplus {

namespace {

// Header: time, type and depth (or padding).
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kFrameBytes = sizeof(StackTrace::Frame);
// id, object, kind and size of the records that carry them.
constexpr uint32_t kTailBytes = 32;
static_assert(kFrameBytes % 8 == 0 && sizeof(uintptr_t) <= 8);

template <class T>
void put(uint8_t*& at, T value) {
    std::memcpy(at, &value, sizeof value);
    at += sizeof value;
}
void putWord(uint8_t*& at, uintptr_t value) {
    put<uint64_t>(at, uint64_t(value));
}
template <class T>
T get(const uint8_t*& at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

uint64_t platformMicros() {
    const uint64_t ticks = HXgc::absoluteTicks();
    const uint64_t rate = HXgc::ticksTimebase();
    return rate ? uint64_t((unsigned __int128)ticks * 1000000u / rate) : ticks;
}

const char* const kBuiltinPseudoFrames[] = {
    "XML",    "Array",      "Date",     "[mark]",     "[sweep]",
    "[reap]", "[generate]", "[verify]", "[newclass]", "[activation-object]"};

} // namespace

Sampler::Sampler(QvmCore* core) : HXgc::GCRoot(core->gc(), true), core_(core) {
    pseudoFrameNames_.reserve(128);
    HXgc::GC* gc = core->gc();
    gc->heap->setHooksEnabled(true);
    if (!gc->sampler) gc->sampler = this;
}

Sampler::~Sampler() {
    stopTimer();
    if (buffer_) HXgc::platformFree(buffer_);
    if (core_->gc()->sampler == this) core_->gc()->sampler = nullptr;
    allocationIds_.release();
    objectRecords_.release();
}

void Sampler::setSamplingSettings(bool allowed, bool startAtOnce) {
    samplingAllowed_ = allowed;
    startAtOnce_ = startAtOnce;
}

void Sampler::registerBuiltinPseudoFrames() {
    if (!samplingAllowed_) return;
    for (const char* name : kBuiltinPseudoFrames)
        pseudoFrameNames_.push_back(core_->internStaticLatin1(name));
    if (startAtOnce_) startSampling();
}

void Sampler::addPseudoFrameName(const char* name) {
    if (!samplingAllowed_) return;
    String* s = core_->internStaticLatin1(name);
    for (String* known : pseudoFrameNames_)
        if (known == s) return;
    pseudoFrameNames_.push_back(s);
}

String* Sampler::fakeFrameName(const char* name) {
    String* s = core_->findInternedUTF8(name, int32_t(std::strlen(name)));
    if (samplePending.load(std::memory_order_relaxed)) takeDueSamples();
    return s;
}

uint64_t Sampler::now() const {
    return clock_ ? clock_(clockArgument_) : platformMicros();
}

bool Sampler::allocateBuffer() {
    // A stored callback would start at 16 MB; none is ever stored.
    for (uint32_t size = largestBuffer_; size >= kSmallestBuffer; size /= 2) {
        if (auto* memory = static_cast<uint8_t*>(HXgc::platformMalloc(size))) {
            buffer_ = writePosition_ = memory;
            bufferSize_ = size;
            return true;
        }
    }
    return false;
}

void Sampler::startSampling() {
    if (!samplingAllowed_ || recording_) return;
    if (!buffer_ && !allocateBuffer()) {
        // No buffer at any size: sampling is off for good.
        startAtOnce_ = false;
        samplingAllowed_ = false;
        return;
    }
    recording_ = true;
    sampleClock_ = now();
    if (!tickTimer_ && flagTimerEnabled_) tickTimer_ = HXgc::startFlagTimer(1, &samplePending);
}

void Sampler::stopTimer() {
    if (!tickTimer_) return;
    HXgc::stopFlagTimer(tickTimer_);
    tickTimer_ = nullptr;
}

void Sampler::stopSampling() {
    if (!samplingAllowed_) return;
    if (buffer_) HXgc::platformFree(buffer_);
    buffer_ = writePosition_ = lastAllocationRecord_ = nullptr;
    bufferSize_ = 0;
    stopTimer();
    recording_ = false;
    recordCount_ = 0;
    sampleClock_ = 0;
    objectRecords_.release();
    ++bufferGeneration_;
}

void Sampler::clearSamples() {
    writePosition_ = buffer_;
    lastAllocationRecord_ = nullptr;
    // Ids stay: an object recorded before the clear still gets its freed
    // record.
    objectRecords_.release();
    recordCount_ = 0;
    sampleClock_ = 0;
    ++bufferGeneration_;
}

void Sampler::pauseSampling() {
    if (samplingAllowed_ && recording_) recording_ = false;
}

uint32_t Sampler::stackDepth() const {
    if (CallStackEntry* head = core_->callStack) return uint32_t(head->depth());
    uint32_t depth = 0;
    for (ScriptCallFrame* frame = core_->callFrames; frame; frame = frame->previous)
        if (frame->isMethodFrame()) ++depth;
    return depth;
}

bool Sampler::hasRoom(uint32_t depth) {
    if (!buffer_) return false;
    const uint64_t needed = uint64_t(kHeaderBytes) + uint64_t(kFrameBytes) * depth + kTailBytes;
    if (uint64_t(buffer_ + bufferSize_ - writePosition_) >= needed) return true;
    // A full buffer ends the recording but keeps what it holds, as a pause
    // does; sampling resumes only after the samples are cleared.
    recording_ = false;
    return false;
}

uint8_t* Sampler::writeHeader(uint8_t* at, uint64_t time, uint32_t type, uint32_t depth) {
    put<uint64_t>(at, time);
    put<uint32_t>(at, type);
    put<uint32_t>(at, depth);
    if (!depth) return at;
    uint32_t written = 0;
    if (CallStackEntry* head = core_->callStack) {
        for (CallStackEntry* entry = head; entry && written < depth; entry = entry->next(), ++written) {
            if (entry->isNative()) {
                putWord(at, StackTrace::kNativeMarker);
                putWord(at, uintptr_t(intptr_t(entry->line())));
                putWord(at, entry->identity(0));
                putWord(at, entry->identity(1));
            } else {
                putWord(at, uintptr_t(entry->method()));
                putWord(at, uintptr_t(intptr_t(entry->line())));
                putWord(at, uintptr_t(entry->pseudoName()));
                putWord(at, uintptr_t(entry->fileName()));
            }
        }
    } else {
        for (ScriptCallFrame* frame = core_->callFrames; frame && written < depth; frame = frame->previous) {
            if (!frame->isMethodFrame()) continue;
            putWord(at, uintptr_t(core_->methodOfEnv(frame->methodEnv())));
            putWord(at, 0);
            putWord(at, 0);
            putWord(at, 0);
            ++written;
        }
    }
    // The depth said is the depth written.
    for (; written < depth; ++written) {
        for (int i = 0; i < 4; ++i) putWord(at, 0);
    }
    return at;
}

void Sampler::takeDueSamples() {
    if (!recording_) {
        samplePending.store(0, std::memory_order_relaxed);
        return;
    }
    const uint64_t t = now();
    if (samplePending.load(std::memory_order_relaxed)) {
        const uint32_t depth = stackDepth();
        if (depth) {
            const uint64_t n = sampleClock_ ? (t - sampleClock_) / 1000 : 0;
            const uint64_t k = n >= 2 ? n - 1 : 0;
            for (uint64_t j = k + 1; j-- > 0;) {
                if (!hasRoom(depth)) break;
                writePosition_ = writeHeader(writePosition_, t - 1000 * j, kStackSample, depth);
                ++recordCount_;
            }
        }
    }
    samplePending.store(0, std::memory_order_relaxed);
    if (sampleClock_ && t >= sampleClock_) sampleClock_ = t - ((t - sampleClock_) % 1000);
}

uint64_t Sampler::writeAllocationRecord(const void* item, uint64_t size, bool callbackOk, bool force) {
    (void)callbackOk;
    if (!recording_ || !(force || recordAllAllocations_)) return 0;
    const uint32_t depth = stackDepth();
    if (!hasRoom(depth)) return 0;
    lastAllocationRecord_ = writePosition_;
    uint8_t* at = writeHeader(writePosition_, now(), kAllocationSample, depth);
    const uint64_t id = nextAllocationId_++;
    allocationIds_.put(uintptr_t(item), uintptr_t(id));
    put<uint64_t>(at, id);
    putWord(at, uintptr_t(item));
    putWord(at, kKindUntyped);
    put<uint64_t>(at, size);
    writePosition_ = at;
    ++recordCount_;
    return id;
}

uint64_t Sampler::writeObjectType(const void* item, uintptr_t kind) {
    if (!recording_) return 0;
    // The item's allocation record, when every allocation is recorded and
    // its record is the newest, becomes its new-object record in place: the
    // stack is still the allocation's, so only the time, the type and the
    // kind change.
    if (recordAllAllocations_ && lastAllocationRecord_) {
        const uint8_t* read = lastAllocationRecord_;
        const Record last = decodeRecord(read);
        if (last.type == kAllocationSample && last.object == uintptr_t(item)) {
            uint8_t* at = lastAllocationRecord_;
            put<uint64_t>(at, now());
            put<uint32_t>(at, kNewObjectSample);
            at = lastAllocationRecord_ + kHeaderBytes + size_t(kFrameBytes) * last.depth + 8;
            objectRecords_.put(uintptr_t(item), uintptr_t(at));
            at += 8;
            putWord(at, kind);
            lastAllocationRecord_ = nullptr;
            return last.id;
        }
    }
    // Otherwise the record is written whole, as the allocation's would be,
    // already typed.
    const uint32_t depth = stackDepth();
    if (!hasRoom(depth)) return 0;
    uint8_t* at = writeHeader(writePosition_, now(), kNewObjectSample, depth);
    const uint64_t id = nextAllocationId_++;
    allocationIds_.put(uintptr_t(item), uintptr_t(id));
    put<uint64_t>(at, id);
    objectRecords_.put(uintptr_t(item), uintptr_t(at));
    putWord(at, uintptr_t(item));
    putWord(at, kind);
    put<uint64_t>(at, 0);
    writePosition_ = at;
    lastAllocationRecord_ = nullptr;
    ++recordCount_;
    return id;
}

void Sampler::writeFreeRecord(const void* item, uint64_t size) {
    const uintptr_t key = uintptr_t(item);
    const uint64_t id = allocationIds_.get(key);
    if (id && recording_ && hasRoom(0)) {
        uint8_t* at = writePosition_;
        put<uint64_t>(at, now());
        put<uint32_t>(at, kDeleteObjectSample);
        put<uint32_t>(at, 0);
        put<uint64_t>(at, id);
        put<uint64_t>(at, size);
        writePosition_ = at;
        ++recordCount_;
    }
    if (uintptr_t word = objectRecords_.get(key)) {
        uint64_t zero = 0;
        std::memcpy(reinterpret_cast<void*>(word), &zero, sizeof zero);
        objectRecords_.remove(key, true);
    }
    if (id) allocationIds_.remove(key, true);
}

Sampler::Record Sampler::decodeRecord(const uint8_t*& cursor) const {
    Record r;
    r.time = get<uint64_t>(cursor);
    r.type = get<uint32_t>(cursor);
    r.depth = get<uint32_t>(cursor);
    if (r.type == kDeleteObjectSample) {
        r.depth = 0;
    } else if (r.depth) {
        r.frames = reinterpret_cast<const Frame*>(cursor);
        cursor += size_t(kFrameBytes) * r.depth;
    }
    if (r.type == kStackSample) return r;
    r.id = get<uint64_t>(cursor);
    if (r.type == kDeleteObjectSample) {
        r.size = get<uint64_t>(cursor);
        return r;
    }
    r.object = uintptr_t(get<uint64_t>(cursor));
    r.kind = uintptr_t(get<uint64_t>(cursor));
    r.size = get<uint64_t>(cursor);
    return r;
}

bool Sampler::gcTrace(HXgc::GC* gc, size_t cursor) {
    if (cursor != 0) return false;
    for (String* name : pseudoFrameNames_) gc->tracePointer(name);
    // The objects of new-object records survive while their records do:
    // they are the keys of the object-word table (a freed one leaves it).
    if (objectRecords_.hasArray()) {
        const HXgc::PointerHashtable::Entry* entries = objectRecords_.entries();
        for (uint32_t i = 0; i < objectRecords_.capacity(); ++i) {
            const uintptr_t key = entries[i].key;
            if (key > HXgc::PointerHashtable::kDeleted && entries[i].value) {
                uint64_t word;
                std::memcpy(&word, reinterpret_cast<const void*>(entries[i].value), sizeof word);
                // Only script objects' records name a managed object.
                uint64_t kind;
                std::memcpy(&kind, reinterpret_cast<const void*>(entries[i].value + 8), sizeof kind);
                if (word == key && (kind & kKindMask) == kKindObject)
                    gc->tracePointer(reinterpret_cast<const void*>(key));
            }
        }
    }
    return false;
}

} // namespace qvmplus
