// One call frame of the legacy machine: the argument copies and registers
// it takes from the player's argument and register stacks, its result, the
// frame that was current before it, its variable object (made on demand),
// the function and the scope it runs with, and the bytes the action runner
// sets. The player's legacy part keeps the current frame (pushActionContext and
// popActionContext); the settings code runs in a frame of its own.
#pragma once

#include <cstdint>

#include "gc/GCRoot.h"
#include "player/legacy/ScriptAtom.h"

namespace player {

class ActionList;
class CorePlayer;
class ScopeChainLink;
class ScriptObject;

class ActionContext : public HXgc::GCRoot {
public:
    enum CallKind : uint8_t { kNew = 0, kCall = 1, kConstruct = 2 };

    // Takes argumentCount argument slots from the player's argument stack;
    // the outer frame is the player's current one.
    ActionContext(CorePlayer* player, int32_t argumentCount);
    // Releases the counted members.
    ~ActionContext() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The frame's variable object, made on first need.
    ScriptObject* ensureActivation();
    // The first register slot, or null when the frame has none.
    ScriptAtom* registers();
    // Takes count registers from the register stack (once).
    void takeRegisters(uint8_t count);
    // Holds the function (counted).
    void setFunction(ScriptObject* function);
    // Holds the scope chain the body runs with (counted).
    void setScope(ScopeChainLink* chain);
    // The frame's "arguments": a new legacy array of its argument copies in
    // order, with "callee" the frame's function and "caller" the outer
    // frame's (null without one), both hidden and permanent; counted.
    ScriptAtom makeArgumentsObject();

    CorePlayer* player;
    int32_t registerBase = -1;
    int32_t argumentBase = -1;
    ScriptAtom result;
    // The frame's "arguments" value once read or written through the
    // player's arguments accessors (counted); undefined before.
    ScriptAtom arguments;
    ActionContext* outer;
    // The queued body (a list of the frame's own).
    ActionList* actions = nullptr;
    ScriptObject* activation = nullptr;
    ScriptObject* function = nullptr;
    ScopeChainLink* scope = nullptr;
    int32_t argumentCount;
    uint8_t executing = 0;
    uint8_t contentVersion = 0;
    uint8_t callKind = kNew;
    uint8_t registerCount = 0;
    uint8_t wantsActivation = 1;
    uint8_t ownsActions = 1;
};

} // namespace player
