// The root of one display tree: the stage node and its render record, the
// stage matrix from twips to device samples, the background colour, the
// interaction state (button trackers, focus rectangle, keyboard focus, the
// one-entry hit cache) and the listener totals of the tree's script objects.
// Placement and removal by depth and the script child operations work on
// its tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gc/GCFinalizedObject.h"
#include "player/display/FrameBroadcastList.h"
#include "player/display/IGPUCompositing.h"
#include "player/display/RenderListenerRegistry.h"
#include "player/display/RenderSupport.h"
#include "player/display/SurfaceRecord.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"

namespace HXgc {
class GC;
class GCWeakRef;
} // namespace HXgc

namespace player {

class ActionList;
class BitmapSurface;
class DisplayHost;
class DisplayTimeline;
class RColor;
class RasterContext;
class RenderHost;
class RenderStateRecord;
class SObject;
struct REdge;
struct CharacterRecord;
struct PerspectiveRecord;
struct PlacementRecord;

// The render target a display list paints into.
class DisplayContext {
public:
    virtual ~DisplayContext() = default;
    virtual BitmapSurface* pixelSurface() const = 0;
    // The GPU render interface; null for software contexts.
    virtual IGPUCompositing* gpuInterface() const { return nullptr; }
    // True when the device composes the list only where content lies.
    virtual bool wantsContentRegions() const { return false; }
    // A frame at the sample factor begins; false when it cannot be drawn.
    virtual bool beginFrame(int32_t sampleFactor) {
        (void)sampleFactor;
        return true;
    }
    virtual void endFrame() {}
    // Held across each software paint.
    virtual void lock() {}
    virtual void unlock() {}
    // With no background colour the painted area starts transparent.
    virtual bool clearsWithoutBackground() const { return true; }
    // False when what one frame painted is gone by the next, so that every
    // paint must cover the whole stage.
    virtual bool keepsPicture() const { return true; }
    // Stage-video planes the context composes itself under the list: the
    // rectangles (pixels) where the list leaves its background transparent,
    // and the planes' pictures drawn under what the list painted there.
    virtual void planeHoles(std::vector<SRECT>& holes) const { (void)holes; }
    // Of those, the ones the platform's own player shows through: they stay
    // transparent (no background goes under them).
    virtual void platformVideoHoles(std::vector<SRECT>& holes) const { (void)holes; }
    virtual void composePlanesUnder(BitmapSurface* surface, const SRECT& painted) {
        (void)surface;
        (void)painted;
    }
};

// The view that shows a display list, as the list calls it.
class DisplayView {
public:
    virtual ~DisplayView() = default;
    virtual bool isFullScreen() const { return false; }
    // The full-screen source rectangle is in use.
    virtual bool hasFullScreenSource() const { return false; }
    // The screen rectangle of the view client in pixels; false for none.
    virtual bool screenSize(int32_t& width, int32_t& height) const {
        (void)width;
        (void)height;
        return false;
    }
    virtual void onSampleFactorChanged() {}
    // The view changed and its list's stage is invalid.
    virtual void markStageChanged() {}
    virtual void repositionStage3D() {}
    // The visible rectangle in pixels; empty when the view has none.
    virtual SRECT visibleRect() const { return SRECT{}; }
    // The first 3D stage is visible and not composited by the list.
    virtual bool stage3DHidesContent() const { return false; }
    // The viewport (pixels) and plane of the first 3D stage while it is
    // visible and not composited by the list; false otherwise.
    virtual bool stage3DViewport(SRECT& viewport, const void*& plane) const {
        (void)viewport;
        (void)plane;
        return false;
    }
    // The area (stage pixels) of the first 3D stage while it is visible
    // and shows its frame under the list; false otherwise.
    virtual bool stage3DUnderList(SRECT& pixels) const {
        (void)pixels;
        return false;
    }
    // The copy of that frame the list draws under itself when the frame
    // does not reach the display by the GPU path; null otherwise.
    virtual BitmapSurface* stage3DSoftwareCopy() const { return nullptr; }
    // Hit testing is suppressed (the pointer is captured elsewhere).
    virtual bool suppressesHitTest() const { return false; }
};

// The focused text field's text and state, carried across a timeline's
// rewind and handed to the field that the replay places at its depth.
struct TextFieldSnapshot {
    // Takes the focused field of host (with its engine) or clears itself.
    void capture(DisplayHost* host);
    void clear();
    bool valid = false;
    std::string text;
    int32_t depth = 0;
    // Two selection values, two scroll values and a flag byte of the engine.
    int32_t state[4] = {0, 0, 0, 0};
    uint8_t stateFlag = 0;
};

// The states a button shows (kept in bits 13-15 of its node's flags).
enum ButtonState : int32_t {
    kButtonNeverShown = 0,
    kButtonIdle = 1,
    kButtonOver = 2,
    kButtonDown = 3,
    kButtonOutDown = 4,
};

// The transitions of the button state machine.
enum ButtonTransition : int32_t {
    idleToOverUp = 0,
    overUpToIdle = 1,
    overUpToOverDown = 2,
    overDownToOverUp = 3,
    overDownToOutDown = 4,
    outDownToOverDown = 5,
    outDownToIdle = 6,
    idleToOverDown = 7,
    overDownToIdle = 8,
};

// A button tracker: which button is tracked and in what state.
struct ButtonTracker {
    static constexpr uintptr_t kNoParent = 0x80000000;
    // The marker of a tracked button's parent: kNoParent for none.
    static uintptr_t parentMarkerFor(const SObject* parent) { return uintptr_t(parent) ^ kNoParent; }
    SObject* node() const;
    HXgc::GCWeakRef* nodeRef = nullptr;
    int32_t state = 0;
    uintptr_t parentMarker = kNoParent;
    CharacterRecord* character = nullptr;
    uint16_t depth = 0;
    uint16_t ratio = 0;
};

struct HitCache {
    uint8_t valid = 0;
    uint8_t kind = 0;
    SObject* node = nullptr;
    int32_t x = 0, y = 0;
};

class DisplayList : public HXgc::GCFinalizedObject {
public:
    // The script depth of nodes that script inserted or removed.
    static constexpr int32_t kScriptDepth = -61440;
    // Stage flags: the scale mode in bits 0-3 and the alignment bits.
    enum StageFlags : uint16_t {
        kShowAll = 0,
        kNoBorder = 1,
        kExactFit = 2,
        kNoScale = 3,
        kAlignLeft = 0x10,
        kAlignRight = 0x20,
        kAlignTop = 0x40,
        kAlignBottom = 0x80,
        kViewOrigin = 0x100,
    };

    // A list on gc for host's player with its stage node; null when
    // allocation fails.
    static DisplayList* create(HXgc::GC* gc, DisplayHost* host, CharacterRecord* rootCharacter = nullptr);
    ~DisplayList() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    DisplayHost* host() const { return player; }
    SObject* root() const { return root_; }
    SObject* rootNode() const { return root_; }

    // ---- the list object
    // Makes the stage node (visible, identity matrix, scales 100).
    void createRoot();
    void setDisplayContext(DisplayContext* context);
    void setBackgroundColor(int32_t color, int32_t priority);
    IGPUCompositing* gpuInterface() const;
    // The renderer's view of the player, for the stage's raster context.
    void setRenderHost(RenderHost* host);
    // The sample factor of list's raster context, else of host's main list;
    // 2 without either.
    static int32_t sampleFactor(const DisplayList* list, const DisplayHost* host);
    void setStageObject(void* object);
    // Installs raster as the painting context; the previous one.
    RasterContext* swapRasterContext(RasterContext* raster);
    RasterContext* stageRaster() const;
    void setNeedsCalc();
    void clearHitCache();
    // The trackers and the hit cache forget node.
    void forgetNode(SObject* node);
    void resetInteraction();
    void freeContents();
    // The whole stage needs drawing again.
    void invalidateStage();
    // rect (samples) of the stage needs drawing again.
    void invalidateRect(const SRECT& rect);
    // The stage matrix's scales over the sample factor, in pixels per pixel.
    void effectiveDeviceScale(double& x, double& y) const;
    // The stage's mapping into the view that shows it: stage twips to
    // twips of the view's pixels (the stage matrix over the sample factor),
    // in the form asked for. The identity while no view shows the list.
    MATRIX viewMatrix(bool floatForm) const;

    // ---- rendering
    // Paints the frame: the calculation pass, then the stage's dirty
    // rectangles in one GPU pass or one by one in software, then presents.
    void render();
    // Paints count rectangles (device pixels) in one pass.
    void renderRegions(const SRECT* rects, int32_t count);
    // Objects with a cache-as-bitmap matrix get their surfaces refreshed:
    // all of them when the device scale changed, else the pending ones.
    void updateCacheMatrixObjects(RasterContext* context, const DrawState& identity);
    // node's cache-as-bitmap matrix must be refreshed at the next paint.
    void registerCacheMatrixObject(SObject* node);
    // Tells the raster context where the first 3D stage shows, if anywhere.
    void clipToZeziz3A();
    // The 3D stage's software copy under the list's pixels of hole within
    // painted.
    void drawStage3DCopyUnder(BitmapSurface* surface, const SRECT& hole, const SRECT& painted);
    // On the GPU: the software copy of the 3D stage's frame, when there is
    // one, drawn into the hole (stage pixels) before the list.
    void drawStage3DCopyOnGpu(IGPUCompositing* gpu, const SRECT& hole);
    // The opaque background colour under what the list painted.
    static void composeBackgroundUnder(BitmapSurface* surface, const SRECT& painted, uint32_t rgb,
                                       const std::vector<SRECT>& keepClear = {});
    // The focus rectangle's bars for software painting (added to the raster
    // context), with their fill in fillOut; null when none is drawn.
    REdge* drawFocusRect(RColor*& fillOut, RenderStateRecord* record);
    // Whether the focus rectangle is drawn: keyboard navigation gave the
    // focus, and the focused object's focusRect (unset: the stage's
    // stageFocusRect) asks for it.
    bool focusRectDrawn() const;
    void freeFocusRectEdges(RColor* fill, REdge* edges);
    static void freeEdgeChain(RColor* fill, REdge* edges);
    // A one-sample-wide outline of rect (samples) in outlineColor, added to
    // the raster context; the fill in fillOut.
    REdge* drawRegionOutline(RColor*& fillOut, const SRECT& rect);
    // The redraw-region outlines of the player: their colour (0xRRGGBB,
    // drawn opaque); turning them off repaints the whole stage.
    void setRedrawRegionOutlines(bool on, uint32_t rgb);
    // Cache-as-bitmap matrix objects waiting for a refresh and refreshed,
    // weakly.
    struct CacheMatrixObjects {
        std::vector<HXgc::GCWeakRef*> pending;
        std::vector<HXgc::GCWeakRef*> done;
    };
    CacheMatrixObjects cacheMatrixObjects;
    // Layer transforms of the walk, which the fills added under them use
    // until the paint: freed after it.
    void retireLayerTransform(LayerTransform* transform);
    void releaseRetiredLayerTransforms();

    // ---- regions
    // Before a frame is drawn: the dirty walk over the tree when anything
    // changed, then the content regions.
    void calcDirty();
    // A device-pixel region of this frame (at most 4, merged when full).
    void addScreenRegion(const SRECT& rect);
    // After calcDirty, the stage record's dirty rectangles as device-pixel
    // regions, coalesced;
    // their count (at most 4) and out filled.
    int32_t collectScreenRegions(SRECT* out);
    void clearScreenRegions() { screenRegions.count = 0; }
    // Where the stage holds content, in pixels, for the GPU device: empty
    // when more than 256 rectangles would be needed.
    void collectContentRegions();
    static constexpr size_t kMaxContentRegions = 256;
    void updateStageMatrix(const SRECT& stageRect, const SRECT& viewRect, int32_t shift, uint16_t flags);
    void onStageMatrixChanged();
    void setTrackerNode(ButtonTracker& tracker, SObject* node);

    // ---- pointer input
    // The interactive node under point (device pixels) for a query of
    // kind, or null: outside the stage, while the view suppresses hit
    // testing, or over nothing interactive. A non-zero kind lets any
    // legacy sprite be the answer. The last answer is kept until the
    // point, the kind or the tree changes. A touch that misses a small
    // interactive node lying on a much larger one by a few pixels takes
    // the small one.
    SObject* hitTest(SPOINT point, int32_t kind);
    // The topmost node whose content lies under point (device pixels),
    // interactive or not; no cache and no touch search.
    SObject* hitTestExact(SPOINT point);
    // Content changed since the last paint keeps the edges it was drawn
    // with until the calculation pass: a hit test runs it first, outside
    // a paint and the action poll.
    void calcForHitTest();
    // One step of the button state machine for node under the pointer
    // (null for none) with the button down or up; selector 1 is the mouse.
    // True when a transition ran; node out gets the node tracked after it.
    bool trackButton(SObject* node, bool down, int32_t selector, SObject** tracked = nullptr);
    // Moves the selected tracker through transition on node and shows it.
    void setTrackerState(SObject* node, int32_t transition, bool useMouseTracker);
    // The effects of a transition: clip events or state labels, the
    // condition actions of the button definition, handler events, sounds.
    void runButtonTransition(SObject* node, int32_t transition);
    // The tracker a selector uses (the mouse tracker for content above
    // version 8).
    ButtonTracker& trackerFor(int32_t selector);
    // The focus rectangle must be drawn again (nothing when there is none).
    void invalidateFocusRect(SObject* node);

    // ---- keyboard focus and tab order (TabOrder.cpp)
    // One stop of the tab order: the node, its bounds on the stage (twips)
    // and its key: the explicit tab index, else xmin / 3 + 2 * ymin.
    struct TabStop {
        SObject* node = nullptr;
        SRECT bounds;
        int32_t key = 0;
    };
    static int32_t autoTabKey(const SRECT& bounds) { return bounds.xmin / 3 + 2 * bounds.ymin; }
    // Whether node takes the keyboard focus; tabIndexOut gets its explicit
    // tab index (-1 for none).
    bool isTabStop(SObject* node, int32_t& tabIndexOut) const;
    // The stops below node in child order: once a node with an explicit
    // index is seen only those with one are kept.
    int32_t collectTabStops(SObject* node, bool& explicitSeen, std::vector<SObject*>& list) const;
    // The stops of the list, sorted by key (equal keys keep their order);
    // with explicit indexes the keys become the positions.
    std::vector<TabStop> buildTabOrder() const;
    static void sortTabStops(std::vector<TabStop>& order);
    // Tab (or Shift-Tab): the focus moves to the next (previous) stop;
    // edgeOut, when given, gets -1 or 1 when the first or last stop was
    // passed, and the focus then stays.
    void tabNext(bool backwards, int32_t* edgeOut);
    // An arrow key (0 up, 1 down, 2 right, 3 left): the focus moves to the
    // nearest stop in that direction, those that overlap across it first.
    void arrowNavigate(int32_t direction);
    void findDirectionalStops(SObject* node, const SRECT& rect, TabStop best[4]) const;
    static bool betterDirectionalStop(const SRECT& rect, int32_t direction, const TabStop& candidate,
                                      const TabStop& best);
    static bool overlapsAcross(const SRECT& rect, int32_t direction, const SRECT& bounds);
    // 1 when a listener prevented the focus change (kind 1 mouse, 2 key).
    bool announceFocusChange(SObject* node, int32_t kind, uint32_t keyCode);
    // Gives the keyboard focus to node (null: to nothing).
    void setTabFocus(SObject* node, int32_t reason);
    // Enter or Space on the focused button: it goes down and up, and its
    // object hears a "click". False when no button has the focus.
    bool pressFocusedButton();
    // The buttons' focus states for node (null: none).
    void updateFocusState(SObject* node, bool buttonDown, int32_t reason);
    // A press on node (null: on nothing) gives it the focus when it is a
    // stop and no ancestor keeps its children out of the tab order; else
    // nothing has the focus. True when node took it.
    bool takeMouseFocus(SObject* node);
    // After the stage changed: the stop at the focus rectangle is the
    // focus again, else the next one.
    void refreshTabFocus();
    // Gives the text focus to an edit-text node (null: to none); the fields
    // losing and taking it are told. True when it changed.
    bool setTextFocus(SObject* node, int32_t reason);
    // The focused text field is alive and takes editing.
    bool hasActiveTextFocus() const;
    // The edit-text node with the text focus, or null.
    SObject* textFocus = nullptr;
    // Deactivation keeps the tab focus here, and the next Tab restores it.
    void saveTabFocus();
    SObject* tabFocusNode() const { return focusRectNode; }
    SObject* savedTabFocus = nullptr;
    SRECT savedFocusRect;
    // 2 while a press lies inside the focus rectangle, else 0.
    int32_t focusPressState = 0;
    // What the pointer is over, for the cursor: 0 nothing of a text field,
    // 1 a link of one, 2 selectable text.
    static constexpr int32_t kHoverNothing = 0, kHoverLink = 1, kHoverText = 2;
    int32_t hoverKind = kHoverNothing;

    // ---- placement and removal
    SObject* placeObject(SObject* parent, const PlacementRecord& record);
    SObject* moveObject(SObject* parent, const PlacementRecord& record);
    // The node destroyed, or null (stayed or not found).
    SObject* removeAtDepth(SObject* parent, int32_t depth, DisplayTimeline* line);
    // link points at the node in its parent's child list. 1 when the node
    // was destroyed, 0 when it stays.
    int32_t removeNode(SObject** link);
    // Destroys the legacy clips kept at their inverted depths for unload
    // handlers: none of those handlers runs here, so they go at the next
    // action step.
    void destroyUnloadedClips();
    const std::vector<SObject*>& clipsWaitingForUnload() const { return unloadWaiting_; }

    // ---- "render" listeners (RenderListenerRegistry), by (object, context)
    int32_t findRenderRegistration(const void* object, const SecurityContext* context) const;
    void registerRenderListener(void* object, SecurityContext* context);
    void unregisterRenderListener(const void* object, const SecurityContext* context);
    // The live registrations, appended to out in registration order.
    void copyRenderRegistrations(std::vector<RenderListenerRegistry::Entry>& out);

    // The node's surface record, made (and the player told that surfaces
    // are present) when it has none; null when it cannot be made.
    static RenderStateRecord* ensureSurfaceRecord(SObject* node);

    // ---- timeline rewind
    // The replay of a timeline that seeks backwards runs into a fresh child
    // list of node; endRebuild merges it with the children node had, so
    // that old nodes placed again compatibly survive. Stack 0 serves the
    // list's own timelines, stack 1 of the main list timelines without a
    // list; entries nest. A null node only touches the stack.
    void beginRebuild(SObject* node, int32_t stack);
    void endRebuild(int32_t stack);
    // The node whose rebuild is open on the stack, or null.
    SObject* rebuildTop(int32_t stack) const;
    // An edit-text node was placed under the top node during the replay.
    void noteTextPlaced(int32_t stack);
    TextFieldSnapshot textSnapshot;

    // ---- script child operations
    static void addChild(SObject* node, SObject* container, int32_t index, bool dispatch);
    static void removeChild(SObject* node, bool dispatch);

    // The main action list and the deferred one, whose records a leaving
    // timeline neutralises; null while the player has none.
    ActionList* actionList = nullptr;
    ActionList* deferredActionList = nullptr;

    // Fields, in the order of the list's data model.
    uint8_t transparent = 0;
    DrawState rootState;
    CharacterRecord* rootCharacter = nullptr;
    int32_t backgroundColor = -1;
    int32_t backgroundPriority = 0;
    int32_t backgroundColorCopy = -1;
    uint8_t noAntiAlias = 0;
    uint8_t highQuality = 0;
    uint8_t hasTextNodes = 0;
    // Set by text lines that draw device-font glyphs on the list.
    uint8_t showsDeviceText = 0;
    // Either text flag makes the paint hand its nodes a drawing context
    // over the surface, into which device text is drawn straight.
    bool wantsDeviceTextTarget() const { return hasTextNodes || showsDeviceText; }
    ButtonTracker focusTracker;
    ButtonTracker mouseTracker;
    SRECT focusRect;
    uint8_t showFocusRect = 1;
    // 1 while the focus rectangle outlines a focus that keyboard navigation
    // gave; a focus a press gave is not outlined (the pointer shows where it
    // is), though Tab and the arrows go on from it.
    uint8_t focusRectShown = 0;
    double cacheMatrixScale[2] = {0, 0};
    int32_t listenerTotals[2] = {0, 0};
    RegionList screenRegions;
    uint8_t needsCalc = 0;
    HitCache hitCache;
    // Advanced by every change of the tree: the subtree bounds the hit
    // test keeps on the nodes are of one generation.
    uint32_t treeGeneration = 1;
    int32_t selectionState = 0;
    RasterContext* raster = nullptr;
    std::vector<SRECT> contentRegions;
    RenderStateRecord* stageRecord = nullptr;
    uint8_t has3D = 0;
    DisplayView* view = nullptr;
    DisplayContext* displayContext = nullptr;
    SObject* focusRectNode = nullptr;
    uint8_t outlineColor[4] = {0, 0, 0xFF, 0xFF};
    uint16_t stageFlags = 0;
    // The stage size in pixels the player last fitted (0 before the first
    // fit, so that the first one is always announced).
    int32_t stageWidth = 0;
    int32_t stageHeight = 0;
    float stageScale = 1.0f;
    SRECT stageRectOverride;
    // The area the soft keyboard covers (pixels: x, y, width, height; all
    // 0 while it is hidden), as the stage's softKeyboardRect reads it.
    int32_t softKeyboardRect[4] = {0, 0, 0, 0};
    float pixelScale = 1.0f;
    // The view scale: 1 when the view is not scaled.
    float viewScale = 1.0f;
    HXgc::GCWeakRef* mouseTextField = nullptr;
    SObject* keyFocus = nullptr;
    // Counts the focus changes begun, so that one a listener of its
    // announcement made in turn can be told from it.
    uint32_t focusChanges = 0;
    void* stageObject = nullptr;
    // The security contexts of the code that invalidated the stage since
    // the last render pass, one per call; the render pass empties it.
    std::vector<SecurityContext*> renderRequests;
    // The objects that receive "enterFrame", "frameConstructed" and
    // "exitFrame" (FrameBroadcastList::Kind), held weakly.
    FrameBroadcastList frameBroadcasts[FrameBroadcastList::kKindCount];
    uint8_t gpuVectorsPending = 0;
    uint8_t rendering = 0;
    // Nesting of draws of the list's nodes into bitmaps (software always):
    // on GPU targets no node then draws through its texture.
    uint8_t drawingIntoBitmap = 0;
    // The detached node such a draw paints and the camera it is painted
    // through: where the chain of a node inside it ends (its masks lie in
    // the draw's space, not the stage's).
    SObject* bitmapDrawRoot = nullptr;
    MATRIX bitmapDrawCamera;
    // The perspective of the draw's 3D nodes that have no record of their
    // own in the drawn subtree: centred on the draw's clip, or that of a
    // projection above the drawn node.
    PerspectiveRecord* bitmapDrawPerspective = nullptr;
    float letterboxScale = 1.0f;
    int32_t letterboxOffset[2] = {0, 0};
    SRECT* currentClipRect = nullptr;
    // The raster mode the stage matrix chose and whether it changed.
    int32_t rasterMode = 0;
    uint8_t rasterModeChanged = 0;

    DisplayHost* player = nullptr;

private:
    DisplayList(HXgc::GC* gc, DisplayHost* host, CharacterRecord* character);
    void detachTree(SObject* node);
    void freeContentsOf(SObject* node);
    bool stageMatrixUnchanged(double xScale, double yScale, int32_t tx, int32_t ty, bool floatForm) const;

    struct RebuildEntry {
        SObject* node = nullptr;
        // The node's children before the replay.
        SObject* savedChildren = nullptr;
        uint8_t textPlaced = 0;
    };
    void mergeRebuild(RebuildEntry& entry);
    std::vector<RebuildEntry> placementStacks_[2];
    uint8_t rebuildRunning_ = 0;
    // Raised while the merge removes the new nodes it replaces.
    uint8_t suppressUnload_ = 0;

    SObject* root_ = nullptr;
    // The stage node, weakly: a sweep that frees the list clears it first
    // when the node dies too.
    HXgc::GCWeakRef* rootRef_ = nullptr;
    std::vector<SObject*> unloadWaiting_;
    std::vector<LayerTransform*> retiredLayerTransforms_;
    RenderListenerRegistry renderListeners_;
};

} // namespace player
