// A source of secure random bytes over the platform's generator, for the
// natives that hand out key material. Made by newSecureRandom, destroyed by
// its owner once the bytes are taken.
#pragma once

#include <cstdint>
#include <memory>

namespace player {

class SecureRandom {
public:
    enum Outcome : int32_t {
        kFilled = 0,
        kNoBuffer = 1,
        kPlatformFailed = 2,
    };
    // Fills length bytes of buffer from the platform's secure generator.
    Outcome fill(uint8_t* buffer, uint32_t length);
};

// Null when the source cannot be allocated.
std::unique_ptr<SecureRandom> newSecureRandom();

} // namespace player
