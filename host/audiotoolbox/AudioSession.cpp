#include "host/audiotoolbox/AudioSession.h"

#include <cstring>
#include <map>
#include <mutex>

#include "host/audiotoolbox/AudioInternal.h"
#include "host/audiotoolbox/AudioOutput.h"

namespace hostaudio {

namespace {

constexpr uint32_t kSoloAmbientCategory = fourCharCode("solo");

struct PropertyListener {
    AudioSessionPropertyListener call;
    void* data;
};

struct Session {
    std::mutex lock;
    bool initialised = false;
    bool active = false;
    AudioSessionInterruptionListener listener = nullptr;
    void* listenerData = nullptr;
    std::map<uint32_t, uint32_t> values;
    std::vector<PropertyListener> routeListeners;
    std::string route = "Speaker";
    OSStatus initFailure = 0;
    std::map<uint32_t, OSStatus> propertyFailures;
    std::vector<std::string> calls;

    void clearValues() {
        values = {{kAudioSessionProperty_AudioCategory, kSoloAmbientCategory},
                  {kAudioSessionProperty_OverrideCategoryMixWithOthers, 0},
                  {kAudioSessionProperty_OverrideCategoryEnableBluetoothInput, 0},
                  {kAudioSessionProperty_OverrideAudioRoute, kAudioSessionOverrideAudioRoute_None}};
    }
    Session() { clearValues(); }
};

Session& session() {
    static Session* s = new Session;
    return *s;
}

std::string codeText(uint32_t code) {
    char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    for (int i = 0; i < 4; i++)
        if (text[i] < 0x20 || text[i] > 0x7e) return std::to_string(code);
    return text;
}

// A failure a test asked for on that property, taken once.
OSStatus takeFailure(Session& s, uint32_t property) {
    auto it = s.propertyFailures.find(property);
    if (it == s.propertyFailures.end()) return kAudioNoError;
    const OSStatus status = it->second;
    s.propertyFailures.erase(it);
    return status;
}

void tellListener(uint32_t state) {
    AudioSessionInterruptionListener call;
    void* data;
    {
        Session& s = session();
        std::lock_guard<std::mutex> hold(s.lock);
        call = s.listener;
        data = s.listenerData;
    }
    if (call) call(data, state);
}

} // namespace

OSStatus AudioSessionInitialize(void*, void*, AudioSessionInterruptionListener interruption,
                                void* clientData) {
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.lock);
    s.calls.push_back("initialize");
    if (s.initFailure != 0) {
        const OSStatus status = s.initFailure;
        s.initFailure = 0;
        return status;
    }
    if (s.initialised) return kAudioSessionErrAlreadyInitialized;
    s.initialised = true;
    s.listener = interruption;
    s.listenerData = clientData;
    return kAudioNoError;
}

OSStatus AudioSessionSetActive(bool on) {
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.lock);
    s.active = on;
    return kAudioNoError;
}

bool AudioSessionIsActive() {
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.active;
}

OSStatus AudioSessionGetProperty(uint32_t property, uint32_t* ioDataSize, void* outData) {
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.lock);
    s.calls.push_back("get " + codeText(property));
    if (!s.initialised) return kAudioSessionErrNotInitialized;
    if (OSStatus failed = takeFailure(s, property)) return failed;
    auto it = s.values.find(property);
    if (it == s.values.end()) return kAudioErrInvalidProperty;
    if (!ioDataSize || *ioDataSize != sizeof(uint32_t) || !outData) return kAudioErrPropertySize;
    std::memcpy(outData, &it->second, sizeof(uint32_t));
    return kAudioNoError;
}

OSStatus AudioSessionSetProperty(uint32_t property, uint32_t dataSize, const void* data) {
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.lock);
    uint32_t value = 0;
    if (dataSize == sizeof(uint32_t) && data) std::memcpy(&value, data, sizeof value);
    s.calls.push_back("set " + codeText(property) + " " + codeText(value));
    if (!s.initialised) return kAudioSessionErrNotInitialized;
    if (OSStatus failed = takeFailure(s, property)) return failed;
    auto it = s.values.find(property);
    if (it == s.values.end()) return kAudioErrInvalidProperty;
    if (dataSize != sizeof(uint32_t) || !data) return kAudioErrPropertySize;
    it->second = value;
    return kAudioNoError;
}

OSStatus AudioSessionCopyRoute(std::string* route) {
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.lock);
    s.calls.push_back("get rout");
    if (!s.initialised) return kAudioSessionErrNotInitialized;
    if (OSStatus failed = takeFailure(s, kAudioSessionProperty_AudioRoute)) return failed;
    if (!route) return kAudioErrInvalidParameter;
    *route = s.route;
    return kAudioNoError;
}

OSStatus AudioSessionAddPropertyListener(uint32_t property, AudioSessionPropertyListener listener,
                                         void* clientData) {
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.lock);
    s.calls.push_back("listen " + codeText(property));
    if (!s.initialised) return kAudioSessionErrNotInitialized;
    if (OSStatus failed = takeFailure(s, property)) return failed;
    if (property != kAudioSessionProperty_AudioRouteChange) return kAudioErrInvalidProperty;
    if (!listener) return kAudioErrInvalidParameter;
    s.routeListeners.push_back({listener, clientData});
    return kAudioNoError;
}

void setAudioRoute(const std::string& route) {
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.lock);
    s.route = route;
}

void changeAudioRoute(const std::string& route, uint32_t reason) {
    AudioSessionRouteChange change;
    change.reason = reason;
    std::vector<PropertyListener> listeners;
    {
        Session& s = session();
        std::lock_guard<std::mutex> hold(s.lock);
        change.oldRoute = s.route;
        s.route = route;
        listeners = s.routeListeners;
    }
    for (const PropertyListener& l : listeners)
        l.call(l.data, kAudioSessionProperty_AudioRouteChange, sizeof change, &change);
}

void failNextSessionInitialize(OSStatus status) {
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.lock);
    s.initFailure = status;
}

void failNextSessionPropertyCall(uint32_t property, OSStatus status) {
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.lock);
    s.propertyFailures[property] = status;
}

std::vector<std::string> sessionCalls() {
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.calls;
}

void clearSessionCalls() {
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.lock);
    s.calls.clear();
}

void resetSession() {
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.lock);
    s.initialised = false;
    s.active = false;
    s.listener = nullptr;
    s.listenerData = nullptr;
    s.clearValues();
    s.routeListeners.clear();
    s.route = "Speaker";
    s.initFailure = 0;
    s.propertyFailures.clear();
    s.calls.clear();
}

void beginInterruption() {
    pauseStartedQueues();
    pauseStartedInputQueues();
    {
        Session& s = session();
        std::lock_guard<std::mutex> hold(s.lock);
        s.active = false;
    }
    tellListener(kAudioSessionBeginInterruption);
}

void endInterruption() {
    tellListener(kAudioSessionEndInterruption);
}

} // namespace hostaudio
