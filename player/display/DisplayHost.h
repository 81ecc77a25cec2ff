// The player as the display nodes see it (versions, error and closing flags,
// action queues, render states), through which they reach the floors above
// them. The other interfaces of those floors (timelines, video, text fields,
// glyph renderers) have headers of their own, included here for the hosts
// that implement them all.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "player/display/DisplayScriptError.h"
#include "player/display/DisplayTimeline.h"
#include "player/display/PerspectiveProjection.h"
#include "player/display/RenderRegions.h"
#include "player/display/RichEdit.h"
#include "player/display/SurfaceDrawingContext.h"
#include "player/display/TextGlyphRenderer.h"
#include "player/display/VideoSlot.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/PerspectiveRecord.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"
#include "player/geometry/SoundPlayInfo.h"
#include "player/legacy/ScriptAtom.h"

// A node owns its drawing command list and watches the bitmaps it shows as
// the renderer's interfaces describe.
#include "player/render/soft/bitmap/BitmapObserver.h"
#include "player/render/soft/vector/CommandListOwner.h"

namespace player {

class SObject;
class SBitmapCore;
class VideoDisplayContext;
class BitmapSurface;
class DisplayList;
class RasterContext;
class RColor;
struct ColorTransform;
struct DrawState;
struct REdge;
class RenderStateRecord;
class SecurityContext;
struct CharacterRecord;
struct FilterReaders;
struct PlacementRecord;

class DisplayHost;

// What a node keeps of its host: the host while it lives, null once it has
// gone. The collector may keep a node past the player that made it (a
// stale word on the stack holds it), and finalize it in a later collection
// of the same collector; such a node asks its host nothing. The host and
// each of its nodes hold a count; the last of them frees the link.
class DisplayHostLink {
public:
    explicit DisplayHostLink(DisplayHost* host) : host_(host) {}
    DisplayHost* host() const { return host_.load(std::memory_order_acquire); }
    void retain() { count_.fetch_add(1, std::memory_order_relaxed); }
    void release();
    // From the host's destructor: its nodes find no host from now on.
    void hostGone();

private:
    std::atomic<DisplayHost*> host_;
    std::atomic<uint32_t> count_{1};
};

// A node's counted hold on its host's link.
class DisplayHostRef {
public:
    explicit DisplayHostRef(DisplayHost* host);
    ~DisplayHostRef();
    DisplayHostRef(const DisplayHostRef&) = delete;
    DisplayHostRef& operator=(const DisplayHostRef&) = delete;
    DisplayHost* get() const { return link_ ? link_->host() : nullptr; }
    operator DisplayHost*() const { return get(); }
    DisplayHost* operator->() const { return get(); }
    // Whether the node had a host that has gone.
    bool gone() const { return link_ && !link_->host(); }

private:
    DisplayHostLink* link_;
};

// The player as the nodes see it.
class DisplayHost {
public:
    DisplayHost() = default;
    DisplayHost(const DisplayHost&) = delete;
    DisplayHost& operator=(const DisplayHost&) = delete;
    virtual ~DisplayHost();
    // The link the host's nodes hold (made with the first of them).
    DisplayHostLink* link();
    // A per-text renderer for node (the caller owns it); textMatrix maps
    // text space to the display, lineMatrix is the second matrix of texts
    // without a field. Null when the player renders no glyph images.
    virtual TextGlyphRenderer* createTextGlyphRenderer(SObject* node, RichEdit* textField,
                                                       const MATRIX& textMatrix, const MATRIX* lineMatrix) {
        (void)node;
        (void)textField;
        (void)textMatrix;
        (void)lineMatrix;
        return nullptr;
    }
    // Whether node's text under textMatrix (lineMatrix as above) would draw
    // through its per-text renderer with advanced anti-aliasing. By default
    // a renderer made for the question answers it; a host whose renderers
    // decide from the node alone answers without making one.
    virtual bool textTakesAdvancedRenderer(SObject* node, const MATRIX& textMatrix, const MATRIX& lineMatrix);
    virtual bool contentError() const = 0;
    // The stage-video plane of the view that shows node, or null.
    // The decoder of a video node playing embedded frames of codec (none
    // for a codec without one), counted by the node.
    virtual VideoDecoderRef* createVideoDecoder(SObject* node, int32_t codec) {
        (void)node;
        (void)codec;
        return nullptr;
    }
    virtual const void* stageVideoPlaneFor(const SObject* node) const {
        (void)node;
        return nullptr;
    }
    // The GPU half of the display context that draws node, or null (a
    // context that paints in software).
    virtual VideoDisplayContext* videoDisplayContextOf(const SObject* node) {
        (void)node;
        return nullptr;
    }
    virtual bool closing() const = 0;
    // The actions-manager hook; propagation through a masked node follows
    // when its low 16 bits are 0.
    virtual uint32_t actionsHook() const = 0;
    // Takes the timeline out of every action queue of the player.
    virtual void purgeFromActionQueues(DisplayTimeline* timeline) = 0;
    // Deletes a timeline the node owned.
    virtual void deleteTimeline(DisplayTimeline* timeline) = 0;
    // A movie-root node that goes lets go of the content-file player it
    // roots, a legacy movie of its own. Content-file players are the
    // host's: it stops this one and frees it exactly once, when nothing
    // else can reach it; the node never deletes one itself.
    virtual void releaseMovieTimeline(DisplayTimeline* timeline) { (void)timeline; }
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

    // ---- what the display list needs of the player
    // The player's main display list, or null.
    virtual DisplayList* mainDisplayList() const { return nullptr; }
    // The edit-text node that has the keyboard focus, or null.
    virtual SObject* focusedTextField() const { return nullptr; }
    virtual bool renderingSuspended() const { return false; }
    // The profiler's redraw-region outlines are on.
    virtual bool showsRedrawRegions() const { return false; }
    // Where the render update reports the regions it paints; null while
    // nothing records them.
    virtual RenderRegions* renderRegions() const { return nullptr; }
    virtual void setShowsRedrawRegions(bool on) { (void)on; }
    // The render mode: 0 auto, 1 cpu, 2 gpu, 3 direct.
    virtual int32_t renderMode() const { return 0; }
    virtual void setContentError(bool on) { (void)on; }
    // The root movie's content version; 0 while closing.
    virtual int32_t rootContentVersion() const { return 0; }
    // Reports a player warning with its two texts.
    virtual void reportWarning(int32_t code, const std::string& first, const std::string& second) {
        (void)code;
        (void)first;
        (void)second;
    }
    // The list that reclaims cached surfaces by age; null for none.
    virtual class SurfaceMemoryList* surfaceMemoryList() const { return nullptr; }
    // True when object is a Sprite (of its own class's toplevel) whose
    // button mode is on.
    virtual bool spriteButtonMode(void* object) const {
        (void)object;
        return false;
    }
    // The player's instance counter, incremented.
    virtual int32_t nextInstanceNumber() { return ++instanceCounter_; }
    // Text interned as a legacy name atom; undefined when it cannot be.
    virtual uintptr_t nameToAtom(const std::string& text) {
        (void)text;
        return 2;
    }
    // The atom of the name the list gives an unnamed instance, "instanceN"
    // for its number N.
    virtual uintptr_t instanceNameAtom(int32_t number) {
        return nameToAtom("instance" + std::to_string(number));
    }
    virtual uintptr_t atomToStringAtom(uintptr_t atom) { return atom; }
    // The UTF-8 text of a name atom; empty for none.
    virtual std::string atomText(uintptr_t atom) {
        (void)atom;
        return {};
    }
    // Sets a legacy display property (index 7 is visibility).
    virtual void setDisplayProperty(SObject* node, int32_t index, double value) {
        (void)node;
        (void)index;
        (void)value;
    }
    // The timelines of placed nodes; null when the player makes none.
    virtual TimelineFactory* timelineFactory() const { return nullptr; }
    // Constructs the script or legacy object of a placed node.
    virtual void constructNodeObject(SObject* node) { (void)node; }
    // The QL3 wrapper of the root node of a legacy movie shown by current
    // content, made by the VM core of the node's content file and bound to
    // the node; null when there is no such core or the construction failed
    // (its error is reported as uncaught).
    virtual void* createLegacyMovieObject(SObject* node) {
        (void)node;
        return nullptr;
    }
    // A clip stays for its unload handlers: the player runs its action step
    // after its next URL processing.
    virtual void setUnloadPending() {}
    // The VM core's frame-script queues.
    virtual bool frameScriptsQueued() const { return false; }
    // Clears every reference to the node's subtree from both queues.
    virtual void clearFromFrameScripts(SObject* node) { (void)node; }
    // A queued-action security context, given the one a timeline holds: the
    // root context may stand in for a sandboxed one.
    virtual SecurityContext* actionSecurityContext(SecurityContext* context) { return context; }
    virtual bool isSandboxed(const SecurityContext* context) const {
        (void)context;
        return false;
    }

    // ---- script objects of nodes
    // Dispatches a plain event on object (bubbling when asked).
    virtual void dispatchDisplayEvent(void* object, const char* type, bool bubbles) {
        (void)object;
        (void)type;
        (void)bubbles;
    }
    // The same event to object and every script object of node's subtree,
    // parents first.
    virtual void broadcastDisplayEvent(void* object, const char* type, SObject* node) {
        (void)object;
        (void)type;
        (void)node;
    }
    virtual bool isOnStage(void* object) const {
        (void)object;
        return false;
    }
    // Registers the broadcast listeners of the subtree's objects again.
    virtual void reregisterListeners(void* object, SObject* node) {
        (void)object;
        (void)node;
    }
    // The two listener counters of object's listener table.
    virtual void listenerCounts(void* object, int32_t& first, int32_t& second) const {
        (void)object;
        first = second = 0;
    }
    // The dragged object's propagation path after its ancestors changed.
    virtual void rebuildDragPath() {}
    // The display object's detach hook.
    virtual void detachScriptObject(void* object) { (void)object; }
    // True for a Shape display object.
    virtual bool isShapeObject(void* object) const {
        (void)object;
        return false;
    }
    // The low byte of the object's reference count.
    virtual int32_t scriptObjectReferences(void* object) const {
        (void)object;
        return 1;
    }
    // The display object's stage-change notification, for objects that ask.
    virtual void notifyStageChanged(void* object) { (void)object; }
    // Raises a script error of class Error.
    virtual void raiseScriptError(int32_t id) { throw DisplayScriptError(id); }
    // ---- drawing nodes into bitmaps
    // The security context of the node's script object; null to take its
    // content file's.
    virtual SecurityContext* scriptSecurityContext(const SObject* node) const {
        (void)node;
        return nullptr;
    }
    // The player's security manager on reading node for caller: 1 allowed,
    // 0 undecided (the contexts then decide), anything else the reason of a
    // refusal.
    virtual int32_t securityManagerAnswer(SecurityContext* caller, const SObject* node) const {
        (void)caller;
        (void)node;
        return 0;
    }
    // Of a loader's content node: 1 loaded content (its context in
    // context), 2 only a URL that may not be read (in url), 3 nothing, from
    // a source that may not be read; 0 for any other node.
    virtual int32_t loadedContentOf(const SObject* node, SecurityContext** context, std::string* url) const {
        (void)node;
        (void)context;
        (void)url;
        return 0;
    }
    // The tab settings of a script display object: its explicit tabEnabled
    // (-1 when never set, else 0 or 1) and its tabChildren.
    virtual int32_t scriptTabEnabled(void* object) const {
        (void)object;
        return -1;
    }
    virtual bool scriptTabChildren(void* object) const {
        (void)object;
        return true;
    }
    // A cancelable focus change of kind (1 mouse, 2 key) to node, announced
    // to script; true when a listener prevented it.
    virtual bool announceFocusChange(DisplayList* list, SObject* node, int32_t kind, uint32_t keyCode) {
        (void)list;
        (void)node;
        (void)kind;
        (void)keyCode;
        return false;
    }
    // The key code of the last key the player saw.
    virtual uint32_t lastKeyCode() const { return 0; }
    // The focused button was pressed from the keyboard: its object hears a
    // "click" at the pointer.
    virtual void clickFocusedObject(SObject* node) { (void)node; }
    // Moves the keyboard focus through the legacy focus change.
    virtual void setLegacyFocus(DisplayList* list, SObject* node) {
        (void)list;
        (void)node;
    }

    // ---- pointer input: the hit test and the buttons
    // Bits of a display object's interaction flag word.
    static constexpr uint32_t kMouseEnabled = 0x1;
    static constexpr uint32_t kMouseChildren = 0x2;
    static constexpr uint32_t kButtonMode = 0x4;
    // The object asks for the soft keyboard when it takes the focus.
    static constexpr uint32_t kNeedsSoftKeyboard = 0x80;
    // A button or button-mode sprite whose useHandCursor is false.
    static constexpr uint32_t kHandCursorOff = 0x200;
    // The interaction flag word of a script display object (mouseEnabled,
    // mouseChildren, buttonMode); a new object has both mouse bits set.
    virtual uint32_t interactionFlags(void* object) const {
        (void)object;
        return kMouseEnabled | kMouseChildren;
    }
    virtual bool isSimpleButton(void* object) const {
        (void)object;
        return false;
    }
    // The node of a Sprite's hitArea, or of a SimpleButton's hitTestState;
    // null when not set.
    virtual SObject* scriptHitArea(void* object) const {
        (void)object;
        return nullptr;
    }
    virtual SObject* hitTestStateNode(void* object) const {
        (void)object;
        return nullptr;
    }
    // A SimpleButton shows state (1 up, 2 and 4 over, 3 down): its children
    // are replaced by the state's display object.
    virtual void showSimpleButtonState(void* object, int32_t state) {
        (void)object;
        (void)state;
    }
    // A video node is being destroyed (outside a sweep, still whole): a
    // source the legacy script attached to it lets it go.
    virtual void videoNodeGoing(SObject* node) { (void)node; }
    // The node the legacy hitArea variable of node's clip names, or null.
    virtual SObject* legacyHitArea(SObject* node) const {
        (void)node;
        return nullptr;
    }
    // A legacy boolean variable of node's clip ("enabled", "trackAsMenu"…);
    // fallback when the clip has none or it is undefined.
    virtual bool legacyFlag(SObject* node, const char* name, bool fallback) const {
        (void)node;
        (void)name;
        return fallback;
    }
    // The value of that variable itself (not counted for the caller);
    // undefined when the node has no legacy clip or the clip has none.
    virtual ScriptAtom legacyVariable(SObject* node, const char* name) const {
        (void)node;
        (void)name;
        return ScriptAtom::undefined();
    }
    // The filter readers of the content files; null when none are bound.
    virtual const FilterReaders* filterReaders() const { return nullptr; }
    // Raises the walk-in-progress counter when it is zero (true then); the
    // display list skips its surface refresh while a walk runs.
    virtual bool enterWalkGuard() { return false; }
    virtual void leaveWalkGuard() {}
    // Starts a button transition's sound: sound (a sound character) with
    // its sound-info record, for list, in the security context of the
    // button's file, mixed for content version.
    virtual void startButtonSound(DisplayList* list, CharacterRecord* sound, const SoundPlayInfo& info,
                                  SecurityContext* context, int32_t version) {
        (void)list;
        (void)sound;
        (void)info;
        (void)context;
        (void)version;
    }

private:
    int32_t instanceCounter_ = 0;
    DisplayHostLink* link_ = nullptr;
};

} // namespace player
