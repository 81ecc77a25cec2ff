// Memory outside the managed heap that holds managed pointers, registered
// with a collector so that marking scans it (and, for stack-memory roots,
// so that the zero-count table treats counted objects it refers to as
// pinned). Registration and unregistration take the collector's root lock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace HXgc {

class GC;

class GCRoot {
public:
    enum : uint32_t {
        kStackMemory = 1,  // scanned only in the stack-memory pass
        kExactRoot = 2,    // gcTrace is called instead of scanning
        kFlagBits = 3,
    };

    // An explicit range; registered when gc is not null.
    GCRoot(GC* gc, const void* start, uint32_t size, bool stackMemory = false, bool exact = false);
    virtual ~GCRoot();
    GCRoot(const GCRoot&) = delete;
    GCRoot& operator=(const GCRoot&) = delete;

    // An exact root reports its pointers here; the default traces nothing.
    virtual bool gcTrace(GC* gc, size_t cursor) {
        (void)gc;
        (void)cursor;
        return false;
    }

    void setRange(const void* start, uint32_t size);
    const void* start() const { return start_; }
    uint32_t size() const { return sizeAndFlags_ & ~kFlagBits; }
    uint32_t flags() const { return sizeAndFlags_ & kFlagBits; }
    GC* collector() const { return collector_; }
    GCRoot* nextRoot() const { return next_; }

    // The list operations on their own (both under the collector's root lock).
    void registerWith(GC* gc);
    void unregister();

    // Position of this root's sentinel on the mark stack while it has one.
    void* sentinel = nullptr;

private:
    friend class GC;

    GC* collector_ = nullptr;
    GCRoot* next_ = nullptr;
    GCRoot* previous_ = nullptr;
    const void* start_;
    uint32_t sizeAndFlags_;
};

}  // namespace HXgc
