// A component's hooks into the collection cycle: the sweep calls presweep
// before anything dies and postsweep at its end; the zero-count table's
// reaper calls the reap hooks. Registered at construction (without a lock:
// only code running inside the collector creates and destroys callbacks),
// called most recently registered first.
#pragma once

namespace HXgc {

class GC;

class GCCallback {
public:
    explicit GCCallback(GC* gc);
    virtual ~GCCallback();
    GCCallback(const GCCallback&) = delete;
    GCCallback& operator=(const GCCallback&) = delete;

    virtual void presweep() {}
    virtual void postsweep() {}
    virtual void prereap() {}
    virtual void postreap() {}
    virtual void prereap(void* object) { (void)object; }
    // Asked once as a reap starts, after prereap(): whether this callback
    // wants prereap(object) for the objects of that reap. The reap makes
    // no per-object calls when no callback does.
    virtual bool wantsObjectReaps() const { return true; }

    // Unlinks the callback and forgets the collector.
    void detach();
    GC* collector() const { return collector_; }
    GCCallback* nextCallback() const { return next_; }

private:
    friend class GC;
    GC* collector_;
    GCCallback* next_ = nullptr;
    GCCallback* previous_ = nullptr;
};

} // namespace HXgc
