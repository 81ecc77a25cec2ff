// The legacy Microphone object (class id 2104): each microphone instance of
// a player is shown to legacy scripts as one plain object of kind 13 with
// the global class "Microphone"'s prototype and the instance as its native
// data. The prototype gets the twelve read-only properties on first sight;
// one dispatcher runs the setters 0-6, the property reads 100-111 and the
// class methods get (200) and names (201).
#pragma once

#include <cstdint>

#include "player/legacy/ScriptAtom.h"

namespace player {

class LegacyPlayer;
class MicrophoneInstance;
class MicrophoneList;
class ScriptObject;
struct LegacyNativeCall;

constexpr uint32_t kLegacyMicrophoneClassId = 2104;
constexpr uint8_t kLegacyMicrophoneKind = 13;

// What the natives need of the player (the player core implements it next
// to its MicrophoneHost).
class LegacyMicrophoneHost {
public:
    virtual ~LegacyMicrophoneHost() = default;
    // The player's microphone instances; null when it has none.
    virtual MicrophoneList* legacyMicrophoneList() = 0;
    // Dispatches the event "error" with `text` and `id` on the instance's
    // script object (called only when it has one).
    virtual void dispatchMicrophoneError(MicrophoneInstance& instance, const char* text, int32_t id) = 0;
};

// The host of a player, registered for as long as the host lives. Without
// one registered, a player that is a host itself serves.
void setLegacyMicrophoneHost(LegacyPlayer* player, LegacyMicrophoneHost* host);
LegacyMicrophoneHost* legacyMicrophoneHostOf(LegacyPlayer* player);

// Fills the Microphone row of the legacy dispatch table; call before the
// first player exists.
bool registerLegacyMicrophoneNatives();
// The Microphone row's handler.
void legacyMicrophoneNatives(LegacyPlayer& player, LegacyNativeCall& call);

// The legacy object of an instance, made on first request and kept by the
// instance until it is destroyed.
ScriptObject* legacyMicrophoneObject(LegacyPlayer& player, MicrophoneInstance& instance);
// The instance whose legacy object `atom` is, when it is on `list`; null
// otherwise.
MicrophoneInstance* findMicrophoneForObject(LegacyPlayer& player, MicrophoneList& list, ScriptAtom atom);
// A device's name as a legacy string (-1: the default device).
void microphoneNameAtom(LegacyPlayer& player, MicrophoneList& list, int32_t index, ScriptAtom* out);
// The legacy object of the instance for a device index (-1: the default
// microphone), or the legacy null for an index out of range.
void legacyMicrophoneGet(LegacyPlayer& player, MicrophoneList& list, int32_t index, ScriptAtom* out);
// A new legacy array of every device's name, after a rescan.
void legacyMicrophoneNames(LegacyPlayer& player, MicrophoneList& list, ScriptAtom* out);

} // namespace player
