#include "player/foundation/SecureRandom.h"

#include <new>

#include "host/security/HostSecRandom.h"

namespace player {

SecureRandom::Outcome SecureRandom::fill(uint8_t* buffer, uint32_t length) {
    if (!buffer) return kNoBuffer;
    return hostsec::copyRandomBytes(length, buffer) == 0 ? kFilled : kPlatformFailed;
}

std::unique_ptr<SecureRandom> newSecureRandom() {
    return std::unique_ptr<SecureRandom>(new (std::nothrow) SecureRandom);
}

} // namespace player
