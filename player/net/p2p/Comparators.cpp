#include "player/net/p2p/Comparators.h"

#include "player/net/p2p/Blob.h"

namespace rtmfp {

namespace {
const Blob* asBlob(const void* key) {
    return static_cast<const Blob*>(static_cast<const RefObject*>(key));
}
} // namespace

int equalInts(const void* a, const void* b) {
    return reinterpret_cast<intptr_t>(a) == reinterpret_cast<intptr_t>(b);
}

int samePointer(const void* a, const void* b) {
    return a == b;
}

int pointerBefore(const void* a, const void* b) {
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}

int blobHashBefore(const void* a, const void* b) {
    return asBlob(a)->keyHash() < asBlob(b)->keyHash();
}

int blobEqual(const void* a, const void* b) {
    return b != nullptr && asBlob(a)->equals(asBlob(b));
}

int uint64KeyBefore(const void* a, const void* b) {
    const auto* x = static_cast<const uint32_t*>(a);
    const auto* y = static_cast<const uint32_t*>(b);
    return x[1] != y[1] ? x[1] < y[1] : x[0] < y[0];
}

int uint64KeyEqual(const void* a, const void* b) {
    const auto* x = static_cast<const uint32_t*>(a);
    const auto* y = static_cast<const uint32_t*>(b);
    return x[0] == y[0] && x[1] == y[1];
}

} // namespace rtmfp
