#include "player/core/TelemetryMemorySampler.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "gc/GC.h"
#include "gc/GCAlloc.h"
#include "gc/GCBlockHeader.h"
#include "gc/GCHeap.h"
#include "gc/GCLargeAlloc.h"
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

} // namespace

// The three memory records; ids are the items' addresses, 64 bits wide.
class TelemetryMemorySampler::MemoryRecord : public TelemetryRecordObject {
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
    // The numbers as writeMembers writes them (the type is the caller's);
    // answers the bytes (at most 36).
    static uint32_t encodeNumbers(const QmfTraits* traits, uint64_t time, const void* id, uint64_t size,
                                  uint32_t stackId, uint8_t* out) {
        uint32_t n = TelemetryQmfWriter::encodeUInt64(time, out);
        n += TelemetryQmfWriter::encodeUInt64(uint64_t(uintptr_t(id)), out + n);
        if (traits == &kDeallocationTraits) return n;
        n += TelemetryQmfWriter::encodeUInt64(std::min<uint64_t>(size, 0xFFFFFFFFu), out + n);
        n += TelemetryQmfWriter::encodeUInt64(stackId, out + n);
        return n;
    }

private:
    const QmfTraits* traits_;
    uint64_t time_;
    uint64_t id_;
    uint64_t size_;
    uint32_t stackId_;
    const char* type_;
};

namespace {

constexpr const char* kInternalName = "[Internal Object]";

uint32_t stackHash(const uint32_t* ids, uint32_t depth) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < depth; ++i) sum += ids[i];
    return ((depth ^ (sum << 6)) >> 3) | (depth << 29);
}

} // namespace

TelemetryMemorySampler::TelemetryMemorySampler(qvmplus::QvmCore* core)
    : TelemetrySampler(core), HXgc::GCCallback(core->gc()) {
    newForm_.name = ".memory.newObject";
    newForm_.traits = &kAllocationTraits;
    deleteForm_.name = ".memory.deleteObject";
    deleteForm_.traits = &kDeallocationTraits;
    updateForm_.name = ".memory.updateObject";
    updateForm_.traits = &kReallocationTraits;
    // The collector's hooks reach one memory sampler: the VM's sampler keeps
    // them when it came first, and an attached one stays (the attach keeps
    // the first). The core is made inside its own collector.
    HXgc::GC* gc = core->gc();
    if (!gc->sampler && HXgc::GC::current() == gc) HXgc::GC::attachMemorySampler(this);
}

TelemetryMemorySampler::~TelemetryMemorySampler() {
    stopAllocationRecording();
    allTracesOn_ = false;
    setHooks(false);
    // Detached before it goes: the attachment keeps nothing alive. Through
    // the collector's detach when this thread is inside the core's
    // collector, never another collector's.
    HXgc::GC* gc = core_->gc();
    if (gc->attachedMemorySampler == this) {
        if (HXgc::GC::current() == gc)
            HXgc::GC::attachMemorySampler(nullptr);
        else
            gc->attachedMemorySampler = nullptr;
    }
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
    // The live objects' flags go too: nothing more is reported.
    core_->gc()->clearMarkFlag(HXgc::kSamplerTraced | HXgc::kSamplerPending);
    owners_.clear();
    delete[] events_;
    events_ = nullptr;
    eventCount_ = 0;
    stacks_.clear();
    stacks_.shrink_to_fit();
    stacksSentTo_ = 0;
    stackIds_.clear();
    lastStackId_ = 0;
    attributionCounter_ = nullptr;
    attributedSizes_.clear();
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
    if (lastStackId_ && found == lastFound_) {
        // Mostly a few frames: compared in line.
        uint32_t same = 0;
        while (same < walked && methods[same] == lastMethods_[same]) ++same;
        if (same == walked) return lastStackId_;
    }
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
    const uint64_t time = eventTime();
    const uint32_t stack = stackId();
    uint8_t* marked = nullptr;
    // A script object of the collector carries its state in its mark byte:
    // no table entry, and its free costs no lookup.
    uint8_t* m = kind == kNewObject && (typeWord & 7) == 0 ? newObjectMark(object) : nullptr;
    if (m) {
        // The same object reported again before its event went out: the
        // earlier event gets its size now.
        int32_t earlier = -1;
        if (*m & HXgc::kSamplerPending) {
            earlier = unsentEventOf(object);
        } else if (!pendingObjects_.empty()) {
            const int32_t* mark = pendingObjects_.find(object);
            if (mark && *mark >= 0 && uint32_t(*mark) < eventCount_) earlier = *mark;
        }
        if (earlier >= 0 && events_[earlier].object == object) events_[earlier].size = currentSize(object);
        *m |= HXgc::kSamplerTraced | HXgc::kSamplerPending;
        marked = m;
    } else if (kind == kNewObject || kind == kNamed) {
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
    e.mark = marked;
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

void TelemetryMemorySampler::beginAttribution(int32_t* counter) {
    attributionCounter_ = objectTracesOn_ ? counter : nullptr;
    attributedSizes_.clear();
}

void TelemetryMemorySampler::endAttribution() {
    // What was counted is the object's now: a later attribution never
    // takes it back from its own counter.
    attributionCounter_ = nullptr;
    attributedSizes_.clear();
}

TelemetryMemorySampler* TelemetryMemorySampler::recordingHere() {
    HXgc::GC* gc = HXgc::GC::current();
    HXgc::IMemorySampler* sampler = !gc                         ? nullptr
                                    : gc->attachedMemorySampler ? gc->attachedMemorySampler
                                                                : gc->sampler;
    if (!sampler || sampler->samplerKind() != kTelemetrySampler) return nullptr;
    auto* memory = dynamic_cast<TelemetryMemorySampler*>(sampler);
    return memory && memory->objectTracesOn() ? memory : nullptr;
}

AllocationAttribution::AllocationAttribution(int32_t* counter)
    : sampler_(TelemetryMemorySampler::recordingHere()) {
    if (sampler_) sampler_->beginAttribution(counter);
}

AllocationAttribution::~AllocationAttribution() {
    if (sampler_) sampler_->endAttribution();
}

void TelemetryMemorySampler::recordAllocation(const void* item, size_t size) {
    if (guarded()) return;
    if (attributionCounter_) {
        const int64_t sum = int64_t(*attributionCounter_) + int64_t(size);
        *attributionCounter_ = int32_t(std::min<int64_t>(sum, INT32_MAX));
        if (uint64_t* counted = attributedSizes_.put(item)) *counted = size;
        return;
    }
    if (!allTracesOn_) return;
    if (size < threshold_ || !objectTracesOn_) return;
    if (recordEvent(kInternal, item, size, 0, kInternalName))
        if (int32_t* mark = internalObjects_.put(item)) *mark = int32_t(eventCount_ - 1);
}

uint8_t* TelemetryMemorySampler::itemMark(const void* item) const {
    // The collector's object-start test, inline: it runs at every event
    // and every free.
    const uintptr_t a = uintptr_t(item);
    const uintptr_t page = a & ~HXgc::GCBlockHeader::kPageMask;
    switch (core_->gc()->pageType(item)) {
    case HXgc::kPageSmallBlock: {
        auto* block = reinterpret_cast<HXgc::GCBlock*>(page);
        if (a < uintptr_t(block->firstItem) ||
            uintptr_t(static_cast<const HXgc::GCAlloc*>(block->alloc)->itemStart(block, a)) != a)
            return nullptr;
        return &block->markByte(item);
    }
    case HXgc::kPageLargeFirst:
        if (a - page != HXgc::GCLargeAlloc::kObjectOffset) return nullptr;
        return &reinterpret_cast<HXgc::GCBlockHeader*>(page)->markByte(item);
    default:
        return nullptr;
    }
}

int32_t TelemetryMemorySampler::unsentEventOf(const void* object) const {
    for (uint32_t i = eventCount_; i-- > 0;) {
        const Event& e = events_[i];
        if (e.object == object && e.kind == kNewObject && e.mark && !e.freedAt) return int32_t(i);
    }
    return -1;
}

uint8_t* TelemetryMemorySampler::newObjectMark(const void* object) const {
    // A typed item is a whole item the collector made just now (a script
    // object marks itself through its block as it is built): its block's
    // collector says whether it is this core's.
    HXgc::GCBlockHeader* header = HXgc::GCBlockHeader::of(object);
    return header->gc == core_->gc() ? &header->markByte(object) : nullptr;
}

bool TelemetryMemorySampler::sent(const void* item) const {
    if (const int32_t* mark = pendingObjects_.find(item)) return *mark < 0;
    const uint8_t* m = itemMark(item);
    return m && (*m & (HXgc::kSamplerTraced | HXgc::kSamplerPending)) == HXgc::kSamplerTraced;
}

void TelemetryMemorySampler::recordDeallocation(const void* item, size_t size) {
    // A traced object says so in its mark byte; the tables hold only what
    // carries no mark.
    uint8_t* m = objectTracesOn_ ? itemMark(item) : nullptr;
    const uint8_t flags = m ? uint8_t(*m & (HXgc::kSamplerTraced | HXgc::kSamplerPending)) : 0;
    if (flags) *m &= uint8_t(~(HXgc::kSamplerTraced | HXgc::kSamplerPending));
    int32_t* pending = pendingObjects_.empty() ? nullptr : pendingObjects_.find(item);
    int32_t* internal = internalObjects_.empty() ? nullptr : internalObjects_.find(item);
    if (!flags && !pending && !internal) {
        if (attributionCounter_ && !attributedSizes_.empty())
            if (uint64_t* counted = attributedSizes_.find(item)) {
                *attributionCounter_ =
                    int32_t(std::max<int64_t>(int64_t(*attributionCounter_) - int64_t(*counted), 0));
                attributedSizes_.removeFound(counted);
            }
        if (!owners_.empty()) owners_.remove(item);
        return;
    }
    const bool wasGuarded = recordingEvent_;
    recordingEvent_ = true;
    const uint64_t time = collectionTime_ ? collectionTime_ : eventTime();
    bool deferred = false;
    // An event not sent yet goes out with the freed size, its delete right
    // after it: the delete must not reach the tool before the object does.
    auto defer = [&](int32_t index) {
        if (index < 0 || !events_ || uint32_t(index) >= eventCount_) return;
        Event& e = events_[index];
        if (e.object != item) return;
        e.size = size;
        e.freedAt = time ? time : 1;
        deferred = true;
    };
    if (flags & HXgc::kSamplerPending) defer(unsentEventOf(item));
    if (pending && *pending >= 0) defer(*pending);
    if (internal && *internal >= 0) defer(*internal);
    if (pending) pendingObjects_.removeFound(pending);
    if (internal) internalObjects_.removeFound(internal);
    if (!deferred) queueDelete(time, item);
    recordingEvent_ = wasGuarded;
}

uint64_t TelemetryMemorySampler::eventTime() {
    if (clockSession_ != session_) {
        clockSession_ = session_;
        eventClock_.reset(session_);
    }
    return eventClock_.now();
}

void TelemetryMemorySampler::presweep() {
    flushEvents();
    collectionTime_ = eventTime();
}

void TelemetryMemorySampler::prereap() {
    flushEvents();
    collectionTime_ = eventTime();
}

void TelemetryMemorySampler::postsweep() {
    flushEvents();
    collectionTime_ = 0;
}

void TelemetryMemorySampler::postreap() {
    flushEvents();
    collectionTime_ = 0;
}

void TelemetryMemorySampler::recordResize(const void* item) {
    if (!objectTracesOn_ || guarded()) return;
    const void* const* owner = owners_.find(item);
    const void* target = owner ? *owner : item;
    if (sent(target)) {
        recordEvent(kResize, target, currentSize(target), 0, nullptr);
        flushEvents();
    } else if (owner) {
        owners_.remove(item);
    }
}

void TelemetryMemorySampler::recordOwner(const void* item, const void* owner) {
    if (sent(owner))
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
    } else if (const uint8_t* m = itemMark(object); m && (*m & HXgc::kSamplerTraced)) {
        return static_cast<qvmplus::ScriptObject*>(const_cast<void*>(object))->memorySize();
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

void TelemetryMemorySampler::prepareForm(Form& form) {
    form.passes = direct_ && direct_->passes(form.name);
    form.writer = form.passes ? direct_->writer() : nullptr;
    form.prefixLength = form.writer ? form.writer->recordPrefix(TelemetryValueRecord::traits(), form.name,
                                                                form.traits, form.prefix)
                                    : 0;
}

void TelemetryMemorySampler::writeRecord(Form& form, uint64_t time, const void* object, uint64_t size,
                                         uint32_t stackId, const char* type, const uint8_t* typeRef,
                                         uint32_t typeRefLength) {
    if (direct_) {
        // The session may have closed under a write.
        if (!form.passes || !session_->isActive()) return;
        if (form.writer && form.prefixLength && (typeRefLength || form.traits != &kAllocationTraits)) {
            // Encoded in place: the prefix, the numbers, the type's
            // reference (fixed-size copies of the longest each can be).
            if (uint8_t* out = form.writer->reserveValue(sizeof form.prefix + 36 + 8)) {
                std::memcpy(out, form.prefix, sizeof form.prefix);
                uint32_t n = form.prefixLength;
                n += MemoryRecord::encodeNumbers(form.traits, time, object, size, stackId, out + n);
                if (typeRefLength) {
                    std::memcpy(out + n, typeRef, 8);
                    n += typeRefLength;
                }
                form.writer->endValueAt(n);
                return;
            }
        }
        const MemoryRecord record(form.traits, time, object, size, stackId, type);
        direct_->writeValue(form.name, &record);
        // The usual way entered what was missing.
        if (!form.prefixLength) prepareForm(form);
        return;
    }
    if (session_ && session_->isActive()) {
        const MemoryRecord record(form.traits, time, object, size, stackId, type);
        session_->writeValue(form.name, &record, false);
    }
}

void TelemetryMemorySampler::writeNewObject(const Event& e, uint64_t size, const char* type) {
    uint8_t reference[8];
    uint32_t length = 0;
    if (direct_ && newForm_.writer) {
        // The last type's reference is kept while the flush runs.
        if (type != cachedType_ || !cachedTypeLength_) {
            cachedType_ = type;
            cachedTypeLength_ =
                newForm_.writer->stringValueReference(type, std::strlen(type), cachedTypeRef_);
        }
        std::memcpy(reference, cachedTypeRef_, sizeof reference);
        length = cachedTypeLength_;
    }
    writeRecord(newForm_, e.time, e.object, size, e.stackId, type, reference, length);
    if (!length) cachedType_ = nullptr;
}

void TelemetryMemorySampler::writeDelete(uint64_t time, const void* object) {
    writeRecord(deleteForm_, time, object, 0, 0, nullptr, nullptr, 0);
}

void TelemetryMemorySampler::queueDelete(uint64_t time, const void* object) {
    if (!session_ || !session_->isActive()) return;
    if (events_ && eventCount_ == kEvents && !flushingEvents_) flushEvents();
    if (!events_ || eventCount_ == kEvents) {
        writeDelete(time, object);
        return;
    }
    Event& e = events_[eventCount_++];
    e.kind = kDelete;
    e.time = time;
    e.object = object;
    e.freedAt = 0;
    e.mark = nullptr;
}

void TelemetryMemorySampler::flushEvents() {
    if (!events_ || !eventCount_ || !core_ || flushingEvents_) return;
    const bool wasRecording = recordingEvent_;
    flushingEvents_ = recordingEvent_ = true;
    const bool active = session_ && session_->isActive();
    // One hold of the session's lock and its guard for the batch, the
    // records written straight into the stream.
    std::optional<Telemetry::DirectRecords> direct;
    if (active) direct.emplace(session_);
    direct_ = active ? &*direct : nullptr;
    prepareForm(newForm_);
    prepareForm(deleteForm_);
    prepareForm(updateForm_);
    cachedType_ = nullptr;
    cachedTypeLength_ = 0;
    for (uint32_t i = 0; i < eventCount_; ++i) {
        const Event& e = events_[i];
        switch (e.kind) {
        case kNewObject: {
            const bool script = (e.typeWord & 7) == 0;
            int32_t* mark = e.freedAt || e.mark ? nullptr : pendingObjects_.find(e.object);
            uint64_t size = e.size;
            if (!size)
                size = script ? static_cast<qvmplus::ScriptObject*>(const_cast<void*>(e.object))->memorySize()
                              : HXgc::GCBlockHeader::of(e.object)->size;
            if (e.typeWord != lastTypeWord_ || lastTypeName_.empty()) {
                lastTypeWord_ = e.typeWord;
                lastTypeName_ = typeName(e.typeWord);
                if (lastTypeName_.empty()) lastTypeName_ = "[Unknown]";
                cachedType_ = nullptr;
            }
            writeNewObject(e, size, lastTypeName_.c_str());
            if (e.freedAt) {
                writeDelete(e.freedAt, e.object);
            } else {
                if (e.mark)
                    *e.mark &= uint8_t(~HXgc::kSamplerPending);
                else if (mark && *mark == int32_t(i))
                    *mark = script ? kSent : kSentOther;
                // The tables and lists it owns are its own from now on.
                if (e.size == 0 && script)
                    static_cast<qvmplus::ScriptObject*>(const_cast<void*>(e.object))->visitStorage(this);
            }
            break;
        }
        case kResize: {
            writeRecord(updateForm_, e.time, e.object, e.size, e.stackId, nullptr, nullptr, 0);
            break;
        }
        case kDelete:
            writeDelete(e.time, e.object);
            break;
        case kInternal:
        case kNamed: {
            cachedType_ = nullptr;
            writeNewObject(e, e.size, e.name);
            cachedType_ = nullptr;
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
    direct_ = nullptr;
    direct.reset();
    cachedType_ = nullptr;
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
