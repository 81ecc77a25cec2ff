// The interfaces through which the display nodes reach the floors above
// them: the player (versions, error and closing flags, action queues), the
// timelines, the display list, render states and the text-field engine.
#pragma once

#include <cstdint>

namespace player {

class SObject;
class DisplayList;

// A timeline a node belongs to (a sprite's own or a content file's).
class DisplayTimeline {
public:
    virtual ~DisplayTimeline() = default;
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
};

// The display list a render state belongs to.
class DisplayList {
public:
    virtual ~DisplayList() = default;
    virtual void setNeedsCalc() = 0;
    virtual SObject* rootNode() const = 0;
};

// The counted render state of a display list or of a node's own surface.
class RenderStateRecord {
public:
    virtual ~RenderStateRecord() = default;
    // Drops the record's cached surfaces without resetting it.
    virtual void releaseSurfaces() {}
    void addRef() { ++count; }
    // Deletes the record when the last reference goes.
    void release() {
        if (--count == 0) delete this;
    }
    // Drops a reference of *slot, takes one of value and stores it.
    static void countedAssign(RenderStateRecord*& slot, RenderStateRecord* value) {
        if (value) value->addRef();
        RenderStateRecord* old = slot;
        slot = value;
        if (old) old->release();
    }

    int32_t count = 0;
    DisplayList* displayList = nullptr;
    uint8_t needsFullRedraw = 0;
    uint32_t features = 0;
    uint32_t surfaceFlags = 0;
    // Surfaces and their purge state (the cached-surface walk fills them).
    uint8_t drawing = 0;
    uint8_t subpixelLocked = 0;
    class BitmapSurface* surface = nullptr;
    class BitmapSurface* filterSurface = nullptr;
};

// The owner of a drawing command list, told when the list is cleared.
class CommandListOwner {
public:
    virtual ~CommandListOwner() = default;
    virtual void commandListCleared() = 0;
};

// A node that shows a bitmap, told when the bitmap's pixels change.
class BitmapObserver {
public:
    virtual ~BitmapObserver() = default;
    virtual void bitmapChanged() = 0;
};

// An embedded-video decoder, counted by its own operations.
class VideoDecoderRef {
public:
    virtual ~VideoDecoderRef() = default;
    virtual void addRef() = 0;
    virtual void dropRef() = 0;
};

// A node's perspective projection, owned by the node's record.
class PerspectiveProjection {
public:
    virtual ~PerspectiveProjection() = default;
};

// The text-field engine of an edit-text node.
class RichEdit {
public:
    virtual ~RichEdit() = default;
    virtual void checkScrollChange(uint32_t bits, uint8_t* out) = 0;
    virtual void updateGlyphCache() = 0;
    virtual void freeLineCaches() = 0;
    virtual void setOwner(SObject* node) = 0;
};

// The player as the nodes see it.
class DisplayHost {
public:
    virtual ~DisplayHost() = default;
    virtual bool contentError() const = 0;
    virtual bool closing() const = 0;
    // The actions-manager hook; propagation through a masked node follows
    // when its low 16 bits are 0.
    virtual uint32_t actionsHook() const = 0;
    // Takes the timeline out of every action queue of the player.
    virtual void purgeFromActionQueues(DisplayTimeline* timeline) = 0;
    // Deletes a timeline the node owned.
    virtual void deleteTimeline(DisplayTimeline* timeline) = 0;
    virtual SObject* draggedNode() const = 0;
    virtual void clearDraggedNode() = 0;
    // True when the player keeps node matrices in float form.
    virtual bool usesFloatMatrices() const = 0;
    // A new text-field engine for an edit-text node; null when none can be made.
    virtual RichEdit* createRichEdit(SObject* node) = 0;
    // Notes that some node renders through its own surface.
    virtual void setSurfacesPresent() = 0;
    // The running script's compatibility flags.
    virtual uint32_t scriptCompatibilityFlags() const = 0;
    // The display list's registry of nodes with a cache-as-bitmap matrix;
    // registering sets the record's registered byte.
    virtual void registerCacheMatrixObject(SObject* node, uint8_t& registered) = 0;
    virtual void unregisterCacheMatrixObject(SObject* node) = 0;
    // Whether the node's script object carries the stage-text host mark, and
    // whether such a node joins a child array (its view is there and idle).
    virtual bool isStageTextHost(const SObject* node) const = 0;
    virtual bool stageTextShown(const SObject* node) const = 0;
    // The shared default auxiliary record, tagged with bit 0; 1 for none.
    virtual uintptr_t sharedAuxRecord() const = 0;
};

} // namespace player
