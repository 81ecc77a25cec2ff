// A per-thread pointer slot on a thread-local key of its own, so that a heap
// that is destroyed and created again starts with every thread's slot empty.
#pragma once

#include <pthread.h>

#include "gc/Platform.h"

namespace HXgc {

template <class T>
class GCThreadLocal {
public:
    // Creates the key; false when the system has none left.
    bool create() {
        created_ = platformKeyCreate(&key_);
        return created_;
    }
    void destroy() {
        if (created_) platformKeyDelete(key_);
        created_ = false;
    }
    T* get() const { return created_ ? static_cast<T*>(pthread_getspecific(key_)) : nullptr; }
    void set(T* value) {
        if (created_) pthread_setspecific(key_, value);
    }

private:
    pthread_key_t key_{};
    bool created_ = false;
};

} // namespace HXgc
