// A player's interval timers under numeric ids, and the two passes the tick
// runs over them: the short pass between frames for timers not slower than
// the frames, and the frame pass for all of them, which also purges the
// finished ones. Ids are never reused. Main thread only; passes do not nest,
// and timers created, cleared or finished by a firing timer are safe.
#pragma once

#include <cstdint>
#include <vector>

namespace player {

class IntervalHost;
struct IntervalClock;
class IntervalTimer;
class ScriptPlayer;
class SecurityContext;

class IntervalMgr {
public:
    static constexpr uint32_t kInitialBuckets = 127;

    explicit IntervalMgr(IntervalHost* host);
    // Deletes every timer.
    ~IntervalMgr();
    IntervalMgr(const IntervalMgr&) = delete;
    IntervalMgr& operator=(const IntervalMgr&) = delete;

    // Takes the timer over under the next id. False (id 0, timer not taken)
    // when that id is still in use, which only a wrapped counter allows.
    bool add(IntervalTimer* timer, double& id);
    void runShortPass();
    void runFramePass();
    // The content file is unloaded: its timers are detached and finished,
    // and purged unless a pass is walking the table.
    void removeForTarget(ScriptPlayer* file);
    // Deletes every timer (the player closes); while a pass runs, finishes
    // them and leaves the deleting to the pass.
    void clear();
    // True only for a live timer whose creator's context the caller may not
    // access; the clear is then refused.
    bool isClearDenied(double id, const SecurityContext* caller);
    // Finishes a live timer; the next frame pass purges it.
    void markDone(double id);

    IntervalTimer* find(double id) const;
    uint32_t count() const { return count_; }
    int32_t shortCount() const { return shortCount_; }
    int32_t passCounter() const { return passCounter_; }

private:
    struct Entry {
        Entry* next;
        uint32_t key;
        IntervalTimer* timer;
    };

    static uint32_t keyOf(double id);
    Entry* lookup(uint32_t key) const;
    void insert(uint32_t key, IntervalTimer* timer);
    void rehash();
    // Runs checkAndFire on every timer in table order.
    void fireAll(int32_t mode);
    // The same from the chain after entry and the buckets after its own.
    void fireFrom(const Entry* entry, int32_t mode, IntervalClock& clock);
    void rebuildOrder();
    void purge();
    void recountShort();
    // Below the frame period: served by the short pass.
    bool isShort(const IntervalTimer* timer) const;
    void forgetShort(const IntervalTimer* timer);

    IntervalHost* host_;
    std::vector<Entry*> buckets_;
    // The timers in table order (bucket, then chain) and their entries, so
    // that a pass walks 1,000 timers and not 2,000 buckets; rebuilt by the
    // first pass after the table changed. An entry added while a pass walks
    // them sets tableChanged_, and that pass goes on over the table itself.
    std::vector<IntervalTimer*> orderTimers_;
    std::vector<const Entry*> orderEntries_;
    bool orderValid_ = false;
    bool tableChanged_ = false;
    uint32_t count_ = 0;
    double nextId_ = 1.0;
    int32_t shortCount_ = 0;
    double cachedFramePeriod_ = 0;
    int32_t passCounter_ = 0;
    // Timers of the table finished since the last purge began (each
    // timer's setDone counts here); with none, a purge has nothing to do.
    uint32_t doneSincePurge_ = 0;
    bool iterating_ = false;
    bool busy_ = false;
    bool clearPending_ = false;
};

} // namespace player
