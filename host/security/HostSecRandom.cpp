#include "host/security/HostSecRandom.h"

#include <openssl/rand.h>

#include <atomic>
#include <climits>

namespace hostsec {

namespace {

std::atomic<RandomBytesSource> testSource{nullptr};

int opensslRandomBytes(size_t count, uint8_t* bytes) {
    while (count > 0) {
        const int chunk = count > size_t(INT_MAX) ? INT_MAX : int(count);
        if (RAND_bytes(bytes, chunk) != 1) return -1;
        bytes += chunk;
        count -= size_t(chunk);
    }
    return 0;
}

} // namespace

int copyRandomBytes(size_t count, uint8_t* bytes) {
    if (RandomBytesSource source = testSource.load()) return source(count, bytes);
    return opensslRandomBytes(count, bytes);
}

void setRandomBytesSource(RandomBytesSource source) {
    testSource.store(source);
}

} // namespace hostsec
