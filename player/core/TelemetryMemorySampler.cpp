#include "player/core/TelemetryMemorySampler.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "gc/GC.h"
#include "gc/GCBlockHeader.h"
#include "gc/GCHeap.h"
#include "player/telemetry/QmfObject.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/TelemetryQmfWriter.h"
#include "player/telemetry/TelemetryRecords.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/VTable.h"

namespace player {

namespace {

constexpr const char* kAllocationMembers[] = {"time", "id", "size", "stackid", "type"};
constexpr const char* kReallocationMembers[] = {"time", "id", "size", "stackid"};
constexpr const char* kDeallocationMembers[] = {"time", "id"};
const QmfStaticTraits kAllocationTraits(".memory.objectAllocation", kAllocationMembers, 5);
const QmfStaticTraits kReallocationTraits(".memory.reallocation", kReallocationMembers, 4);
const QmfStaticTraits kDeallocationTraits(".memory.deallocation", kDeallocationMembers, 2);

// The three memory records; ids are the items' addresses, 64 bits wide.
class MemoryRecord : public TelemetryRecordObject {
public:
    MemoryRecord(const QmfTraits* traits, uint64_t time, const void* id, uint64_t size, uint32_t stackId,
                 const char* type)
        : traits_(traits), time_(time), id_(uint64_t(uintptr_t(id))), size_(size), stackId_(stackId),
          type_(type) {}
    const QmfTraits* getTraits() const override { return traits_; }
    void writeMembers(TelemetryQmfWriter& writer) const override {
        writer.writeUInt64(time_);
        writer.writeUInt64(id_);
        if (traits_ == &kDeallocationTraits) return;
        writer.writeUInt(uint32_t(std::min<uint64_t>(size_, 0xFFFFFFFFu)));
        writer.writeUInt(stackId_);
        if (traits_ == &kAllocationTraits) writer.writeStringValue(type_);
    }

private:
    const QmfTraits* traits_;
    uint64_t time_;
    uint64_t id_;
    uint64_t size_;
    uint32_t stackId_;
    const char* type_;
};

constexpr const char* kInternalName = "[Internal Object]";

uint32_t stackHash(const uint32_t* ids, uint32_t depth) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < depth; ++i) sum += ids[i];
    return ((depth ^ (sum << 6)) >> 3) | (depth << 29);
}

} // namespace

TelemetryMemorySampler::TelemetryMemorySampler(qvmplus::QvmCore* core)
    : TelemetrySampler(core), HXgc::GCCallback(core->gc()) {
    // The collector's hooks reach one memory sampler: the VM's sampler keeps
    // them when it came first.
    HXgc::GC* gc = core->gc();
    if (!gc->attachedMemorySampler && !gc->sampler) gc->attachedMemorySampler = this;
}

TelemetryMemorySampler::~TelemetryMemorySampler() {
    stopAllocationRecording();
    allTracesOn_ = false;
    setHooks(false);
    HXgc::GC* gc = core_->gc();
    if (gc->attachedMemorySampler == this) gc->attachedMemorySampler = nullptr;
    if (gc->sampler == this) gc->sampler = nullptr;
}

void TelemetryMemorySampler::setHooks(bool on) {
    HXgc::GC* gc = core_->gc();
    if (on && !hooksOn_) {
        // The heap's hooks stay on once on: another sampler may need them.
        gc->heap->setHooksEnabled(true);
        if (!gc->sampler) gc->sampler = this;
        hooksOn_ = true;
    } else if (!on && hooksOn_) {
        if (gc->sampler == this) gc->sampler = nullptr;
        hooksOn_ = false;
    }
}

void TelemetryMemorySampler::startObjectTraces(Telemetry* session) {
    if (!session_) session_ = session;
    if (objectTracesOn_) return;
    events_ = new (std::nothrow) Event[kEvents];
    if (!events_) return;
    eventCount_ = 0;
    stacks_.reserve(4096);
    objectTracesOn_ = true;
    attributionCounter_ = nullptr;
    setHooks(true);
}

void TelemetryMemorySampler::startAllTraces(Telemetry* session, uint32_t threshold) {
    if (!session_) session_ = session;
    if (allTracesOn_) return;
    allTracesOn_ = true;
    threshold_ = threshold;
    setHooks(true);
}

void TelemetryMemorySampler::stopAllocationRecording() {
    if (!objectTracesOn_) return;
    objectTracesOn_ = false;
    pendingObjects_.clear();
    owners_.clear();
    attributedSizes_.clear();
    delete[] events_;
    events_ = nullptr;
    eventCount_ = 0;
    stacks_.clear();
    stacks_.shrink_to_fit();
    stacksSentTo_ = 0;
    stackIds_.clear();
    lastStackId_ = 0;
    attributionCounter_ = nullptr;
    if (!allTracesOn_) setHooks(false);
}

void TelemetryMemorySampler::stop() {
    TelemetrySampler::stop();
    stopAllocationRecording();
    allTracesOn_ = false;
    internalObjects_.clear();
    setHooks(false);
}

void TelemetryMemorySampler::forgetSession() {
    stop();
    session_ = nullptr;
}

void TelemetryMemorySampler::flush() {
    if (inStackFlush_) return;
    inStackFlush_ = true;
    TelemetrySampler::flush();
    inStackFlush_ = false;
}

void TelemetryMemorySampler::takeSample() {
    inTakeSample_ = true;
    TelemetrySampler::takeSample();
    inTakeSample_ = false;
}

uint32_t TelemetryMemorySampler::stackId() {
    qvmplus::MethodInfo* methods[kMaxDepth];
    const uint32_t found = walkStack(methods, kMaxDepth);
    const uint32_t walked = std::min(found, kMaxDepth);
    if (lastStackId_ && found == lastFound_ &&
        std::memcmp(methods, lastMethods_, walked * sizeof *methods) == 0)
        return lastStackId_;
    uint32_t ids[kMaxDepth];
    const uint32_t depth = idsOf(methods, found, ids);
    if (depth == 0) return 0;
    const uint32_t id = numberedStack(ids, depth);
    std::memcpy(lastMethods_, methods, walked * sizeof *methods);
    lastFound_ = found;
    lastStackId_ = id;
    return id;
}

uint32_t TelemetryMemorySampler::numberedStack(const uint32_t* ids, uint32_t depth) {
    const uint32_t hash = stackHash(ids, depth);
    auto range = stackIds_.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        const uint32_t at = it->second.first;
        if (stacks_[at] == depth && std::memcmp(&stacks_[at + 1], ids, depth * sizeof(uint32_t)) == 0)
            return it->second.second;
    }
    const uint32_t at = uint32_t(stacks_.size());
    stacks_.push_back(depth);
    stacks_.insert(stacks_.end(), ids, ids + depth);
    const uint32_t id = nextStackId_++;
    stackIds_.emplace(hash, std::make_pair(at, id));
    return id;
}

bool TelemetryMemorySampler::recordEvent(uint32_t kind, const void* object, uint64_t size, uintptr_t typeWord,
                                         const char* name) {
    if (!objectTracesOn_ || guarded() || !events_) return false;
    recordingEvent_ = true;
    if (eventCount_ == kEvents) {
        recordingEvent_ = false;
        flushEvents();
        recordingEvent_ = true;
        if (eventCount_ == kEvents) {
            recordingEvent_ = false;
            return false;
        }
    }
    const uint64_t time = now();
    const uint32_t stack = stackId();
    if (kind == kNewObject || kind == kNamed) {
        int32_t* mark = pendingObjects_.put(object);
        if (!mark) {
            recordingEvent_ = false;
            return false;
        }
        // The same item reported again before its event went out (a typed
        // object reported by name too): the earlier event gets its size now.
        if (*mark >= 0 && uint32_t(*mark) < eventCount_ && events_[*mark].object == object &&
            kind == kNewObject)
            events_[*mark].size = currentSize(object);
        *mark = int32_t(eventCount_);
    }
    Event& e = events_[eventCount_];
    e.kind = kind;
    e.time = time;
    e.typeWord = typeWord;
    e.name[0] = '\0';
    if (name) {
        std::strncpy(e.name, name, sizeof e.name - 1);
        e.name[sizeof e.name - 1] = '\0';
    }
    e.object = object;
    e.size = size;
    e.stackId = stack;
    e.freedAt = 0;
    ++eventCount_;
    recordingEvent_ = false;
    return true;
}

void TelemetryMemorySampler::recordObjectType(const void* item, uintptr_t kind) {
    if (!objectTracesOn_) return;
    recordEvent(kNewObject, item, 0, kind, nullptr);
}

void TelemetryMemorySampler::recordNamedAllocation(const void* item, const char* typeName, size_t size) {
    if (!objectTracesOn_) return;
    recordEvent(kNamed, item, size, 0, typeName);
}

void TelemetryMemorySampler::recordAllocation(const void* item, size_t size) {
    if (!(allTracesOn_ || attributionCounter_) || guarded()) return;
    if (attributionCounter_) {
        *attributionCounter_ += int32_t(size);
        if (uint64_t* counted = attributedSizes_.put(item)) *counted = size;
        return;
    }
    if (size < threshold_ || !objectTracesOn_) return;
    if (recordEvent(kInternal, item, size, 0, kInternalName))
        if (int32_t* mark = internalObjects_.put(item)) *mark = int32_t(eventCount_ - 1);
}

void TelemetryMemorySampler::recordDeallocation(const void* item, size_t size) {
    int32_t* pending = pendingObjects_.find(item);
    int32_t* internal = internalObjects_.empty() ? nullptr : internalObjects_.find(item);
    if (!pending && !internal) {
        if (!attributedSizes_.empty()) {
            if (uint64_t* counted = attributedSizes_.find(item)) {
                if (attributionCounter_) *attributionCounter_ -= int32_t(*counted);
                attributedSizes_.remove(item);
            }
        }
        if (!owners_.empty()) owners_.remove(item);
        return;
    }
    const bool wasGuarded = recordingEvent_;
    recordingEvent_ = true;
    const uint64_t time = collectionTime_ ? collectionTime_ : now();
    bool deferred = false;
    // An event not sent yet goes out with the freed size, its delete right
    // after it: the delete must not reach the tool before the object does.
    for (int32_t* mark : {pending, internal}) {
        if (mark && *mark >= 0 && events_ && uint32_t(*mark) < eventCount_) {
            Event& e = events_[*mark];
            if (e.object == item) {
                e.size = size;
                e.freedAt = time ? time : 1;
                deferred = true;
            }
        }
    }
    if (pending) pendingObjects_.removeFound(pending);
    if (internal) internalObjects_.removeFound(internal);
    if (!deferred) writeDelete(time, item);
    recordingEvent_ = wasGuarded;
}

void TelemetryMemorySampler::presweep() {
    flushEvents();
    collectionTime_ = now();
}

void TelemetryMemorySampler::prereap() {
    flushEvents();
    collectionTime_ = now();
}

void TelemetryMemorySampler::recordResize(const void* item) {
    if (!objectTracesOn_ || guarded()) return;
    const void* const* owner = owners_.find(item);
    const void* target = owner ? *owner : item;
    const int32_t* mark = pendingObjects_.find(target);
    if (mark && *mark < 0) {
        recordEvent(kResize, target, currentSize(target), 0, nullptr);
        flushEvents();
    } else if (owner) {
        owners_.remove(item);
    }
}

void TelemetryMemorySampler::recordOwner(const void* item, const void* owner) {
    const int32_t* mark = pendingObjects_.find(owner);
    if (mark && *mark < 0)
        if (const void** entry = owners_.put(item)) *entry = owner;
}

uint64_t TelemetryMemorySampler::currentSize(const void* object) const {
    // A script object answers its own size (its tables and lists with it);
    // anything else is its heap item.
    if (const int32_t* pending = pendingObjects_.find(object)) {
        const int32_t mark = *pending;
        const bool script = mark == kSent || (mark >= 0 && events_[mark].kind == kNewObject &&
                                              (events_[mark].typeWord & 7) == 0);
        if (script) return static_cast<qvmplus::ScriptObject*>(const_cast<void*>(object))->memorySize();
    }
    return HXgc::GCBlockHeader::of(object)->size;
}

std::string TelemetryMemorySampler::typeName(uintptr_t typeWord) const {
    switch (typeWord & 7) {
    case 0: {
        auto* vtable = reinterpret_cast<qvmplus::VTable*>(typeWord);
        qvmplus::Traits* traits = vtable ? vtable->traits() : nullptr;
        if (!traits || !traits->name) return std::string();
        qvmplus::UTF8StringCopy name(traits->name);
        std::string text = "[object ";
        text.append(name.c_str(), size_t(name.length));
        text.push_back(']');
        return text;
    }
    case 1:
        return "[class String]";
    case 2:
        return "[class Namespace]";
    default:
        return std::string();
    }
}

void TelemetryMemorySampler::writeNewObject(const Event& e, uint64_t size, const char* type) {
    if (!session_ || !session_->isActive()) return;
    MemoryRecord record(&kAllocationTraits, e.time, e.object, size, e.stackId, type);
    session_->writeValue(".memory.newObject", &record, false);
}

void TelemetryMemorySampler::writeDelete(uint64_t time, const void* object) {
    if (!session_ || !session_->isActive()) return;
    MemoryRecord record(&kDeallocationTraits, time, object, 0, 0, nullptr);
    session_->writeValue(".memory.deleteObject", &record, false);
}

void TelemetryMemorySampler::flushEvents() {
    if (!events_ || !eventCount_ || !core_ || flushingEvents_) return;
    const bool wasRecording = recordingEvent_;
    flushingEvents_ = recordingEvent_ = true;
    const bool active = session_ && session_->isActive();
    // One hold of the session's lock for the batch (each write takes it
    // again, as its owner).
    std::optional<CriticalSectionGuard> hold;
    if (active) hold.emplace(session_->criticalSection());
    for (uint32_t i = 0; i < eventCount_; ++i) {
        const Event& e = events_[i];
        switch (e.kind) {
        case kNewObject: {
            const bool script = (e.typeWord & 7) == 0;
            int32_t* mark = e.freedAt ? nullptr : pendingObjects_.find(e.object);
            uint64_t size = e.size;
            if (!size)
                size = script ? static_cast<qvmplus::ScriptObject*>(const_cast<void*>(e.object))->memorySize()
                              : HXgc::GCBlockHeader::of(e.object)->size;
            if (e.typeWord != lastTypeWord_ || lastTypeName_.empty()) {
                lastTypeWord_ = e.typeWord;
                lastTypeName_ = typeName(e.typeWord);
                if (lastTypeName_.empty()) lastTypeName_ = "[Unknown]";
            }
            writeNewObject(e, size, lastTypeName_.c_str());
            if (e.freedAt) {
                writeDelete(e.freedAt, e.object);
            } else {
                if (mark && *mark == int32_t(i)) *mark = script ? kSent : kSentOther;
                // The tables and lists it owns are its own from now on.
                if (e.size == 0 && script)
                    static_cast<qvmplus::ScriptObject*>(const_cast<void*>(e.object))->visitStorage(this);
            }
            break;
        }
        case kResize:
            if (active) {
                MemoryRecord record(&kReallocationTraits, e.time, e.object, e.size, e.stackId, nullptr);
                session_->writeValue(".memory.updateObject", &record, false);
            }
            break;
        case kInternal:
        case kNamed: {
            writeNewObject(e, e.size, e.name);
            if (e.freedAt) {
                writeDelete(e.freedAt, e.object);
            } else {
                auto& table = e.kind == kInternal ? internalObjects_ : pendingObjects_;
                int32_t* mark = table.find(e.object);
                if (mark && *mark == int32_t(i)) *mark = kSentOther;
            }
            break;
        }
        }
    }
    eventCount_ = 0;
    // The types' tables may go once the flush is over.
    lastTypeWord_ = 0;
    lastTypeName_.clear();
    if (!inStackFlush_) {
        sendMethodNames();
        sendStacks();
    }
    flushingEvents_ = false;
    recordingEvent_ = wasRecording;
}

void TelemetryMemorySampler::sendStacks() {
    if (stacksSentTo_ >= stacks_.size()) return;
    if (session_ && session_->isActive())
        session_->writeUIntVector(".memory.stackIdMap", stacks_.data() + stacksSentTo_,
                                  uint32_t(stacks_.size() - stacksSentTo_));
    stacksSentTo_ = stacks_.size();
}

size_t TelemetryMemorySampler::memorySize() const {
    size_t size = TelemetrySampler::memorySize() + sizeof *this - sizeof(TelemetrySampler);
    if (events_) size += sizeof(Event) * kEvents;
    size += stacks_.capacity() * sizeof(uint32_t);
    size += pendingObjects_.capacity() * pendingObjects_.slotSize();
    size += owners_.capacity() * owners_.slotSize();
    size += internalObjects_.capacity() * internalObjects_.slotSize();
    size += attributedSizes_.capacity() * attributedSizes_.slotSize();
    size += (stackIds_.bucket_count() + stackIds_.size()) * sizeof(void*) * 3;
    return size;
}

} // namespace player
