#include "player/net/p2p/crypto/RandomSource.h"

#include <fcntl.h>
#include <unistd.h>

#include "host/security/HostSecRandom.h"

namespace rtmfp {

namespace {
int openRandomDevice() {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) fd = open("/dev/random", O_RDONLY | O_CLOEXEC);
    return fd < 0 ? -1 : fd;
}
} // namespace

DeviceRandom::DeviceRandom() : fd_(openRandomDevice()) {}

DeviceRandom::~DeviceRandom() {
    if (fd_ != -1) close(fd_);
}

int DeviceRandom::fill(uint8_t* buffer, uint32_t count) {
    if (!ready()) return 0;
    if (count == 0) return 1;
    return read(fd_, buffer, count) == ssize_t(count);
}

int PseudoRandomSource::fill(uint8_t* buffer, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) buffer[i] = uint8_t(generator_.next());
    return 1;
}

int DefaultRandom::fill(uint8_t* buffer, uint32_t count) {
    if (count == 0) return 1;
    if (!buffer) return 0;
    return hostsec::copyRandomBytes(count, buffer) == 0;
}

} // namespace rtmfp
