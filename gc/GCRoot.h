// Memory outside the managed heap that holds managed pointers, registered
// with a collector so that marking scans it (and, for stack-memory roots,
// so that the zero-count table treats counted objects it refers to as
// pinned). Registration, unregistration and range changes take the
// collector's root lock, so roots may come and go on any thread. A root
// larger than 1,968 bytes leaves a sentinel and a piece on the mark stack
// while it is scanned in pieces: the thread inside the collector makes them
// harmless in place when it destroys the root; for any other thread the
// marker itself checks, under the lock, that a piece's root is still
// registered and covers it before reading it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace HXgc {

class GC;

class GCRoot {
public:
    enum : uint32_t {
        kStackMemory = 1, // scanned only in the stack-memory pass
        kExactRoot = 2,   // gcTrace is called instead of scanning
        kFlagBits = 3,
    };

    // Roots made with new come from the fixed-size allocator, whose root
    // cache tells the constructor below the object's own extent.
    static void* operator new(size_t size);
    static void operator delete(void* pointer);
    static void* operator new(size_t, void* place) { return place; }
    static void operator delete(void*, void*) {}

    // The range is the root object's own allocation (from operator new);
    // registered when gc is not null.
    explicit GCRoot(GC* gc, bool exact = false);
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

    // Bytes the root scan reads from start; stack-memory kinds may report
    // only the part in use.
    virtual uint32_t scanSize() const { return size(); }

    // A new range; a sentinel of the old one on the mark stack is made
    // harmless first.
    void setRange(const void* start, uint32_t size);
    void getRange(const void*& start, uint32_t& size, bool& stackMemory) const {
        start = start_;
        size = (flags() & kStackMemory) ? scanSize() : this->size();
        stackMemory = (flags() & kStackMemory) != 0;
    }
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
    void clearSentinelRecord() { sentinel = nullptr; }

protected:
    // Unregisters without the derived parts: invalidates a pending
    // sentinel and its root piece, clears the range, unlinks.
    void destroy();

private:
    friend class GC;

    GC* collector_ = nullptr;
    GCRoot* next_ = nullptr;
    GCRoot* previous_ = nullptr;
    const void* start_;
    uint32_t sizeAndFlags_;
};

} // namespace HXgc
