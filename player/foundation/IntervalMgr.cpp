#include "player/foundation/IntervalMgr.h"

#include <cmath>

#include "player/foundation/IntervalHost.h"
#include "player/foundation/IntervalTimer.h"

namespace player {

IntervalMgr::IntervalMgr(IntervalHost* host) : host_(host), buckets_(kInitialBuckets, nullptr) {}

IntervalMgr::~IntervalMgr() {
    clear();
}

uint32_t IntervalMgr::keyOf(double id) {
    // Ids are integers below 2^53; the key wraps at 32 bits.
    if (!std::isfinite(id)) return 0;
    return uint32_t(uint64_t(int64_t(id)));
}

IntervalMgr::Entry* IntervalMgr::lookup(uint32_t key) const {
    for (Entry* entry = buckets_[key % buckets_.size()]; entry; entry = entry->next)
        if (entry->key == key) return entry;
    return nullptr;
}

void IntervalMgr::insert(uint32_t key, IntervalTimer* timer) {
    Entry*& head = buckets_[key % buckets_.size()];
    head = new Entry{head, key, timer};
    ++count_;
    // A pass walking the table must not see it rebuilt: growth waits.
    if (!iterating_ && count_ >= buckets_.size() / 2) rehash();
}

void IntervalMgr::rehash() {
    std::vector<Entry*> grown(buckets_.size() * 2, nullptr);
    for (Entry* chain : buckets_) {
        while (chain) {
            Entry* next = chain->next;
            Entry*& head = grown[chain->key % grown.size()];
            chain->next = head;
            head = chain;
            chain = next;
        }
    }
    buckets_.swap(grown);
}

IntervalTimer* IntervalMgr::find(double id) const {
    Entry* entry = lookup(keyOf(id));
    return entry ? entry->timer : nullptr;
}

bool IntervalMgr::isShort(const IntervalTimer* timer) const {
    return timer->effectiveInterval() < host_->framePeriodMs();
}

bool IntervalMgr::add(IntervalTimer* timer, double& id) {
    timer->createdPass_ = passCounter_;
    const uint32_t key = keyOf(nextId_);
    if (lookup(key)) {
        id = 0;
        return false;
    }
    insert(key, timer);
    timer->doneCounter_ = &doneSincePurge_;
    if (timer->isDone()) ++doneSincePurge_;
    id = nextId_;
    nextId_ += 1.0;
    if (isShort(timer)) {
        ++shortCount_;
        if (cachedFramePeriod_ != host_->framePeriodMs()) cachedFramePeriod_ = 0;
    }
    return true;
}

void IntervalMgr::fireAll(int32_t mode) {
    // Entries are neither unlinked nor moved while iterating; a timer added
    // meanwhile lands at the head of its chain and is seen when its bucket
    // comes later in the walk.
    // The host's clock and frame grid are read once and again after each
    // firing.
    IntervalClock clock(host_);
    // Fetched ahead while the timers before them run: the first entry of the
    // bucket kEntryAhead on (a null address fetches nothing), and both lines
    // of the timer of the one kTimerAhead on, whose entry came earlier. The
    // table does not change size while a pass walks it.
    constexpr size_t kEntryAhead = 8;
    constexpr size_t kTimerAhead = 4;
    const size_t buckets = buckets_.size();
    for (size_t bucket = 0; bucket < buckets; ++bucket) {
        if (bucket + kEntryAhead < buckets) __builtin_prefetch(buckets_[bucket + kEntryAhead]);
        if (bucket + kTimerAhead < buckets)
            if (const Entry* ahead = buckets_[bucket + kTimerAhead]) {
                __builtin_prefetch(ahead->timer);
                __builtin_prefetch(reinterpret_cast<const char*>(ahead->timer) + 64);
            }
        for (Entry* entry = buckets_[bucket]; entry; entry = entry->next)
            entry->timer->checkAndFire(mode, passCounter_, clock);
    }
}

void IntervalMgr::runFramePass() {
    if (busy_) return;
    busy_ = true;
    ++passCounter_;
    host_->setTimerDispatch(true);
    const bool wasIterating = iterating_;
    iterating_ = true;
    fireAll(0);
    iterating_ = wasIterating;
    purge();
    busy_ = false;
    host_->setTimerDispatch(false);
    host_->checkQuitRequested();
}

void IntervalMgr::runShortPass() {
    if (busy_) return;
    busy_ = true;
    host_->setTimerDispatch(true);
    const bool wasIterating = iterating_;
    iterating_ = true;
    if (cachedFramePeriod_ != host_->framePeriodMs()) recountShort();
    if (shortCount_ != 0) {
        fireAll(1);
        ++passCounter_;
    }
    iterating_ = wasIterating;
    busy_ = false;
    host_->setTimerDispatch(false);
    host_->checkQuitRequested();
}

void IntervalMgr::recountShort() {
    cachedFramePeriod_ = host_->framePeriodMs();
    shortCount_ = 0;
    for (Entry* chain : buckets_)
        for (Entry* entry = chain; entry; entry = entry->next)
            if (isShort(entry->timer)) ++shortCount_;
}

void IntervalMgr::forgetShort(const IntervalTimer* timer) {
    if (!isShort(timer)) return;
    if (shortCount_ > 0) --shortCount_;
    if (cachedFramePeriod_ != host_->framePeriodMs()) cachedFramePeriod_ = 0;
}

void IntervalMgr::purge() {
    // With no timer finished since the last purge every entry stays, and the
    // walk over the whole table is saved; a timer finished while the walk
    // runs counts for the next one.
    if (doneSincePurge_ != 0 || clearPending_) {
        doneSincePurge_ = 0;
        for (Entry*& head : buckets_) {
            for (Entry** link = &head; *link;) {
                Entry* entry = *link;
                IntervalTimer* timer = entry->timer;
                if (!timer->isDone() && !clearPending_) {
                    link = &entry->next;
                    continue;
                }
                host_->cancelPendingTimerCalls(timer);
                *link = entry->next;
                forgetShort(timer);
                delete timer;
                delete entry;
                --count_;
            }
        }
    }
    clearPending_ = false;
    if (count_ >= buckets_.size() / 2) rehash();
}

void IntervalMgr::removeForTarget(ScriptPlayer* file) {
    for (Entry* chain : buckets_) {
        for (Entry* entry = chain; entry; entry = entry->next) {
            if (entry->timer->target() != file) continue;
            entry->timer->detach();
            entry->timer->setDone();
        }
    }
    if (!iterating_) purge();
}

void IntervalMgr::clear() {
    // A timer that is firing must outlive its own call.
    if (iterating_) {
        for (Entry* chain : buckets_)
            for (Entry* entry = chain; entry; entry = entry->next) entry->timer->setDone();
        clearPending_ = true;
        return;
    }
    for (Entry*& head : buckets_) {
        while (Entry* entry = head) {
            head = entry->next;
            delete entry->timer;
            delete entry;
        }
    }
    count_ = 0;
    shortCount_ = 0;
    cachedFramePeriod_ = 0;
    doneSincePurge_ = 0;
    clearPending_ = false;
}

bool IntervalMgr::isClearDenied(double id, const SecurityContext* caller) {
    Entry* entry = lookup(keyOf(id));
    if (!entry || entry->timer->isDone() || !entry->timer->securityContext()) return false;
    return !host_->canAccess(caller, entry->timer->securityContext());
}

void IntervalMgr::markDone(double id) {
    if (Entry* entry = lookup(keyOf(id))) entry->timer->setDone();
}

} // namespace player
