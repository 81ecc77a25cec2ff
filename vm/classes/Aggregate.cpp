#include "vm/classes/Aggregate.h"

#include <cstdlib>

#include "vm/classes/WorkerMonitor.h"
#include "vm/core/QvmCore.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// The aggregate's own locks; each scope takes its monitor safepoint-aware.
class Locked {
public:
    explicit Locked(HXgc::vmbase::WaitNotifyMonitor& m) : m_(m) { m_.lock(); }
    ~Locked() { m_.unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    HXgc::vmbase::WaitNotifyMonitor& m_;
};

template <class Table, class F>
void visit(Table& table, F f) {
    using Base = typename Table::Iterator;
    struct It : Base {
        F& f;
        explicit It(F& fn) : f(fn) {}
        void each(const int32_t& key, decltype(std::declval<typename Table::Node>().value) value) override {
            f(key, value);
        }
    } it(f);
    table.forEach(it);
}

} // namespace

// ---- Globals

int32_t Aggregate::Globals::allocateDescriptor() {
    if (nextDescriptor == INT32_MAX) {
        descriptorsWrapped = true;
        nextDescriptor = 1;
    }
    if (descriptorsWrapped) {
        Locked map(isolates.monitor);
        while (isolates.contains(nextDescriptor))
            nextDescriptor = nextDescriptor == INT32_MAX - 1 ? 1 : nextDescriptor + 1;
    }
    return nextDescriptor++;
}

void Aggregate::Globals::orphanFor(int32_t descriptor) {
    Locked map(isolates.monitor);
    visit(isolates, [descriptor](int32_t, FixedHeapRef<Isolate> isolate) {
        if (isolate->parentDescriptor() == descriptor) isolate->setParentDescriptor(0);
    });
}

void Aggregate::ActiveIsolateThreadMap::cleanup() {
    visit(*this, [](int32_t, HXgc::vmbase::VMThread* thread) {
        thread->join();
        delete thread;
    });
    clear();
}

// ---- Aggregate

Aggregate::Aggregate(IsolateFactory factory) : factory_(factory) {}

Aggregate::~Aggregate() {
    // Joining is waitForAggregateExit's work; here the entries only go.
    activeIsolateThreads_.clear();
    Locked map(globals_.isolates.monitor);
    globals_.isolates.clear();
}

void Aggregate::throwWorkerTerminated(Toplevel* toplevel) {
    toplevel->raiseError(kWorkerTerminatedError);
}

void Aggregate::interruptIsolate(Isolate* isolate) {
    Locked state(isolate->stateLock_);
    if (WorkerMonitor* monitor = isolate->waitingOn_.load()) {
        // Orders the flag against a waiter between its check and its block.
        monitor->monitor_.lock();
        isolate->interrupted_.store(true);
        monitor->monitor_.unlock();
    } else {
        isolate->interrupted_.store(true);
    }
}

void Aggregate::stateTransition(Isolate* isolate, int32_t newState) {
    Locked lock(globals_.monitor);
    int32_t old = isolate->state_;
    isolate->state_ = newState;
    switch (newState) {
    case Isolate::kTerminating:
        if (old != Isolate::kTerminating) {
            interruptIsolate(isolate);
            isolate->onInterrupt();
        }
        break;
    case Isolate::kTerminated:
        interruptIsolate(isolate);
        --activeIsolateCount_;
        globals_.monitor.notifyAll();
        break;
    case Isolate::kFailed:
        isolate->failed_ = true;
        --activeIsolateCount_;
        globals_.monitor.notifyAll();
        break;
    case Isolate::kReserved9:
        interruptIsolate(isolate);
        isolate->onInterrupt();
        --activeIsolateCount_;
        globals_.monitor.notifyAll();
        break;
    default:
        break;
    }
    isolate->onStateChanged(newState);
}

int32_t Aggregate::activeIsolateCount() {
    Locked lock(globals_.monitor);
    return activeIsolateCount_;
}

int32_t Aggregate::queryState(Isolate* isolate) {
    Locked lock(globals_.monitor);
    return isolate->state_;
}

Isolate* Aggregate::newIsolate(Isolate* parent) {
    Locked lock(globals_.monitor);
    if (exiting_) return nullptr;
    int32_t descriptor = globals_.allocateDescriptor();
    Isolate* isolate = factory_(descriptor, parent ? parent->descriptor() : 0, this);
    if (isolate == nullptr) return nullptr;
    {
        Locked map(globals_.isolates.monitor);
        globals_.isolates.put(descriptor, FixedHeapRef<Isolate>(isolate));
    }
    if (parent == nullptr) primordialDescriptor_ = descriptor;
    ++activeIsolateCount_;
    return isolate;
}

bool Aggregate::spawnIsolateThread(Isolate* isolate) {
    Locked lock(globals_.monitor);
    auto* thread = new HXgc::vmbase::VMThread(isolate);
    isolate->incRef(); // handed to the thread
    if (thread->start()) {
        stateTransition(isolate, Isolate::kStarting);
        activeIsolateThreads_.put(isolate->descriptor(), thread);
        return true;
    }
    isolate->decRef();
    stateTransition(isolate, Isolate::kFailed);
    delete thread;
    return false;
}

Isolate* Aggregate::getIsolate(int32_t descriptor) {
    Locked map(globals_.isolates.monitor);
    FixedHeapRef<Isolate>* ref = globals_.isolates.lookup(descriptor);
    return ref ? ref->get() : nullptr;
}

bool Aggregate::hasThreadFor(int32_t descriptor) {
    Locked lock(globals_.monitor);
    return activeIsolateThreads_.contains(descriptor);
}

bool Aggregate::requestIsolateExit(int32_t descriptor, Toplevel* toplevel) {
    globals_.monitor.lock();
    FixedHeapRef<Isolate> isolate;
    {
        Locked map(globals_.isolates.monitor);
        globals_.isolates.get(descriptor, isolate);
    }
    if (!isolate) {
        globals_.monitor.unlock();
        return false;
    }
    int32_t state = isolate->state_;
    if (state >= Isolate::kStarting && state <= Isolate::kRunning && !isolate->isInterrupted())
        stateTransition(isolate.get(), Isolate::kTerminating);
    state = isolate->state_;
    if (state > Isolate::kStarting) {
        globals_.orphanFor(descriptor);
        Locked map(globals_.isolates.monitor);
        globals_.isolates.remove(descriptor); // our handle keeps it alive meanwhile
    }
    if (state >= Isolate::kInitializing && state <= Isolate::kTerminating) {
        QvmCore* core = isolate->core();
        if (core != nullptr && toplevel != nullptr && core == toplevel->core()) {
            globals_.monitor.unlock();
            isolate.clear();
            throwWorkerTerminated(toplevel);
        }
        if (core != nullptr) core->requestInterrupt(QvmCore::kInterruptTerminate);
        isolate->releaseActiveResources();
        globals_.monitor.unlock();
        return true;
    }
    // A starting isolate is stopped by its interrupted flag when its thread
    // runs.
    bool stopped = state == Isolate::kTerminating;
    globals_.monitor.unlock();
    return stopped;
}

void Aggregate::isolateFinished(Isolate* isolate) {
    Locked lock(globals_.monitor);
    if (isolate->state_ != Isolate::kFailed && isolate->state_ != Isolate::kReserved9)
        stateTransition(isolate, Isolate::kTerminated);
    isolate->releaseActiveResources();
    isolate->core_ = nullptr;
}

void Aggregate::requestAggregateExit() {
    Locked lock(globals_.monitor);
    exiting_ = true;
    Locked map(globals_.isolates.monitor);
    visit(globals_.isolates, [this](int32_t, FixedHeapRef<Isolate> isolate) {
        if (isolate->aggregate() != this || isolate->isInterrupted()) return;
        int32_t state = isolate->state_;
        if (state <= Isolate::kStarting) {
            stateTransition(isolate.get(), Isolate::kTerminated);
        } else if (state <= Isolate::kTerminated) {
            if (QvmCore* core = isolate->core()) core->requestInterrupt(QvmCore::kInterruptTerminate);
            if (!isolate->isInterrupted()) stateTransition(isolate.get(), Isolate::kTerminating);
        }
    });
    visit(globals_.isolates, [this](int32_t, FixedHeapRef<Isolate> isolate) {
        if (isolate->aggregate() == this) isolate->releaseActiveResources();
    });
}

void Aggregate::waitForAggregateExit() {
    globals_.monitor.lock();
    while (activeIsolateCount_ > 0) globals_.monitor.wait();
    {
        Locked map(globals_.isolates.monitor);
        globals_.isolates.clear();
    }
    globals_.monitor.unlock();
    activeIsolateThreads_.cleanup();
}

void Aggregate::forgetThreadOf(Isolate* isolate) {
    HXgc::vmbase::VMThread* thread = nullptr;
    {
        Locked lock(globals_.monitor);
        if (!activeIsolateThreads_.get(isolate->descriptor(), thread)) return;
        if (thread == HXgc::vmbase::VMThread::current()) return; // joined by the aggregate's cleanup
        activeIsolateThreads_.remove(isolate->descriptor());
    }
    thread->join();
    delete thread;
}

void Aggregate::handleWaitInterrupt(Toplevel* toplevel) {
    QvmCore* core = toplevel->core();
    if (Isolate::pendingInterruptReason(core) == QvmCore::kInterruptTimeout) {
        core->clearInterrupt();
        core->keptInterruptCode.store(0);
        core->interrupt(toplevel, QvmCore::kInterruptTimeout);
    }
    throwWorkerTerminated(toplevel);
    std::abort(); // an override that returned
}

} // namespace qvmplus
