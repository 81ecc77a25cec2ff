// A player's microphone instances: one per device (and one more for the
// requests of the default microphone), found or made on request, the
// device names, rescans that keep devices still in use, and the per-tick
// events.
#pragma once

#include <string>
#include <vector>

namespace player {

class MicrophoneHost;
class MicrophoneInstance;
class MicrophoneManager;

class MicrophoneList {
public:
    MicrophoneList(MicrophoneHost* host, MicrophoneManager* manager) : host_(host), manager_(manager) {}
    ~MicrophoneList() { clear(); }
    MicrophoneList(const MicrophoneList&) = delete;
    MicrophoneList& operator=(const MicrophoneList&) = delete;

    // The instance for a device index (-1: the default microphone), made
    // when there is none the caller may reach; null for an index out of
    // range.
    MicrophoneInstance* get(int index);
    // Every device's name, after a rescan.
    std::vector<std::string> names();
    std::string nameOf(int index);
    // The device named by the "defaultmicrophone" setting, else the
    // manager's default.
    int defaultIndex();
    // Rescans the devices; removed ones still in use here stay at index -1.
    void rescan();
    // Destroys every instance.
    void clear();
    // Main thread, once per tick: each instance's events.
    void tick();
    int count();
    MicrophoneInstance* head() const { return head_; }

private:
    MicrophoneHost* host_;
    MicrophoneManager* manager_;
    MicrophoneInstance* head_ = nullptr;
    int count_ = -1;
    int defaultIndex_ = -1;
};

} // namespace player
