// How the script class Microphone obtains its instances and the names of
// the devices: through the player's microphone list, which answers in
// legacy objects, turned into Microphone objects and an Array of names.
#pragma once

#include <cstdint>

namespace qvmplus {

class ArrayObject;
class MicrophoneClass;
class MicrophoneObject;

class MicrophoneProvider {
public:
    explicit MicrophoneProvider(MicrophoneClass* owner) : owner_(owner) {}
    virtual ~MicrophoneProvider() = default;
    MicrophoneProvider(const MicrophoneProvider&) = delete;
    MicrophoneProvider& operator=(const MicrophoneProvider&) = delete;

    virtual bool isSupported() { return true; }
    // The Microphone of a device index (-1: the default device), a new
    // object each time, which the device's core microphone then refers to;
    // null for an index out of range or without a microphone list.
    virtual MicrophoneObject* getMicrophone(int32_t index);
    // The devices' names, up to the first that is not a string; null
    // without a microphone list.
    virtual ArrayObject* names();
    virtual MicrophoneObject* getEnhancedMicrophone(int32_t index) {
        (void)index;
        return nullptr;
    }

private:
    MicrophoneClass* owner_;
};

} // namespace qvmplus
