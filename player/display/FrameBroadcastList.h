// The objects of one display list that receive a frame broadcast
// ("enterFrame", "frameConstructed", "exitFrame"), in the order they
// registered. Objects are held weakly: a broadcast copies the live ones and
// drops the entries of collected objects on the way. The list lives inside a
// managed object (the display list), which traces its references.
#pragma once

#include <cstddef>
#include <vector>

namespace HXgc {
class GC;
class GCWeakRef;
} // namespace HXgc

namespace player {

class FrameBroadcastList {
public:
    // The frame broadcasts a display list keeps, one list each (the frame
    // labels' holds label objects, not display objects).
    enum Kind : int { kEnterFrame, kFrameConstructed, kExitFrame, kFrameLabel, kKindCount };

    // Appends the object unless it is registered already.
    void add(void* object);
    // Removes the object's entry; nothing when it has none.
    void remove(const void* object);
    bool contains(const void* object) const;
    // Drops the entries of collected objects, then appends the others to out.
    void copyLive(std::vector<void*>& out);
    size_t size() const { return entries_.size(); }
    void trace(HXgc::GC* gc) const;

private:
    std::vector<HXgc::GCWeakRef*> entries_;
};

} // namespace player
