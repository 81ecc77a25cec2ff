#include "gc/VMThread.h"

#include "gc/Platform.h"

#include <atomic>
#include <cstdio>

namespace HXgc::vmbase {

namespace {

std::atomic<int32_t> g_threadCounter{0};
thread_local VMThread* t_currentThread = nullptr;

std::string automaticName() {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Thread-%d", g_threadCounter.fetch_add(1) + 1);
    return buffer;
}

} // namespace

VMThread::VMThread(const char* name, Runnable* runnable)
    : m_runnable(runnable != nullptr ? runnable : this),
      m_name(name != nullptr ? std::string(name) : automaticName()) {}

VMThread::VMThread(Runnable* runnable) : VMThread(nullptr, runnable) {}

VMThread::VMThread(const char* name) : VMThread(name, nullptr) {}

VMThread::VMThread() : VMThread(nullptr, nullptr) {}

VMThread::~VMThread() {
    m_monitor.lock();
    if (m_state != kNotStarted) {
        while (m_state == kRunning || m_joiners != 0) m_monitor.wait();
    }
    m_monitor.unlock();
}

VMThread* VMThread::current() {
    return t_currentThread;
}

bool VMThread::start() {
    return startWith(nullptr);
}

bool VMThread::start(ThreadPriority) {
    return startWith(nullptr);
}

bool VMThread::start(ThreadPriority, size_t stackSize, size_t guardSize) {
    pthread_attr_t attributes;
    if (!platformAttrInit(&attributes)) return false;
    bool started = platformAttrSetStackSize(&attributes, stackSize) &&
                   platformAttrSetGuardSize(&attributes, guardSize) && startWith(&attributes);
    platformAttrDestroy(&attributes);
    return started;
}

bool VMThread::startWith(pthread_attr_t* attributes) {
    m_monitor.lock();
    if (m_state != kNotStarted) {
        m_monitor.unlock();
        return false;
    }
    if (!platformThreadCreate(&m_handle, attributes, threadEntry, this)) {
        m_monitor.unlock();
        return false;
    }
    m_state = kRunning;
    m_monitor.unlock();
    return true;
}

void* VMThread::threadEntry(void* argument) {
    VMThread* self = static_cast<VMThread*>(argument);
    t_currentThread = self;
    // The body starts only after start has recorded the state.
    self->m_monitor.lock();
    self->m_monitor.unlock();

    self->m_runnable->run();

    self->m_monitor.lock();
    platformThreadDetach(self->m_handle); // nobody joins at the platform level
    self->m_state = kFinished;
    self->m_monitor.notifyAll();
    self->m_monitor.unlock();
    // The object may be gone from here on.
    t_currentThread = nullptr;
    return nullptr;
}

void VMThread::join() {
    m_monitor.lock();
    // A thread that was never started has nothing to wait for.
    if (m_state == kRunning) {
        ++m_joiners;
        while (m_state != kFinished) m_monitor.wait();
        // The destructor waits for the last joiner to leave.
        if (--m_joiners == 0) m_monitor.notifyAll();
    }
    m_monitor.unlock();
}

} // namespace HXgc::vmbase
