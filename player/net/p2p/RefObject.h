// The counted base of every object of the peer-to-peer library. Counts are
// plain integers: an object and everything it refers to is used by one thread
// at a time. The creator holds the first reference; the release that brings
// the count to 0 deletes the object.
//
// Containers hold their elements as untyped pointers with retain and release
// callbacks; an element pointer that goes through `retainObject` or
// `releaseObject` must be the address of a RefObject, which every library
// class has as its first base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace rtmfp {

class RefObject {
public:
    RefObject();
    RefObject(const RefObject&) = delete;
    RefObject& operator=(const RefObject&) = delete;
    virtual ~RefObject();

    // Adds one reference; the object must not be null.
    static RefObject* retain(RefObject* object);
    // The object while references remain, null once this released the last.
    static RefObject* release(RefObject* object);

    int32_t referenceCount() const { return references_; }

    // Library objects alive in the process (made and not yet deleted),
    // for leak checks.
    static int64_t liveObjects();

private:
    int32_t references_ = 1;
};

// Element callbacks: null is ignored.
void retainObject(void* object);
void releaseObject(void* object);

// One counted reference to a library object, or none. Code outside this
// header holds objects through it and never counts by hand:
//   Ref<T> r(p)            takes a new reference on p (null allowed);
//   Ref<T>::adopt(new T)   holds the reference a fresh object starts with;
//   r.give()               hands the reference on (to a container that
//                          releases its elements), leaving r empty.
// A `Ref<T> keep(this)` at the top of a method keeps the object alive through
// calls that may drop its last other reference.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    explicit Ref(T* object) : object_(object) {
        if (object_) RefObject::retain(object_);
    }
    Ref(const Ref& other) : Ref(other.object_) {}
    Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.get()) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U>&& other) noexcept : object_(other.give()) {}
    ~Ref() { reset(); }

    Ref& operator=(const Ref& other) {
        Ref(other).swap(*this);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        Ref(std::move(other)).swap(*this);
        return *this;
    }
    Ref& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    static Ref adopt(T* object) {
        Ref ref;
        ref.object_ = object;
        return ref;
    }

    // Drops the reference held, if any; the object goes if it was the last.
    void reset() {
        if (T* object = std::exchange(object_, nullptr)) RefObject::release(object);
    }
    // Holds `object` in place of what was held (a new reference on it).
    void reset(T* object) { Ref(object).swap(*this); }
    // The reference held, handed to the caller, who must release it.
    [[nodiscard]] T* give() { return std::exchange(object_, nullptr); }
    void swap(Ref& other) noexcept { std::swap(object_, other.object_); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    // Reads as the plain pointer (compares, passes on, tests for null);
    // holding it anywhere but in another Ref does not count. A Ref about to
    // go (a function's result) does not read so: its object could go with
    // it; hold the result in a Ref, or take its reference with give().
    operator T*() const& { return object_; }
    operator T*() const&& = delete;

private:
    T* object_ = nullptr;
};

} // namespace rtmfp
