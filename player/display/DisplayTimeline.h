// The timelines a display node belongs to (a sprite's own or a content
// file's) and the factory the content floor gives the display list to make
// them.
#pragma once

#include <cstdint>

namespace player {

class DisplayList;
class SObject;
class SecurityContext;
struct PlacementRecord;

// A timeline a node belongs to (a sprite's own or a content file's).
class DisplayTimeline {
public:
    DisplayTimeline();
    virtual ~DisplayTimeline();
    DisplayTimeline(const DisplayTimeline&) = delete;
    DisplayTimeline& operator=(const DisplayTimeline&) = delete;
    // Whether timeline is one that exists now (any thread's). A node may
    // outlive the timeline it names (a removed node that script still
    // holds): it asks before it reads it.
    static bool isLive(const DisplayTimeline* timeline);
    // True for a content-file player acting as a timeline.
    virtual bool isContentFile() const = 0;
    // False when the timeline belongs to no content-file player.
    virtual bool hasPlayer() const = 0;
    // The content version of the timeline's content file.
    virtual int32_t contentVersion() const = 0;
    // True when the timeline's content file runs its scripts in the QVM.
    virtual bool runsQvmScripts() const = 0;
    virtual SObject* rootNode() const = 0;
    virtual void setRootNode(SObject* node) = 0;
    // The timeline that receives this timeline's actions, or null.
    virtual DisplayTimeline* actionTarget() const = 0;
    // Binds the timeline's node to list; the list it was bound to before.
    virtual DisplayList* bindDisplayList(DisplayList* list) = 0;

    // The depth the timeline's node was placed at.
    virtual int32_t depth() const { return depth_; }
    virtual void setDepth(int32_t value) { depth_ = value; }
    // True once the timeline's clip is leaving (it no longer advances).
    virtual bool isUnloading() const { return unloading_; }
    virtual void markUnloading() { unloading_ = true; }
    // True when the clip must wait for its unload handlers whatever they are.
    virtual bool holdsForUnload() const { return false; }
    // Fires the Unload clip event; true when a handler was queued.
    virtual bool fireUnloadEvent() { return false; }
    // A new clip's first frame: unless the timeline has run it already it is
    // sought to frame 0. False when that leaves the timeline in error.
    virtual bool seekFirstFrame() { return true; }
    // The timeline's clip-action table holds a queued record (code, event):
    // its own unload handler, which a forget of mode 1 keeps.
    virtual bool ownsClipAction(const uint8_t* code, int32_t event) const {
        (void)code;
        (void)event;
        return false;
    }
    // True when the timeline has a clip-action table.
    virtual bool hasClipActions() const { return false; }
    // The security context of the timeline's legacy root object; null when
    // it has none.
    virtual SecurityContext* rootSecurityContext() const { return nullptr; }
    // The content file that owns the timeline, or null.
    virtual DisplayTimeline* ownerFile() const { return nullptr; }
    // Of a content file: it was loaded into a display-list loader.
    virtual bool loadedIntoLoader() const { return false; }
    // The event mask of the timeline's legacy object together with the
    // combined mask of its clip-event handlers.
    virtual uint32_t legacyEventMask() const { return 0; }
    // Fires a legacy clip event (one bit of the event mask) on the
    // timeline's clip; menuForm for the track-as-menu transitions.
    virtual void fireClipEvent(uint32_t eventBit, bool menuForm) {
        (void)eventBit;
        (void)menuForm;
    }
    // A clip event broadcast to every timeline (mouse and key events; the
    // key code of a key press): true when the clip handled it.
    virtual bool deliverClipEvent(uint32_t eventBit, int32_t keyCode) {
        (void)eventBit;
        (void)keyCode;
        return false;
    }
    // Sends the timeline to the frame of label when it has one; false when
    // it has none.
    virtual bool gotoLabel(const char* label) {
        (void)label;
        return false;
    }

    // The timeline's slot in the player's registry of timelines.
    uint32_t registryIndex = 0;
    // Where the factory that made the timeline keeps it (its list of the
    // timelines it made), so that a release finds it without a search.
    uint32_t factorySlot = UINT32_MAX;

private:
    int32_t depth_ = 0;
    bool unloading_ = false;
};

// Makes the timeline of a placed node (a sprite, button, edit text, video or
// movie root) from its placement record: the content floor resets it, sets
// its owner, reader and clip actions, and fires the placement events.
// searchLink is the content file the new timeline searches for names (its
// enclosing player), or null. Null when the node gets no timeline.
class TimelineFactory {
public:
    virtual ~TimelineFactory() = default;
    virtual DisplayTimeline* createTimeline(SObject* node, const PlacementRecord& record,
                                            DisplayTimeline* searchLink) = 0;
};

} // namespace player
