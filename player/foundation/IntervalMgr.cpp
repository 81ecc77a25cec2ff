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
    orderValid_ = false;
    tableChanged_ = true;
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
    orderValid_ = false;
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

void IntervalMgr::rebuildOrder() {
    orderTimers_.clear();
    orderEntries_.clear();
    for (const Entry* chain : buckets_)
        for (const Entry* entry = chain; entry; entry = entry->next) {
            orderTimers_.push_back(entry->timer);
            orderEntries_.push_back(entry);
        }
    orderValid_ = true;
}

void IntervalMgr::fireAll(int32_t mode) {
    // Entries are neither unlinked nor moved while iterating, and the table
    // keeps its size.
    // The host's clock and frame grid are read once and again after each
    // firing.
    IntervalClock clock(host_);
    if (!orderValid_) rebuildOrder();
    tableChanged_ = false;
    // The timer kAhead on is fetched (both its lines) while the ones before
    // it run.
    constexpr size_t kAhead = 4;
    IntervalTimer* const* timers = orderTimers_.data();
    const size_t count = orderTimers_.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            __builtin_prefetch(timers[i + kAhead]);
            __builtin_prefetch(reinterpret_cast<const char*>(timers[i + kAhead]) + 64);
        }
        IntervalTimer* timer = timers[i];
        if (timer->skipsPass(clock)) continue;
        timer->checkAndFire(mode, passCounter_, clock);
        if (tableChanged_) {
            // A timer added meanwhile lands at the head of its chain and is
            // seen when its bucket comes later in the walk: the rest of the
            // walk is the table's own.
            fireFrom(orderEntries_[i], mode, clock);
            return;
        }
    }
}

void IntervalMgr::fireFrom(const Entry* entry, int32_t mode, IntervalClock& clock) {
    const size_t buckets = buckets_.size();
    for (const Entry* next = entry->next; next; next = next->next)
        next->timer->checkAndFire(mode, passCounter_, clock);
    for (size_t bucket = entry->key % buckets + 1; bucket < buckets; ++bucket)
        for (const Entry* next = buckets_[bucket]; next; next = next->next)
            next->timer->checkAndFire(mode, passCounter_, clock);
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
                orderValid_ = false;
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
    orderValid_ = false;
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
