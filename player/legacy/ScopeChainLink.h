// One link of a legacy function's scope chain: the weak handle of a scope
// object, the next link (counted) and two words the caller keeps in it. A
// link counts a reference on its object while it lives; a chain holds at
// most 16 links.
#pragma once

#include <cstdint>

#include "gc/RCObject.h"

namespace player {

class LegacyPlayer;
class ScriptObject;
class ScriptObjectHandle;
class ScriptThread;

class ScopeChainLink : public HXgc::RCObject {
public:
    static constexpr int32_t kMaxLinks = 16;

    // A link of object in front of next (which it counts).
    static ScopeChainLink* create(LegacyPlayer* player, ScriptObject* object, ScopeChainLink* next, int32_t a,
                                  int32_t b);
    ~ScopeChainLink() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The links from this one to the end.
    int32_t length() const;
    // The first timeline along the chain whose level is not the global
    // pseudo-level 15999, or null.
    ScriptThread* firstTimeline(LegacyPlayer* player) const;

    ScriptObjectHandle* handle() const { return handle_; }
    ScopeChainLink* next() const { return next_; }
    int32_t first() const { return a_; }
    int32_t second() const { return b_; }

private:
    ScopeChainLink(ScriptObjectHandle* handle, ScriptObject* object, ScopeChainLink* next, int32_t a,
                   int32_t b);

    ScriptObjectHandle* handle_;
    // The object whose reference the link holds.
    ScriptObject* object_;
    ScopeChainLink* next_;
    int32_t a_;
    int32_t b_;
};

} // namespace player
