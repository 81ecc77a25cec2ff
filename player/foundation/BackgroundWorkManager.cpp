#include "player/foundation/BackgroundWorkManager.h"

#include "player/foundation/ASyncPlayer.h"
#include "player/foundation/NetworkASyncMessageImpl.h"
#include "player/foundation/WaitClock.h"
#include "player/foundation/WorkerJob.h"
#include "player/foundation/WorkerRunContext.h"

namespace player {

namespace {

// A finished job on its way to the main thread. Releasing it destroys the
// job, completed or not.
class JobDoneMessage : public NetworkASyncMessageImpl {
public:
    explicit JobDoneMessage(WorkerJob* job) : job_(job) {}
    void deliver(NetworkASync* target) override {
        static_cast<BackgroundWorkManager*>(target)->onJobDone(job_);
    }
    void release() override {
        job_->destroy();
        delete this;
    }

private:
    WorkerJob* job_;
};

class WorkerIdleMessage : public NetworkASyncMessageImpl {
public:
    void deliver(NetworkASync* target) override {
        static_cast<BackgroundWorkManager*>(target)->onIdleMessage();
    }
};

void abortAndDestroy(WorkerJob* chain) {
    while (chain) {
        WorkerJob* next = chain->next;
        chain->abort();
        chain->destroy();
        chain = next;
    }
}

} // namespace

BackgroundWorkManager::BackgroundWorkManager(ASyncPlayer* player)
    : NetworkASync(player->asyncManager(), player) {
    pthread_cond_init(&wake_, nullptr);
}

BackgroundWorkManager::~BackgroundWorkManager() {
    stopAndJoin();
    WorkerJob* left;
    {
        CriticalSectionGuard hold(lock_);
        left = head_;
        head_ = tail_ = nullptr;
    }
    abortAndDestroy(left);
    pthread_cond_destroy(&wake_);
}

bool BackgroundWorkManager::start() {
    setDone(false);
    if (thread_.start(&BackgroundWorkManager::threadBody, this, TSafeThread::kModeNormal, nullptr, nullptr))
        return true;
    setDone(true);
    return false;
}

void BackgroundWorkManager::post(WorkerJob* job) {
    {
        CriticalSectionGuard hold(lock_);
        if (!stopping_) {
            job->next = nullptr;
            job->ticket = ++posted_;
            bool wasEmpty = head_ == nullptr;
            if (wasEmpty)
                head_ = job;
            else
                tail_->next = job;
            tail_ = job;
            if (wasEmpty) pthread_cond_broadcast(&wake_);
            return;
        }
    }
    // Nobody would run it or abort it later.
    job->abort();
    job->destroy();
}

bool BackgroundWorkManager::isQueueEmpty() const {
    CriticalSectionGuard hold(lock_);
    return head_ == nullptr;
}

bool BackgroundWorkManager::hasFinished(const WorkerJob* job) const {
    CriticalSectionGuard hold(lock_);
    return job->ticket != 0 && job->ticket <= finished_;
}

bool BackgroundWorkManager::isIdle() const {
    CriticalSectionGuard hold(lock_);
    return idle_;
}

int32_t BackgroundWorkManager::outstanding() const {
    CriticalSectionGuard hold(lock_);
    return outstanding_;
}

void BackgroundWorkManager::wake() {
    CriticalSectionGuard hold(lock_);
    pthread_cond_broadcast(&wake_);
}

void BackgroundWorkManager::stopAndJoin() {
    if (!thread_.isRunning()) return;
    // The loop ends only on stopping; a bare stop request would wait out
    // the whole limit.
    {
        CriticalSectionGuard hold(lock_);
        stopping_ = true;
        pthread_cond_broadcast(&wake_);
    }
    thread_.stop(kStopAndJoinMs);
}

void BackgroundWorkManager::shutdown() {
    ASyncPlayer* owner = player();
    if (owner && owner->worker() == this) owner->setWorker(nullptr);
    WorkerJob* queued;
    {
        CriticalSectionGuard hold(lock_);
        if (current_) current_->abort();
        queued = head_;
        head_ = tail_ = nullptr;
        stopping_ = true;
        pthread_cond_broadcast(&wake_);
    }
    abortAndDestroy(queued);
}

void BackgroundWorkManager::cancelAndShutdown() {
    cancel();
    onPlayerClosing();
}

void BackgroundWorkManager::onJobDone(WorkerJob* job) {
    {
        CriticalSectionGuard hold(lock_);
        --outstanding_;
    }
    if (ASyncPlayer* owner = player()) job->complete(owner);
}

void BackgroundWorkManager::onIdleMessage() {
    bool stillIdle;
    {
        CriticalSectionGuard hold(lock_);
        stillIdle = idle_ && head_ == nullptr;
    }
    if (stillIdle) cancelAndShutdown();
}

int32_t BackgroundWorkManager::threadBody(void* argument) {
    auto* self = static_cast<BackgroundWorkManager*>(argument);
    // Also when a job's abort or a cancellation unwinds the loop: a worker
    // left not done would never be reaped.
    struct MarkDone {
        BackgroundWorkManager* worker;
        ~MarkDone() { worker->setDone(true); }
    } markDone{self};
    WorkerRunContext context;
    self->runLoop(context);
    return 0;
}

bool BackgroundWorkManager::hasWork(const void* self) {
    auto* worker = static_cast<const BackgroundWorkManager*>(self);
    return worker->head_ != nullptr || worker->stopping_;
}

void BackgroundWorkManager::runLoop(WorkerRunContext& context) {
    for (;;) {
        enum { kTake, kReportIdle, kEnd } next = kTake;
        WorkerJob* job = nullptr;
        {
            CriticalSectionGuard hold(lock_);
            while (!head_) {
                if (stopping_) {
                    idle_ = false;
                    next = kEnd;
                    break;
                }
                beforeWait();
                bool timedOut =
                    waitClock().conditionWaitMs(&wake_, &lock_, uint32_t(idleLimit_), &hasWork, this) == 0;
                idle_ = timedOut;
                if (!timedOut || head_) continue;
                if (stopping_ || outstanding_ != 0) continue;
                next = kReportIdle;
                break;
            }
            if (next == kTake) {
                job = head_;
                idle_ = false;
                head_ = job->next;
                if (!head_) tail_ = nullptr;
                job->next = nullptr;
                current_ = job;
            }
        }
        if (next == kEnd) {
            onLoopEnd();
            context.releaseFileManager();
            return;
        }
        if (next == kReportIdle) {
            // Another report follows after each further idle limit.
            postCompletion(new WorkerIdleMessage());
            continue;
        }
        job->run(context);
        {
            CriticalSectionGuard hold(lock_);
            current_ = nullptr;
            finished_ = job->ticket;
            ++outstanding_;
        }
        postCompletion(new JobDoneMessage(job));
    }
}

void postToPlayerWorker(WorkerJob* job, ASyncPlayer* player) {
    BackgroundWorkManager* worker = player->worker();
    if (!worker) {
        worker = new BackgroundWorkManager(player);
        if (!worker->start()) {
            // The reaper deletes the worker that never ran.
            worker->cancel();
            job->abort();
            job->destroy();
            return;
        }
        player->setWorker(worker);
    }
    worker->post(job);
}

} // namespace player
