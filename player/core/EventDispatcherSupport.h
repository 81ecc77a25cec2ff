// What the listener registry and the dispatch share inside the player core:
// error numbers, the event names they test by identity (the core's constant
// strings), the caller's code context and the class tests by library name.
#pragma once

#include <cstdint>

#include "player/core/PlayerConstants.h"

namespace HXgc {
class GC;
}

namespace player {
class PlayerCodeContext;
class PlayerQvmCore;

// The player constant strings the registry tests.
enum EventNameConstant : int32_t {
    kEventNameActivate = playerConstant("activate"),
    kEventNameDeactivate = playerConstant("deactivate"),
    kEventNameEnterFrame = playerConstant("enterFrame"),
    kEventNameExitFrame = playerConstant("exitFrame"),
    kEventNameFrameConstructed = playerConstant("frameConstructed"),
    kEventNameFrameLabel = playerConstant("frameLabel"),
    kEventNameUncaughtError = playerConstant("uncaughtError"),
    kEventNameRender = playerConstant("render"),
    kEventNameAllComplete = playerConstant("allComplete"),
    kEventNameThrottle = playerConstant("throttle"),
};
} // namespace player

namespace qvmplus {

class EventDispatcherObject;
class QvmCore;
class ScriptObject;
class String;

using player::PlayerQvmCore;

constexpr int32_t kEventIncorrectTypeError = 2005;
constexpr int32_t kEventDispatchRecursionError = 2094;
constexpr int32_t kFrameLabelListenerError = 3722;

// The player's VM core of an object, null on any other core.
PlayerQvmCore* playerCoreOf(const ScriptObject* object);
// The player's collection count (0 without a player): lists purge dead
// weak listeners once per value.
uint32_t eventDispatchGeneration(const ScriptObject* object);
uint32_t eventDispatchGeneration(PlayerQvmCore* core);
// The code context of the running code when it is a content file's.
player::PlayerCodeContext* callerCodeContext(QvmCore* core);
// Whether object is an instance of the player library's class of that
// qualified name (false while the library has no such class).
bool isPlayerClassInstance(ScriptObject* object, const char* qualifiedName);
// Identity of an interned type with a constant string of the core.
bool eventTypeIs(const ScriptObject* owner, String* type, int32_t constant);
bool isTouchEventType(const ScriptObject* owner, String* type);
bool isGestureEventType(const ScriptObject* owner, String* type);
// The ListenerTable counter of a frame, activation, throttle or render
// type, -1 for any other.
int32_t broadcastCounterOf(const ScriptObject* owner, String* type);

} // namespace qvmplus
