// A weak reference: reads as the object while it lives and as null once it
// died. GC::weakRefFor hands out one per object. The object lives in a
// pointer-free block, so marking never follows the referent.
#pragma once

namespace HXgc {

class GCWeakRef {
public:
    // The object, or null. While the collector's presweep hooks run, reading
    // the reference of an unmarked object revives it.
    void* referent() const;
    template <class T>
    T* get() const {
        return static_cast<T*>(referent());
    }

    // Managed objects are made only by GC::weakRefFor.
    GCWeakRef() = delete;

private:
    friend class GC;
    void* referent_;
};

} // namespace HXgc
