// The worker services a platform player supplies: the provider behind a
// WorkerDomain (whether workers are supported, making a worker from a
// bytecode array, listing the workers) and the provider behind Worker
// (whether workers are supported). The providers of this device answer that
// workers are not supported: false, and null for a worker or a list.
#pragma once

namespace qvmplus {
class ScriptObject;
}

namespace player {

class WorkerDomainProvider {
public:
    virtual ~WorkerDomainProvider() = default;
    virtual bool isSupported() = 0;
    // A new Worker for the bytecode array, or null.
    virtual qvmplus::ScriptObject* createWorker(qvmplus::ScriptObject* bytes, bool giveAppPrivileges) = 0;
    // A Vector of the domain's Workers, or null.
    virtual qvmplus::ScriptObject* listWorkers() = 0;
};

class WorkerProvider {
public:
    virtual ~WorkerProvider() = default;
    virtual bool isSupported() = 0;
};

class UnsupportedWorkerDomainProvider : public WorkerDomainProvider {
public:
    bool isSupported() override { return false; }
    qvmplus::ScriptObject* createWorker(qvmplus::ScriptObject*, bool) override { return nullptr; }
    qvmplus::ScriptObject* listWorkers() override { return nullptr; }
};

class UnsupportedWorkerProvider : public WorkerProvider {
public:
    bool isSupported() override { return false; }
};

} // namespace player
