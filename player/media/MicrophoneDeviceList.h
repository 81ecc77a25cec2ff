// The microphone devices of the process, chained through their next word.
// A rescan enumerates the platform's devices again and merges them by name,
// so that a device still present keeps its object, its settings and its
// consumers; the ones that went are handed back.
#pragma once

#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class CoreMicrophone;
class MicrophoneManager;

class MicrophoneDeviceList {
public:
    explicit MicrophoneDeviceList(MicrophoneManager* manager) : manager_(manager) {}
    // Destroys every device.
    ~MicrophoneDeviceList();
    MicrophoneDeviceList(const MicrophoneDeviceList&) = delete;
    MicrophoneDeviceList& operator=(const MicrophoneDeviceList&) = delete;

    // The first device of that index, or null.
    CoreMicrophone* find(int index);
    // find, else a new device at the head with the given initial settings.
    CoreMicrophone* findOrCreate(int index, int gain, bool echoSuppression);
    // A new device per index with the given settings, merged with the old
    // list by name; the old devices that matched nothing are chained into
    // `removed` (the caller keeps those still in use with appendDetached and
    // destroys the others).
    void rescan(int gain, bool echoSuppression, CoreMicrophone** removed);
    // Index -1, appended at the tail.
    void appendDetached(CoreMicrophone* device);
    CoreMicrophone* head() { return head_; }
    bool scanned() const { return scanned_; }

private:
    MicrophoneManager* manager_;
    PlatformCriticalSection lock_;
    CoreMicrophone* head_ = nullptr;
    bool scanned_ = false;
};

} // namespace player
