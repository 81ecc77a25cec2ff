#include "api/system/WorkerClasses.h"

#include "player/core/PlatformDeviceHost.h"
#include "player/core/PlayerQvmCore.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/classes/Aggregate.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/Isolate.h"
#include "vm/classes/MostlyNonBlockingChannel.h"
#include "vm/core/CodeContext.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

player::CorePlayer* workerPlayerOf(QvmCore* core) {
    auto* playerCore = dynamic_cast<player::PlayerQvmCore*>(core);
    return playerCore ? playerCore->player() : nullptr;
}

std::unique_ptr<player::WorkerDomainProvider> newWorkerDomainProvider(QvmCore* core, void* owner) {
    if (player::CorePlayer* host = workerPlayerOf(core))
        return player::platformDeviceOf(*host).createWorkerDomainProvider(owner);
    return std::make_unique<player::UnsupportedWorkerDomainProvider>();
}

std::unique_ptr<player::WorkerProvider> newWorkerProvider(QvmCore* core, void* owner) {
    if (player::CorePlayer* host = workerPlayerOf(core))
        return player::platformDeviceOf(*host).createWorkerProvider(owner);
    return std::make_unique<player::UnsupportedWorkerProvider>();
}

// The toplevel of the code running now, else the fallback's.
Toplevel* workerCallerToplevel(QvmCore* core, Toplevel* fallback) {
    CodeContext* context = core->currentCodeContext();
    if (context && context->domainEnv && context->domainEnv->toplevel())
        return context->domainEnv->toplevel();
    return fallback;
}

} // namespace

bool playerConcurrencySupported(Toplevel* toplevel) {
    (void)toplevel;
    return false;
}

Isolate* createPlayerIsolate(int32_t descriptor, int32_t parentDescriptor, Aggregate* aggregate) {
    (void)descriptor;
    (void)parentDescriptor;
    (void)aggregate;
    return nullptr;
}

// ---- The isolate holder

IsolateHolder::~IsolateHolder() {
    release();
}

void IsolateHolder::attach(Isolate* isolate, ByteArrayObject* startValue) {
    isolate_ = isolate;
    startValue_ = startValue;
}

void IsolateHolder::release() {
    isolate_.clear();
    startValue_.clear();
}

void IsolateHolder::start(Toplevel* toplevel, QvmCore* caller) {
    Isolate* isolate = isolate_.get();
    if (!isolate) return;
    Aggregate* aggregate = isolate->aggregate();
    if (!aggregate || aggregate->queryState(isolate) != Isolate::kNew)
        toplevel->raiseIllegalOperationError(kWorkerAlreadyStartedError);
    Isolate* current = Isolate::currentOf(caller);
    if (!current || current->descriptor() != isolate->parentDescriptor())
        toplevel->raiseIllegalOperationError(kWorkerStartNotParentError);
    if (isolate->hasFailed()) toplevel->raiseIllegalOperationError(kFailedWorkerStartError);
    if (ByteArrayObject* bytes = startValue_.get()) isolate->copyByteCode(&bytes->byteArray());
    startValue_.clear();
    aggregate->spawnIsolateThread(isolate);
}

// ---- WorkerDomain

WorkerDomainObject::WorkerDomainObject(VTable* ivtable, ScriptObject* delegate)
    : ScriptObject(ivtable, delegate) {}

WorkerDomainObject::~WorkerDomainObject() = default;

ScriptObject* WorkerDomainObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(WorkerDomainObject)))
        WorkerDomainObject(cls->ivtable(), cls->prototype());
}

player::WorkerDomainProvider* WorkerDomainObject::provider() {
    if (!provider_) provider_ = newWorkerDomainProvider(core(), this);
    return provider_.get();
}

WorkerObject* WorkerDomainObject::createWorker(ByteArrayObject* bytes, bool giveAppPrivileges) {
    return static_cast<WorkerObject*>(provider()->createWorker(bytes, giveAppPrivileges));
}

ScriptObject* WorkerDomainObject::listWorkers() {
    return provider()->listWorkers();
}

WorkerDomainClass::WorkerDomainClass(VTable* cvtable)
    : ClassClosure(cvtable, WorkerDomainObject::createFor) {}

WorkerDomainClass::~WorkerDomainClass() = default;

bool WorkerDomainClass::get_isSupported() {
    if (!provider_) provider_ = newWorkerDomainProvider(core(), nullptr);
    return provider_->isSupported();
}

WorkerDomainObject* WorkerDomainClass::makeCurrent() {
    return static_cast<WorkerDomainObject*>(constructNoArgs());
}

// ---- Worker

WorkerObject::~WorkerObject() {
    holder_.release();
}

ScriptObject* WorkerObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(WorkerObject)))
        WorkerObject(cls->ivtable(), cls->prototype());
}

bool WorkerObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) holder_.trace(gc);
    return more;
}

void WorkerObject::start() {
    holder_.start(workerCallerToplevel(core(), toplevel()), core());
}

Atom WorkerObject::internalGetSharedProperty(String*) {
    return undefinedAtom;
}

WorkerClass::WorkerClass(VTable* cvtable) : ClassClosure(cvtable, WorkerObject::createFor) {}

WorkerClass::~WorkerClass() = default;

bool WorkerClass::get_isSupported() {
    if (!provider_) provider_ = newWorkerProvider(core(), nullptr);
    return provider_->isSupported();
}

WorkerObject* WorkerClass::makeCurrent() {
    return static_cast<WorkerObject*>(constructNoArgs());
}

// ---- MessageChannel

MessageChannelObject::~MessageChannelObject() {
    channel_.clear();
}

ScriptObject* MessageChannelObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(MessageChannelObject)))
        MessageChannelObject(cls->ivtable(), cls->prototype());
}

Atom MessageChannelObject::receive(bool) {
    return undefinedAtom;
}

void MessageChannelObject::attachChannel(MostlyNonBlockingChannel* channel) {
    channel_ = channel;
}

String* MessageChannelObject::stateName(int32_t state) {
    switch (state) {
    case MostlyNonBlockingChannel::kOpen:
        return core()->internStaticLatin1("open");
    case MostlyNonBlockingChannel::kClosing:
        return core()->internStaticLatin1("closing");
    case MostlyNonBlockingChannel::kClosed:
        return core()->internStaticLatin1("closed");
    default:
        return nullptr;
    }
}

String* MessageChannelObject::get_state() {
    MostlyNonBlockingChannel* channel = channel_.get();
    return channel ? stateName(channel->state()) : nullptr;
}

} // namespace qvmplus
