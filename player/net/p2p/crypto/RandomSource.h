// Byte sources of the library. Key material (private keys, nonces, session
// values) comes from DefaultRandom, which draws from the platform's secure
// generator and fails when that fails: it has no weaker fallback.
// PseudoRandomSource is for everything that is not secret; DeviceRandom reads
// the operating system's device directly.
#pragma once

#include <cstdint>

#include "player/net/p2p/ParkMillerRandom.h"
#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class RandomSource : public RefObject {
public:
    // 1 when count bytes were written.
    virtual int fill(uint8_t* buffer, uint32_t count) = 0;
};

class DeviceRandom : public RandomSource {
public:
    // "/dev/urandom", else "/dev/random"; neither leaves it closed.
    DeviceRandom();
    ~DeviceRandom() override;
    // 1 only for one read of exactly count bytes (no retry).
    int fill(uint8_t* buffer, uint32_t count) override;
    virtual int ready() const { return fd_ != -1; }

protected:
    explicit DeviceRandom(int fd) : fd_(fd) {}

private:
    int fd_;
};

class PseudoRandomSource : public RandomSource {
public:
    // Each byte the low 8 bits of the next value of the generator.
    int fill(uint8_t* buffer, uint32_t count) override;
    virtual int ready() const { return 1; }
    ParkMillerRandom& generator() { return generator_; }

private:
    ParkMillerRandom generator_;
};

class DefaultRandom : public RandomSource {
public:
    int fill(uint8_t* buffer, uint32_t count) override;
};

} // namespace rtmfp
