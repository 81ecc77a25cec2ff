// The process's audio session in the audio stand-in: initialised once with
// an interruption listener, made active or inactive, with the categories
// the sound output chooses from, the properties the shell reads and sets
// (category, mixing, Bluetooth input, route override, the route's name)
// and the route-change listeners. A desktop has no headset jack and no
// phone calls: the route's name, its changes and the interruptions come
// from the test hooks below and of AudioOutput.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/audiotoolbox/AudioQueue.h"

namespace hostaudio {

// Interruption states handed to the listener.
constexpr uint32_t kAudioSessionEndInterruption = 0;
constexpr uint32_t kAudioSessionBeginInterruption = 1;

// The result of a second initialisation.
constexpr OSStatus kAudioSessionErrAlreadyInitialized = OSStatus(fourCharCode("init"));
// A property call before the session was initialised.
constexpr OSStatus kAudioSessionErrNotInitialized = OSStatus(fourCharCode("!ini"));

// Session categories.
constexpr uint32_t kAudioSessionCategory_MediaPlayback = fourCharCode("medi");
constexpr uint32_t kAudioSessionCategory_AmbientSound = fourCharCode("ambi");
constexpr uint32_t kAudioSessionCategory_PlayAndRecord = fourCharCode("plar");

// Session properties. All are 32-bit values but the route, whose name is
// read with AudioSessionCopyRoute.
constexpr uint32_t kAudioSessionProperty_AudioCategory = fourCharCode("acat");
constexpr uint32_t kAudioSessionProperty_OverrideCategoryMixWithOthers = fourCharCode("cmix");
constexpr uint32_t kAudioSessionProperty_OverrideCategoryEnableBluetoothInput = fourCharCode("cblu");
constexpr uint32_t kAudioSessionProperty_OverrideAudioRoute = fourCharCode("ovrd");
constexpr uint32_t kAudioSessionProperty_AudioRoute = fourCharCode("rout");
constexpr uint32_t kAudioSessionProperty_AudioRouteChange = fourCharCode("roch");

// Route overrides.
constexpr uint32_t kAudioSessionOverrideAudioRoute_None = 0;
constexpr uint32_t kAudioSessionOverrideAudioRoute_Speaker = fourCharCode("spkr");

// Reasons of a route change, found under this key of its description.
constexpr const char* kAudioSession_AudioRouteChangeKey_Reason = "OutputDeviceDidChange_Reason";
constexpr uint32_t kAudioSessionRouteChangeReason_NewDeviceAvailable = 1;
constexpr uint32_t kAudioSessionRouteChangeReason_OldDeviceUnavailable = 2;

using AudioSessionInterruptionListener = void (*)(void* clientData, uint32_t state);

// What a route-change listener is handed: the reason (the value of
// kAudioSession_AudioRouteChangeKey_Reason) and the route before it.
struct AudioSessionRouteChange {
    uint32_t reason = 0;
    std::string oldRoute;
};
using AudioSessionPropertyListener = void (*)(void* clientData, uint32_t property, uint32_t dataSize,
                                              const void* data);

// The first successful call keeps the listener and answers 0; later calls
// answer kAudioSessionErrAlreadyInitialized and change nothing. The run
// loop arguments are accepted for the callers' sake: the listener is called
// on the thread that raises the interruption.
OSStatus AudioSessionInitialize(void* runLoop, void* runLoopMode, AudioSessionInterruptionListener listener,
                                void* clientData);
OSStatus AudioSessionSetActive(bool active);
bool AudioSessionIsActive();

// 32-bit properties: *ioDataSize must be 4. Unknown properties answer
// kAudioErrInvalidProperty, a call before initialisation
// kAudioSessionErrNotInitialized.
OSStatus AudioSessionGetProperty(uint32_t property, uint32_t* ioDataSize, void* outData);
OSStatus AudioSessionSetProperty(uint32_t property, uint32_t dataSize, const void* data);
// The current route's name ("Speaker", "Headphone", ...).
OSStatus AudioSessionCopyRoute(std::string* route);
// Only kAudioSessionProperty_AudioRouteChange has listeners; each call adds
// one, called with an AudioSessionRouteChange.
OSStatus AudioSessionAddPropertyListener(uint32_t property, AudioSessionPropertyListener listener,
                                         void* clientData);

// ---- Test hooks of the session
// The route's name ("Speaker" unless set).
void setAudioRoute(const std::string& route);
// The route becomes `route` and every route-change listener hears the
// change with `reason`.
void changeAudioRoute(const std::string& route, uint32_t reason);
// The next initialisation, or the next call on that property (get, set or
// listener), fails with `status`.
void failNextSessionInitialize(OSStatus status);
void failNextSessionPropertyCall(uint32_t property, OSStatus status);
// The session calls made so far, one line each: "initialize",
// "set acat plar", "get ovrd", "listen roch" ...
std::vector<std::string> sessionCalls();
void clearSessionCalls();
// Back to a session never initialised, with its properties, listeners,
// route and failures cleared.
void resetSession();

} // namespace hostaudio
