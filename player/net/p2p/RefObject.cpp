#include "player/net/p2p/RefObject.h"

#include <atomic>

namespace rtmfp {

namespace {
// The only shared word: objects of several threads may be made at once.
std::atomic<int64_t> liveObjectCount{0};
} // namespace

RefObject::RefObject() {
    liveObjectCount.fetch_add(1, std::memory_order_relaxed);
}

RefObject::~RefObject() {
    liveObjectCount.fetch_sub(1, std::memory_order_relaxed);
}

RefObject* RefObject::retain(RefObject* object) {
    ++object->references_;
    return object;
}

RefObject* RefObject::release(RefObject* object) {
    if (--object->references_ == 0) {
        delete object;
        return nullptr;
    }
    return object;
}

int64_t RefObject::liveObjects() {
    return liveObjectCount.load(std::memory_order_relaxed);
}

void retainObject(void* object) {
    if (object) RefObject::retain(static_cast<RefObject*>(object));
}

void releaseObject(void* object) {
    if (object) RefObject::release(static_cast<RefObject*>(object));
}

} // namespace rtmfp
