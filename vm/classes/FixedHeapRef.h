// A counted pointer to a FixedHeapRCObject. Assigning takes the new reference
// before it lets the old one go, so assigning an object to a handle that
// already holds it keeps the object alive.
#pragma once

#include <utility>

namespace qvmplus {

template <class T>
class FixedHeapRef {
public:
    FixedHeapRef() = default;
    explicit FixedHeapRef(T* object) : ptr_(object) {
        if (ptr_) ptr_->incRef();
    }
    FixedHeapRef(const FixedHeapRef& other) : FixedHeapRef(other.ptr_) {}
    FixedHeapRef(FixedHeapRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ~FixedHeapRef() { clear(); }

    FixedHeapRef& operator=(T* object) {
        if (object) object->incRef();
        T* old = std::exchange(ptr_, object);
        if (old) old->decRef();
        return *this;
    }
    FixedHeapRef& operator=(const FixedHeapRef& other) { return *this = other.ptr_; }
    FixedHeapRef& operator=(FixedHeapRef&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(ptr_, std::exchange(other.ptr_, nullptr));
            if (old) old->decRef();
        }
        return *this;
    }

    // Takes the pointer out, stores null, then releases it.
    void clear() {
        if (T* old = std::exchange(ptr_, nullptr)) old->decRef();
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T* ptr_ = nullptr;
};

} // namespace qvmplus
