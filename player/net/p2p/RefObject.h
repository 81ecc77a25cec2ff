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

#include <cstdint>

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

} // namespace rtmfp
