#include "vm/classes/Isolate.h"

#include <cstring>
#include <mutex>

#include "vm/classes/Aggregate.h"
#include "vm/classes/ByteArray.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/ChannelItem.h"
#include "vm/classes/ConditionObject.h"
#include "vm/classes/MutexObject.h"
#include "vm/classes/ScriptObjectChannelItem.h"
#include "vm/classes/WorkerMonitor.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// Which isolate each bound core runs for. Cores are bound and unbound on
// their own threads; readers on other threads take the lock too.
class CoreBindings : public FixedHeapHashTable<const QvmCore*, FixedHeapRef<Isolate>> {
public:
    CoreBindings() : FixedHeapHashTable(16) {}
    std::mutex lock;
    // Bound cores, kept beside the table for readers without the lock.
    std::atomic<int32_t> count{0};
};

CoreBindings& coreBindings() {
    static CoreBindings* bindings = new CoreBindings; // lives as long as any thread may ask
    return *bindings;
}

} // namespace

// ---- Shared-property keys

FixedHeapArray* FixedHeapArray::copyOf(const char* bytes, uint32_t length) {
    auto* array = static_cast<FixedHeapArray*>(HXgc::systemMalloc(sizeof(FixedHeapArray), HXgc::kSystemZero));
    array->length = length;
    if (length > 0) {
        array->data = static_cast<char*>(HXgc::systemMalloc(length));
        std::memcpy(array->data, bytes, length);
    }
    return array;
}

void FixedHeapArray::free(FixedHeapArray* array) {
    if (array == nullptr) return;
    HXgc::systemFreeIfSet(array->data);
    HXgc::systemFree(array);
}

uint32_t SharedPropertyMap::hash(FixedHeapArray* const& key) const {
    return uint32_t(String::hashLatin1(key->data ? key->data : "", int32_t(key->length)));
}

bool SharedPropertyMap::equals(FixedHeapArray* const& stored, FixedHeapArray* const& key) const {
    return stored->length == key->length &&
           (key->length == 0 || std::memcmp(stored->data, key->data, key->length) == 0);
}

void SharedPropertyMap::dispose(FixedHeapArray*& key, ChannelItem*& value) {
    delete value;
    value = nullptr;
    FixedHeapArray::free(key);
    key = nullptr;
}

Atom DoubleChannelItem::getAtom(Toplevel* toplevel) {
    return toplevel->core()->doubleToAtom(value);
}

// ---- Isolate

Isolate::Isolate(int32_t descriptor, int32_t parentDescriptor, Aggregate* aggregate)
    : descriptor_(descriptor), parentDescriptor_(parentDescriptor), aggregate_(aggregate) {}

Isolate::~Isolate() {
    for (int32_t i = 0; i < byteCodeBlockCount_; ++i) HXgc::systemFreeIfSet(byteCodeBlocks_[i].bytes);
    HXgc::systemFreeIfSet(byteCodeBlocks_);
    if (Aggregate* aggregate = aggregate_.get()) aggregate->forgetThreadOf(this);
    aggregate_.clear();
    propertyLock_.lock();
    sharedProperties_.clear();
    propertyLock_.unlock();
}

void Isolate::run() {
    incRef();
    decRef(); // the reference the spawner handed over
    Aggregate* aggregate = aggregate_.get();
    if (isInterrupted()) {
        aggregate->stateTransition(this, kTerminated);
    } else {
        aggregate->stateTransition(this, kInitializing);
        doRun();
    }
    decRef();
}

void Isolate::copyByteCode(ByteArray* byteArray) {
    if (byteArray == nullptr) return;
    for (int32_t i = 0; i < byteCodeBlockCount_; ++i) HXgc::systemFreeIfSet(byteCodeBlocks_[i].bytes);
    HXgc::systemFreeIfSet(byteCodeBlocks_);
    uint32_t length = byteArray->getLength();
    auto* blocks = static_cast<ByteCodeBlock*>(HXgc::systemMalloc(sizeof(ByteCodeBlock)));
    blocks[0].length = length;
    blocks[0].bytes = length ? static_cast<uint8_t*>(HXgc::systemMalloc(length)) : nullptr;
    if (length) std::memcpy(blocks[0].bytes, byteArray->bytes(), length);
    byteCodeBlocks_ = blocks;
    byteCodeBlockCount_ = 1;
}

bool Isolate::isPrimordial() const {
    return aggregate_ && descriptor_ == aggregate_->primordialDescriptor();
}

bool Isolate::requestExit() {
    bool was = isInterrupted();
    if (!was) aggregate_->stateTransition(this, kTerminating);
    return was;
}

void Isolate::releaseActiveResources() {
    propertyLock_.lock();
    sharedProperties_.clear();
    propertyLock_.unlock();
    interruptWait();
}

void Isolate::interruptWait() {
    stateLock_.lock();
    if (WorkerMonitor* monitor = waitingOn_.load()) monitor->wakeAllWaiters();
    stateLock_.unlock();
}

void Isolate::setSharedProperty(const char* key, uint32_t length, ChannelItem* item) {
    FixedHeapArray* copy = FixedHeapArray::copyOf(key, length);
    propertyLock_.lock();
    sharedProperties_.remove(copy);
    bool stored = false;
    if (item) stored = sharedProperties_.put(copy, item);
    propertyLock_.unlock();
    if (!stored) {
        // Undefined deletes the property; a failed put frees what it could
        // not store rather than leaving it unowned.
        FixedHeapArray::free(copy);
        delete item;
    }
}

Atom Isolate::getSharedProperty(const char* key, uint32_t length, Toplevel* toplevel) {
    FixedHeapArray probe{const_cast<char*>(key), length};
    propertyLock_.lock();
    try {
        Atom result = undefinedAtom;
        if (ChannelItem** item = sharedProperties_.lookup(&probe)) result = (*item)->getAtom(toplevel);
        propertyLock_.unlock();
        return result;
    } catch (...) {
        propertyLock_.unlock();
        throw;
    }
}

ChannelItem* Isolate::makeChannelItem(Toplevel* toplevel, Atom atom) {
    if (atomIsUndefined(atom)) return nullptr;
    if (atomIsBoolean(atom)) return new BooleanChannelItem(atom == trueAtom);
    if (atomIsIntptr(atom)) return new IntPtrChannelItem(atomGetInt(atom));
    if (atomIsDouble(atom)) return new DoubleChannelItem(atomGetDouble(atom));
    if (atomIsObject(atom) && !atomIsNull(atom)) {
        auto* object = static_cast<ScriptObject*>(atomPtr(atom));
        if (auto* bytes = dynamic_cast<ByteArrayObject*>(object)) return bytes->makeChannelItem();
        if (auto* mutex = MutexObject::fromObject(object)) return mutex->makeChannelItem();
        if (auto* condition = ConditionObject::fromObject(object)) return condition->makeChannelItem();
    }
    // Every other value travels in its object encoding.
    return ScriptObjectChannelItem::encode(toplevel, atom);
}

Isolate* Isolate::currentOf(const QvmCore* core) {
    CoreBindings& b = coreBindings();
    std::lock_guard<std::mutex> guard(b.lock);
    FixedHeapRef<Isolate>* ref = b.lookup(core);
    return ref ? ref->get() : nullptr;
}

bool Isolate::anyCoreBound() {
    return coreBindings().count.load() != 0;
}

int32_t Isolate::pendingInterruptReason(const QvmCore* core) {
    int32_t code = core->interruptCode.load();
    if (code == QvmCore::kInterruptSafepoint) code = core->keptInterruptCode.load();
    return code;
}

// ---- Core bindings (the aggregate's bindCore and unbindCore)

void Aggregate::bindCore(Isolate* isolate, QvmCore* core) {
    isolate->core_ = core;
    CoreBindings& b = coreBindings();
    FixedHeapRef<Isolate> old;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        if (FixedHeapRef<Isolate>* ref = b.lookup(core))
            old = *ref;
        else
            b.count.fetch_add(1);
        b.put(core, FixedHeapRef<Isolate>(isolate));
    }
    // old is released here, outside the lock: its destruction may take it.
}

void Aggregate::unbindCore(Isolate* isolate) {
    QvmCore* core = isolate->core_;
    if (core == nullptr) return;
    CoreBindings& b = coreBindings();
    FixedHeapRef<Isolate> old;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        if (FixedHeapRef<Isolate>* ref = b.lookup(core)) {
            old = *ref;
            b.count.fetch_sub(1);
        }
        b.remove(core);
    }
}

} // namespace qvmplus
