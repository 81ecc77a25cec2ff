// The platform input a microphone device reads raw 16-bit samples from, one
// packet-sized block per read.
#pragma once

#include <cstdint>

namespace player {

class CoreMicrophone;

class PlatformMicrophone {
public:
    explicit PlatformMicrophone(CoreMicrophone* owner) : owner_(owner) {}
    virtual ~PlatformMicrophone() = default;
    PlatformMicrophone(const PlatformMicrophone&) = delete;
    PlatformMicrophone& operator=(const PlatformMicrophone&) = delete;

    virtual void release() { delete this; }
    // Copies one block into `dest` when one is ready (`gotData`); answers 1
    // while capture may go on, 0 once the capture thread is asked to stop.
    virtual int read(void* dest, bool* gotData) = 0;
    // Starts capturing in blocks of `blockBytes`: 1 on success, 0 on failure
    // (the platform's code in status()).
    virtual int open(int blockBytes) = 0;
    virtual void close() = 0;
    // The full-scale level activity and silence are measured against.
    virtual int maxLevel() = 0;
    virtual int32_t status() const { return 0; }

    CoreMicrophone* owner() const { return owner_; }

protected:
    CoreMicrophone* owner_;
};

} // namespace player
