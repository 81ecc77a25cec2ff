// The native halves of WorkerDomain, Worker and MessageChannel on a device
// that runs no workers. The class objects keep the worker providers the
// player supplies (which answer "not supported") and make the current
// worker and worker domain that their class initializers keep in the static
// `_current` slots. The natives that would move data between workers do
// nothing; a channel's state is read from the VM's channel; a worker that
// holds an isolate starts it after the checks of a start. The hooks the
// VM's worker code asks (whether concurrency is supported, the making of an
// isolate) answer no and null here.
#pragma once

#include <cstdint>
#include <memory>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/WorkerProviders.h"
#include "vm/classes/FixedHeapRef.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class Aggregate;
class ByteArrayObject;
class Isolate;
class MostlyNonBlockingChannel;
class String;
class WorkerObject;

// The player's answer to the VM's question whether workers can run: no.
bool playerConcurrencySupported(Toplevel* toplevel);
// The player's isolate factory for an aggregate: no isolate, so the
// aggregate records none for the id.
Isolate* createPlayerIsolate(int32_t descriptor, int32_t parentDescriptor, Aggregate* aggregate);

// The isolate a Worker stands for and the bytecode to hand it at start.
class IsolateHolder {
public:
    IsolateHolder() = default;
    virtual ~IsolateHolder();
    IsolateHolder(const IsolateHolder&) = delete;
    IsolateHolder& operator=(const IsolateHolder&) = delete;

    // Nothing without an isolate. Else IllegalOperationError (of the
    // toplevel given) 1511 when the isolate is past "new", 1521 when the
    // calling core's isolate is not its parent, 1512 when it failed; then
    // the bytecode goes to the isolate and its thread is spawned.
    virtual void start(Toplevel* toplevel, QvmCore* caller);

    void attach(Isolate* isolate, ByteArrayObject* startValue);
    Isolate* isolate() const { return isolate_.get(); }
    ByteArrayObject* startValue() const { return startValue_.get(); }
    void trace(HXgc::GC* gc) { startValue_.trace(gc); }
    void release();

private:
    FixedHeapRef<Isolate> isolate_;
    HXgc::GCRCMember<ByteArrayObject> startValue_;
};

class WorkerDomainObject : public ScriptObject {
public:
    WorkerDomainObject(VTable* ivtable, ScriptObject* delegate);
    ~WorkerDomainObject() override;
    static ScriptObject* createFor(ClassClosure* cls);

    WorkerObject* createWorker(ByteArrayObject* bytes, bool giveAppPrivileges);
    ScriptObject* listWorkers();

private:
    player::WorkerDomainProvider* provider();
    std::unique_ptr<player::WorkerDomainProvider> provider_;
};

class WorkerDomainClass : public ClassClosure {
public:
    explicit WorkerDomainClass(VTable* cvtable);
    ~WorkerDomainClass() override;

    bool get_isSupported();
    // The singleton the class initializer keeps in `_current`.
    WorkerDomainObject* makeCurrent();

private:
    std::unique_ptr<player::WorkerDomainProvider> provider_;
};

class WorkerObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
    ~WorkerObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    void start();
    bool get_isPrimordial() { return true; }
    String* internalGetState() { return nullptr; }
    void internalSetSharedProperty(String*, Atom) {}
    Atom internalGetSharedProperty(String*);
    void internalAddEventListener(String*, ScriptObject*, bool, int32_t, bool) {}
    void internalRemoveEventListener(String*, ScriptObject*, bool) {}
    ScriptObject* createMessageChannel(WorkerObject*) { return nullptr; }
    bool terminate() { return false; }

    // Where a platform that runs workers connects a worker to its isolate.
    IsolateHolder& isolateHolder() { return holder_; }

private:
    IsolateHolder holder_;
};

class WorkerClass : public ClassClosure {
public:
    explicit WorkerClass(VTable* cvtable);
    ~WorkerClass() override;

    bool get_isSupported();
    // The primordial worker the class initializer keeps in `_current`.
    WorkerObject* makeCurrent();

private:
    std::unique_ptr<player::WorkerProvider> provider_;
};

class MessageChannelObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
    ~MessageChannelObject() override;
    static ScriptObject* createFor(ClassClosure* cls);

    void send(Atom, int32_t) {}
    bool get_messageAvailable() { return false; }
    Atom receive(bool);
    void close() {}
    // The VM channel's state, read under the channel's lock: "open",
    // "closing", "closed", or null for any other state or no channel.
    String* get_state();
    void internalAddEventListener(String*, ScriptObject*, bool, int32_t, bool) {}
    void internalRemoveEventListener(String*, ScriptObject*, bool) {}

    // The constant of MessageChannelState for a VM channel state, null for
    // a state that has none.
    String* stateName(int32_t state);
    void attachChannel(MostlyNonBlockingChannel* channel);
    MostlyNonBlockingChannel* channel() const { return channel_.get(); }

private:
    FixedHeapRef<MostlyNonBlockingChannel> channel_;
};

class MessageChannelClass : public ClassClosure {
public:
    explicit MessageChannelClass(VTable* cvtable) : ClassClosure(cvtable, MessageChannelObject::createFor) {}
};

} // namespace qvmplus
