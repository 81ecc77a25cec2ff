// A player's camera objects: one per script domain, device and default
// flag, kept until the player shuts down and pumped once a frame. The list
// also answers the legacy class methods: the camera for an index text (or
// the default one) and the devices' names.
#pragma once

#include <string>

#include "player/legacy/ScriptAtom.h"

namespace player {

class CoreCamera;
class LegacyCamera;
class LegacyCameraHost;
class LegacyPlayer;
class ScriptObject;
class SecurityContext;

class LegacyCameraList {
public:
    LegacyCameraList(LegacyPlayer& player, LegacyCameraHost& host) : player_(player), host_(host) {}
    ~LegacyCameraList() { destroyAll(); }
    LegacyCameraList(const LegacyCameraList&) = delete;
    LegacyCameraList& operator=(const LegacyCameraList&) = delete;

    // The camera for `indexText` (null: the default camera) as the caller
    // of `context` sees it: the one it asked for before, else a new one.
    // Null when no device has that index text.
    LegacyCamera* getCamera(const std::string* indexText, const SecurityContext* context);
    // The index text of the default device: the "defaultcamera" setting's
    // device, else the first whose name names no capture driver (stored
    // as the setting); "0" when none matches.
    std::string defaultIndex();
    // A new legacy Array: element i is the name of the device whose index
    // text is i.
    void names(ScriptAtom* out);
    // Pumps every camera; true when any delivered a frame.
    bool pumpAll();
    // The listed camera whose legacy object is `atom`, or null.
    LegacyCamera* findListedNativeObject(ScriptAtom atom);
    LegacyCamera* findForObject(const ScriptObject* object);
    // Background: every camera stops capturing (the devices are handed back).
    void releaseDevices();
    void destroyAll();
    LegacyCamera* head() const { return head_; }

private:
    LegacyPlayer& player_;
    LegacyCameraHost& host_;
    LegacyCamera* head_ = nullptr;
};

// Fills the Camera row of the legacy dispatch table.
bool registerLegacyCameraNatives();

} // namespace player
