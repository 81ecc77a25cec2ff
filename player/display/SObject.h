// A node of the display tree: tree links in depth order, the character it
// shows, its matrix and cached decomposition, change flags, renderer caches,
// and links to its timeline, script object and render state. Rarely used
// properties live in a copy-on-write auxiliary record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gc/GCFinalizedObject.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/display/StaticText.h"
#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"

namespace HXgc {
class GC;
}

namespace player {

class ChildArray;
class DisplayHost;
class DisplayList;
class DisplayTimeline;
class GraphicsCommandList;
class IGPUCompositing;
class LegacyPlayer;
class ScriptThread;
struct BitmapFillRef;
class PointMapper;
class RColor;
class RasterContext;
class RenderStateRecord;
class RichEdit;
class HardwareTarget;
class VideoSlot;
class SurfaceDrawingContext;
class SBitmapCore;
class Scale9Mapper;
class SObjectAuxiliaryData;
class NodeTextSettings;
class TouchTargetSearch;
struct Matrix3D;
struct PerspectiveRecord;
struct SurfaceProjection;
struct REdge;
struct TouchProbe;

// Node flag bits.
enum SObjectFlags : uint32_t {
    kNodeChanged = 0x1,
    kDescendantChanged = 0x2,
    kScriptTouched = 0x4,
    kDrawn = 0x8,
    kNodeVisible = 0x10,
    kConstructQueued = 0x20,
    kNodeBusy = 0x40,
    // The empty sprite that stands in for an unloaded clip (copied from
    // the placement record); the hit-test walk stops climbing at it.
    kClipStandIn = 0x80,
    kIsMask = 0x200,
    kPlacedByScript = 0x400,
    kChildArrayStale = 0x800,
    kVisibilityPlaced = 0x1000,
    // The button state last shown, in bits 13-15.
    kButtonStateBits = 0xE000,
    kNoParent = 0x20000,
    // The node's place among its siblings or the way its own surface is
    // composed changed: set with kScriptTouched by script insertion and depth
    // swaps, and by a legacy blend-mode change of a node with its own surface.
    kRestackedOrRecomposed = 0x40000,
    kGeneratedName = 0x80000,
    kTextFieldUpdate = 0x100000,
    kPrivateCharacter = 0x200000,
    kMovieRoot = 0x400000,
    kHitTestEdges = 0x1000000,
    kWeakScriptObject = 0x2000000,
    kScriptRemoval = 0x10000000,
    kMaskChange = 0x20000000,
    kKeepNode = 0x40000000,
    kQvmTimeline = 0x80000000,
};

// Surface features that make a node render through its own surface.
constexpr uint32_t kOwnSurfaceFeatures = 0x3E;

// The undefined legacy atom: the name of an unnamed node.
constexpr uintptr_t kUndefinedAtom = 2;

// A matrix in pixels with double elements.
struct PixelMatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

struct DrawState;

// The edge blocks of a node go back to the player's edge allocator.
class EdgeReleaser {
public:
    virtual ~EdgeReleaser() = default;
    virtual void releaseEdges(void* chain) = 0;
};

class SObject : public HXgc::GCFinalizedObject, public CommandListOwner, public BitmapObserver {
public:
    // A node on host's collector; null when allocation fails.
    static SObject* construct(HXgc::GC* gc, DisplayHost* host);
    // Memory for a node of a derived class of size bytes (null when
    // allocation fails), allocated as every node is.
    static void* allocateNode(HXgc::GC* gc, size_t size);
    ~SObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    HXgc::GC* collector() const override;
    DisplayHost* host() const { return host_.get(); }

    // ---- change propagation
    // Marks the node with bits and its ancestors with kDescendantChanged;
    // the new flags.
    uint32_t invalidate(uint32_t bits, uint8_t* out);
    void invalidate(uint32_t bits) override { invalidate(bits, nullptr); }
    void propagateChange();

    // ---- caches and release
    void freeCaches();
    void freeQuad();
    void freeContent() override;
    void freeContentTree(int32_t mode);
    // A text-line node (the text engine derives one) releases its cached
    // bitmap surface, unlocking it first when it is locked.
    virtual void releaseTextLineCache() {}
    void destroy();

    // ---- links
    void setCharacter(CharacterRecord* record);
    // 22 without a timeline, 0 when the timeline has no player.
    int32_t contentVersion() const override;
    DisplayList* displayList() const;
    // The anti-alias sample factor of the node's display list, else of the
    // player's main list; 2 without either.
    int32_t sampleFactor() const;
    void setRenderState(RenderStateRecord* state);
    void* getScriptObject() const {
        return (flags & kWeakScriptObject) ? weakScriptReferent() : scriptObject;
    }
    // The QL3 wrapper of a legacy movie's root node, which the node holds
    // weakly (the wrapper's own list lets go of the node); null when none
    // can be made.
    void* createQvm1MovieObject();
    // Strong link to a collected script object (traced), or clears it.
    void setScriptObject(void* object);
    // Holds object through a weak reference (flag 0x2000000).
    void setWeakScriptObject(void* object);

    // ---- auxiliary record (copy on write)
    // The record a reader sees: private or the shared default; null for none.
    const SObjectAuxiliaryData* auxRead() const { return auxPointer(); }
    // The node's private record, made on first use; null when that fails.
    SObjectAuxiliaryData* makeAuxPrivate();
    bool hasPrivateAux() const { return aux > 1 && !(aux & 1); }

    bool setMaskLink(SObject* node);
    bool setRichEdit(RichEdit* engine);
    // The node's text-field engine; null for other nodes.
    RichEdit* richEdit() const;
    // Where a text field's text starts in its own space (twips), as its
    // engine lays it out; false for other nodes and without a layout. x and
    // y of a field read and place that origin.
    bool textOrigin(SRECT& out) const;
    bool setAuxRecord(RenderStateRecord* state);
    bool setClipDepth(uint16_t depth);
    bool setBlendMode(uint8_t mode);
    bool setScale9Grid(const SRECT& grid);
    bool setTabIndex(int32_t index);
    bool resetTabIndex() { return setTabIndex(-1); }
    bool setFocusRect(int32_t value);
    int32_t focusRect() const;
    bool setRatio(uint16_t ratio);
    bool setGraphics(void* list);
    bool setVideoFrame(void* bitmap);
    // Replaces the node's text render settings, deleting the ones it kept.
    bool setTextRenderSettings(NodeTextSettings* settings);
    bool setDropTarget(char* text);
    bool setBlendShader(void* shader);
    void setVideoStream(VideoSlot* stream);
    // Collected objects kept alive by the record.
    bool setMetadata(void* object);
    bool setDropTargetObject(void* object);
    bool setVideoDecoder(VideoDecoderRef* decoder);
    // The record owns the projection; the old one is deleted.
    bool setPerspectiveProjection(PerspectiveProjection* projection);
    // Legacy cacheAsBitmap: true with a surface state caching or filtering.
    bool legacyCacheAsBitmap() const;
    void setLegacyCacheAsBitmap(bool on);
    // Legacy filters: the filter list as a legacy Array of new filter
    // objects into result (empty without filters), and the list replaced
    // from a legacy array of filter objects (nothing for a value that is
    // not an object).
    void legacyFilters(LegacyPlayer& player, ScriptThread* scope, ScriptAtom* result) const;
    void setLegacyFilters(LegacyPlayer& player, ScriptAtom value);
    void setSmoothChildBitmaps(bool on);
    // The text drawing code's flag word; setting bits keeps the others.
    // kForcedAdvancedText: the node's glyphs are drawn with advanced
    // anti-aliasing whatever its settings say (set on a text field drawn on
    // the GPU, never cleared).
    static constexpr uint32_t kForcedAdvancedText = 0x10;
    uint32_t renderFlags() const;
    bool addRenderFlags(uint32_t bits);
    bool setFirstChildCache(SObject* child);
    bool usesOwnSurface() const;
    // The node's own grid, or for a shape or morph shape its parent's.
    bool hasScale9Grid() const;
    bool setColorTransform(const ColorTransform& transform);
    void setTimeline(DisplayTimeline* line);

    // The matrix from script; from content version 9 on also the cached
    // rotation, axis angles and scales.
    void setMatrix(const MATRIX& m);
    // The cached scales, axis angles and rotation derived from the matrix.
    void updateCachedTransformProperties();
    // Legacy x scale (2), y scale (3) and rotation (10): stores the value and
    // rebuilds the matrix from the cached properties, keeping translation.
    // The caller invalidates. False for other indexes.
    bool setTransformProperty(int32_t index, double value);
    // A node cannot mask itself: 0 then, else 1.
    int32_t setMask(SObject* mask);
    // Records the cache-as-bitmap matrix (null clears it).
    void setCacheAsBitmapMatrix(const MATRIX* matrix);
    const MATRIX* storedCacheAsBitmapMatrix() const;

    // Legacy blend mode: 1-14 read as their names, anything else null.
    const char* legacyBlendModeName() const;
    // By name (any of the 15), by number 1-15, or undefined/null (1).
    void setLegacyBlendModeByName(const char* name);
    void setLegacyBlendModeByNumber(double number);
    void setLegacyBlendModeDefault();

    // The drawing command list script drew into the node; null for none.
    GraphicsCommandList* graphicsList() const;
    // ---- the node as its command list and bitmaps see it
    // No node draws through the 3D path yet.
    bool uses3DPath() const override { return false; }
    void markThreeDChanged(uint32_t flag) override { (void)flag; }
    BitmapObserver* bitmapObserver() override { return this; }
    // The exact bounds of the node's command list in its own space.
    SRECT graphicsFillBounds() override;
    // The node shows no bitmap character yet.
    // A script bitmap node's fill reference; null for every other kind.
    BitmapFillRef* shownBitmapRef() override;
    void invalidateNode(uint32_t bits) override { invalidate(bits, nullptr); }
    // A cleared command list: the node is redrawn and its edges rebuilt.
    void commandListCleared();
    // Rebinds the subtree, children first, to list; content bound to another
    // list is released.
    void bindDisplayList(DisplayList* list);

    // Attaches a new text-field engine.
    void createTextEngine();
    // The timeline that receives the node's actions: below content version 6
    // its own timeline's target, else the first such target up the tree from
    // a node that is neither a button nor edit text.
    DisplayTimeline* actionTimeline() const;

    // The node whose rebuild is open on this node's list (stack 0), or on the
    // main list (stack 1) for a node without a list; placement defers script
    // objects while there is one.
    SObject* pendingParent() const;

    // ---- children
    void rebuildChildArray();
    void markChildArrayStale();
    // The last child, when the child array is current and ends with it (so
    // no walk of the list is needed to find the end); null otherwise.
    SObject* currentLastChild() const;
    // node was just linked as the last child: a current array takes it at
    // its end, any other is rebuilt.
    void lastChildLinked(SObject* node);
    bool isAncestorOrSelf(const SObject* node) const;
    // The walks over the tree (drawing, bounds, hit tests) recurse once a
    // level, so a tree is at most this deep: a node is not placed or
    // added where it, or its deepest descendant, would lie deeper.
    // 500 levels take about 1 MB of the stack to draw in an optimized
    // build, 4 MB under the address sanitizer.
    static constexpr int32_t kMaxNestingDepth = 500;
    // The levels above this node (0 for a node without parent). Each node
    // keeps the level it was last found at, good until a subtree moves
    // (treeReshaped), so that placing a node under a deep one costs no
    // walk to the root: nested sprites placing one another made that walk
    // a square in their depth for each level.
    int32_t nestingDepth() const;
    // Called wherever a live node gets another parent or loses its parent
    // (the levels of its subtree change), except where a new leaf is
    // linked, whose level its parent's gives.
    static void treeReshaped();
    // Whether this node as a child of `parent` would take the tree deeper
    // than kMaxNestingDepth.
    bool nestsTooDeepUnder(const SObject* parent) const;
    // Destroys every child and its subtree, skipping nodes processed already
    // holds and adding the others to it; the child list ends empty.
    void destroyChildren(std::vector<SObject*>* processed = nullptr);
    // Links child into the child list in ascending depth order and marks
    // the child array stale.
    void insertChild(SObject* child);
    // Finds the child before node (null for the first one); false when node
    // is not a child.
    bool findPreviousChild(SObject* node, SObject*& previous) const;
    // Unlinks node, the child after previous (the first one when null).
    void unlinkChildAfter(SObject* previous, SObject* node);

    // ---- the node on its display list
    // The record this node's children draw into: its own surface record
    // when it renders through it, else the record it draws into itself.
    RenderStateRecord* surfaceTarget() const;
    // Rebinds the subtree, parents first, to the display list of its
    // parent's render record.
    void attachToList();
    // The drawn areas of the subtree are recorded dirty in the records
    // they were drawn into.
    void invalidateSubtreeArea();
    // The record the node draws into, a detached one made on first use;
    // null when that fails.
    RenderStateRecord* treeRecord();
    // True when the node drew through its own, active surface.
    bool renderedThroughSurface() const;
    // After record's pixels scrolled by (dx, dy) samples: the nodes drawn
    // into it move with them and are built again at their new place.
    void shiftSurfaceSubtree(RenderStateRecord* record, int32_t dx, int32_t dy);
    // Lays out the surfaces of the subtree under parentMatrix (parent space
    // to device samples); bounds, when given, gains the subtree's device
    // bounds, and offset carries the scroll offsets met on the way. In a
    // draw into a bitmap (forDraw) only the records made for the draw are
    // laid out, and only where the draw scales or turns them otherwise than
    // the stage: the stage's records keep their layout, and a node the draw
    // paints directly adds the bounds of its content.
    void calcSurfaceBounds(const MATRIX& parentMatrix, SRECT* bounds, SPOINT* offset, bool forDraw = false);
    // Marks rect (samples of the stage's space) of this node to be drawn
    // again, moved into the space of the surface it draws into.
    void invalidateLocalRect(const SRECT& rect);
    // Brings the node's surfaces up to date under state (the node's own
    // concatenated state); 1 when something was drawn.
    int32_t updateSurface(RasterContext* target, const DrawState& state);
    // Draws the node through its surface into target: 1 when the node and
    // its subtree are handled, 0 when the walk must draw them itself.
    int32_t drawCachedSurface(RasterContext* target, const DrawState& state, RColor* clip);
    // The same on the GPU, the surface a texture of gpu's: the dirty
    // rectangles drawn again in one pass over their union, the texture
    // composited (through the filters). 0 when the walk must draw the node
    // directly (the texture was refused: from then on).
    // The list's nodes are being drawn into a bitmap: on GPU targets none
    // draws through its texture now.
    bool gpuSurfacesHeld() const;
    // The node a draw into a bitmap paints, detached from its parent: its
    // surface is laid out for the stage, not for the draw.
    bool isBitmapDrawRoot() const;
    // A 2D node, or a 3D node the GPU draws through its texture (one flat
    // plane without filters, its 3D children projected on their own);
    // other 3D nodes draw through their edges.
    bool drawsProjectedOnGpu() const;
    int32_t updateSurfaceOnGpu(IGPUCompositing* gpu, RasterContext* target, const DrawState& state);
    // A region of the node's own surface where the target sees it: its
    // repaint or its showing.
    void sendSurfaceRegion(RenderRegions* regions, const char* name, const RasterContext* target,
                           uint64_t from);
    int32_t drawCachedSurfaceOnGpu(IGPUCompositing* gpu, RasterContext* target, const DrawState& state);
    // The area the node was drawn over: its surface's deviceClipRect when it
    // drew through that surface, else boundsCache.
    const SRECT& drawnArea() const;
    // The rectangles (samples) where the subtree holds content; stop is set
    // once more than the list's limit would be needed.
    void addContentRegions(std::vector<SRECT>& out, int32_t level, bool& stop) const;
    // Sums the two listener counters of the subtree's script objects.
    void countSubtreeListeners(int32_t& first, int32_t& second) const;
    // False while script may still hold the node or a descendant.
    bool canUnloadNow() const;
    // Moves the node to its inverted depth among its parent's children.
    void reinsertForUnload();
    // Removes the children of a legacy clip that leaves; true when some
    // child must stay for its unload handlers.
    bool removeChildrenForUnload();
    // ---- dirty regions
    // Records the areas of changed nodes of the subtree in their render
    // records, renews their device bounds and clears their change flags;
    // parentState maps the parent's space to device samples, walkFlags
    // carries what the ancestors pass down (0 at the root of a walk).
    void calcTree(const DrawState& parentState, uint32_t walkFlags);
    // The node's own bounds under m (empty without any).
    void deviceBounds(const MATRIX& m, SRECT& out) const;

    // ---- the render walk
    // Prepares the node's state under parentState and draws it with its
    // subtree: its edges go to raster under clip (the innermost mask's
    // fill, or null), scale9 is the inherited scale-9 context, mode 0 the
    // draw pass and 1 the surface refresh pass. direct is the platform
    // drawing context of text nodes, or null.
    void updateTree(RasterContext* raster, const DrawState& parentState, RColor* clip, void* direct,
                    const Scale9Mapper* scale9, int32_t mode);
    // Draws the node itself (when it meets a dirty rectangle) and walks its
    // children; 0 when it ran to the end.
    virtual int32_t renderUpdate(RasterContext* raster, DrawState& state, RColor* clip, void* direct,
                                 const Scale9Mapper* scale9, int32_t mode);
    // Of a node with a clip depth: draws the siblings it clips through its
    // geometry; the first sibling after them, or null at the end of the
    // list or when pending action work stops the walk.
    SObject* updateClipBracket(RasterContext* raster, const DrawState& state, RColor* clip, void* direct,
                               int32_t mode);
    // Reports the node's paint over its device bounds (boundsCache) as a
    // region of the given name, placed where the target sees it.
    void sendPaintRegion(RenderRegions* regions, const char* name, const RasterContext* raster,
                         uint64_t start);
    // Builds mask's geometry as the clip of this node: in software a new
    // clip fill nested in clip, which clip then names; on the GPU a stencil
    // level the caller pops. given is the mask's parent state when known.
    void applyMask(RasterContext* raster, SObject* mask, RColor*& clip, const DrawState* given);
    // A node drawn without its surface: its scroll rectangle (the record's
    // clipRect under state) becomes the clip of what it draws, nested in
    // clip, which is set to it. The edges stay in the record for hit tests.
    void applyScrollClip(RasterContext* raster, const DrawState& state, RColor*& clip);
    // Adds the subtree's geometry under state as clip geometry of fill.
    void addMaskEdges(RasterContext* raster, DrawState& state, RColor* fill);
    // The union of the subtree's device bounds under parentState; false
    // when some node of it renders through its own surface.
    bool subtreeDeviceBounds(const DrawState& parentState, SRECT& out) const;
    // True when every clip from clip outward reduces to a rectangle; rect,
    // when given, gets their intersection in pixels. searchBrackets lets
    // clip brackets before the ancestors own a clip.
    bool rectangularClip(RColor* clip, SRECT* rect, bool searchBrackets) const;
    // True when every node of the subtree with edges has exactly two
    // straight vertical ones; oneRect tells whether their union is still
    // one rectangle, rect (samples) accumulates it.
    bool maskRectangle(bool& oneRect, SRECT& rect) const;
    // Paints what the raster context holds so far and adds the clip edges
    // of the ancestors again, so that later edges under clip stay clipped.
    void flushAndReclip(RasterContext* raster, RColor* clip);
    // Over a surface with a hardware target: a node made of at most 16
    // solid upright rectangles (pairs of straight vertical edges) is filled
    // by the target, cut to the clip when it is rectangular; false leaves
    // the node to its edges.
    bool drawAsRectangles(RasterContext* raster, RColor* clip, DrawState& state);
    // Offers the subtree to the hardware target's compositor under the
    // incoming colour transform, marking every node it takes (composited);
    // true when it took the whole subtree. layerOpened tells that this node
    // blends as a layer of its own.
    bool prepareCompositing(bool& layerOpened, HardwareTarget* compositor, const ColorTransform& incoming);
    bool composited() const;
    // Draws an edit-text node: straight through its text engine when the
    // engine and the list allow it, else the engine's background and text
    // area clip, then the node's glyph edges, through the raster context.
    void renderTextNode(RasterContext* raster, DrawState& state, RColor* clip, SurfaceDrawingContext* direct,
                        const Scale9Mapper* scale9);
    // True when the text was drawn (straight into context, or as the
    // engine's glyph edges); false when the caller must build glyph edges.
    bool renderTextDirect(RasterContext* raster, const DrawState& state, SurfaceDrawingContext* context,
                          RColor* clip);
    // A video node's stream or source: through its output object, or its
    // frame drawn in software. draw is false for a node faded out, which
    // still keeps the stream's state. True when the node was drawn here (or
    // must not be drawn by its edges).
    bool renderVideoNode(RasterContext* raster, const DrawState& state, RColor* clip, bool draw);
    // The frame of the node's video slot filling bounds (twips, node space)
    // under state, as four straight edges added with clip.
    void addVideoFrameRect(RasterContext* raster, const DrawState& state, RColor* clip, const SRECT& bounds);
    void reapplyAncestorClips(RasterContext* raster);
    // Copies of the subtree's edges as clip edges (kept on the nodes).
    void copyClipEdges(RasterContext* raster);
    // The node has a 3D transform.
    bool is3D() const;
    // A 3D node with a 3D child: its children are all projected on their
    // own, into the target the node draws into (flat), or, when the node
    // has filters or blends, into its own surface of the device's space,
    // which is then composited in 2D (a container).
    bool holds3DChildren() const;
    bool is3DContainer() const;
    // The matrix a 3D container's own content is drawn under in its surface:
    // the x/y part of its 3D matrix followed by deviceMatrix (deviceMatrix
    // itself for other nodes).
    MATRIX containerContentMatrix(const MATRIX& deviceMatrix) const;

    // ---- 3D transforms
    // The node's 3D record; null while the node is 2D.
    SurfaceProjection* surfaceProjection() const;
    // Makes a 2D node 3D: its matrix moves into the local matrix of a new
    // 3D record (translation in twips, z scale 1) and becomes the identity.
    // False when the record cannot be made.
    bool make3D();
    // Makes a 3D node 2D: the 3D record goes, the 3D bit is cleared and the
    // surface redrawn; the node's matrix stays as it is.
    void drop3D();
    // The first 3D node among the ancestors, or null.
    SObject* nearest3DAncestor() const;
    // Makes 3D every node between two 3D nodes: below, a 2D node with a 3D
    // node above (within the walk) and one below; above, every 2D node
    // from this node's parent up to ancestor (exclusive) when this one is
    // 3D.
    bool make3DInSubtree(SObject* above);
    void make3DUpTo(SObject* ancestor);
    void ensure3DChain(SObject* above);
    // Multiplies into out (set up by the caller, normally the identity)
    // the matrix from the node's space to the camera space of projection
    // (to device samples without one). False for a 3D node without a
    // parent, or when point (samples) lies outside a 3D node's surface.
    bool concatenated3DMatrix(Matrix3D& out, const SPOINT* point, const PerspectiveRecord* projection) const;
    // out becomes the identity, then concatenated3DMatrix; a root node
    // answers its local 3D matrix scaled to samples (false when 2D).
    bool world3DMatrix(Matrix3D& out, const SPOINT* point, const PerspectiveRecord* projection) const;
    // A 3D node's transform changed and nothing else: the next calculation
    // projects its surface again and redraws where it was and where it goes,
    // without drawing its content again.
    void invalidateProjection();
    // The node's filter surface takes the size (pixels, rounded up) of rect
    // (samples); a change redraws the node unless it is already marked.
    void setFilterSurfaceSize(const SRECT& rect);
    // The node's own projection record; null when it has none.
    PerspectiveRecord* projectionRecord() const;
    // Gives the node the default projection: 55 degrees over the frame of
    // the content file that holds it (or its parent; else 500 × 500
    // pixels), at its drawing target's sample factor and placed by its
    // device matrix. The new record, or null when it cannot be stored.
    PerspectiveRecord* createDefaultProjection();
    // The projection in force: the nearest record on the node or an
    // ancestor; null when there is none.
    const SObject* projectionOwner() const;
    // The projection the node is drawn with: the nearest record on the
    // node or an ancestor, else a stage-centred default given to the first
    // content root above (null when there is none), brought up to date
    // for the stage's area, the sample factor and the view.
    PerspectiveRecord* projectionInForce();
    // Brings record up to date for the node's stage area, sample factor
    // and view (stage twips to pixels).
    void refreshProjection(PerspectiveRecord& record) const;
    // The node's own projection, made centred on the stage for the stage's
    // area when it has none (its centre then follows the stage's whenever
    // the stage has an area); null when it cannot be stored.
    PerspectiveRecord* giveStageProjection();
    // The 3D bounds walk of a 3D node: its content's bounds in its own
    // space (the surface it is drawn into), its matrix to camera space and
    // the projected polygon; the polygon's device bounds are united into
    // bounds (samples).
    void calc3DBounds(SRECT* bounds);
    // The projection part of it: into's matrix to camera space, polygon,
    // bounds and texture mapping for record's surface (laid out in the
    // node's own space) seen through perspective. False when nothing can
    // be projected (no perspective, an empty surface, no chain).
    bool projectSurface(SurfaceProjection& into, const RenderStateRecord& record,
                        PerspectiveRecord* perspective) const;
    // Inside a draw into a bitmap, for a flat 3D node drawn straight into
    // the bitmap (no surface between it and the drawn node): into becomes
    // its projection in the draw, through the draw's camera and
    // perspective. False otherwise (the stage's projection then stands).
    bool projectForBitmapDraw(SurfaceProjection& into);
    // The same for a 3D container under its 2D device matrix.
    void calc3DContainerBounds(const MATRIX& deviceMatrix, SRECT* bounds);
    // In a draw into a bitmap, what a 3D node's subtree adds to bounds
    // (samples) as the draw projects it, its records left as laid out; a
    // container counts with its layout at deviceMatrix's place, laid out
    // first when its record is the draw's and the draw scales or turns it
    // otherwise than the stage.
    void drawnProjectedBounds(const MATRIX& deviceMatrix, SRECT* bounds);
    // The device bounds (samples) of the subtree under matrix, a 3D node
    // counting with its projected polygon.
    SRECT projectedSubtreeBounds(const MATRIX& matrix);
    // A rectangle of a 3D node's space (twips) projected to device samples
    // through the projection in force; false when nothing projects.
    bool projectLocalRect(const SRECT& local, SRECT& device);
    // The subtree's bounds of a 3D node projected onto the stage (twips).
    bool projectedStageBounds(bool withoutStrokes, SRECT& out);
    // A stage point (pixels) carried onto the node's plane along the eye
    // ray and into its own space (pixels); false for a 2D node, a node off
    // a display list or a ray parallel to the plane.
    bool mapStagePointTo3DLocal(double x, double y, double& outX, double& outY);
    // A point of the node's space (twips, z included) carried through the
    // node's 3D transform and the perspective (null: the one in force) to
    // device samples; false for a 2D node, without a perspective or when
    // the node's chain cannot be concatenated.
    bool projectPointToDevice(double x, double y, double z, const PerspectiveRecord* perspective,
                              double& outX, double& outY);
    // The script Matrix3D attached to the node (kept alive by the record).
    void* attachedMatrix3D() const;
    bool setAttachedMatrix3D(void* object);
    // Refreshes the surface drawn through the cache-as-bitmap matrix.
    void refreshCacheMatrixSurface(RasterContext* raster, const DrawState& identity);

    // ---- coordinate spaces
    // The state from the parent's space to device samples; false when the
    // chain does not reach its display list's root. point (samples) goes
    // along into the spaces of active surfaces when given.
    bool parentChainState(DrawState& state, SPOINT* point, bool removeViewScale) const;
    bool concatToRoot(DrawState& state, SPOINT* point, bool removeViewScale) const;
    // The node's space to device pixels (or to stage pixels with
    // stageRelative), in doubles; the translation in twips of those pixels.
    void concatenatedMatrix(PixelMatrix& out, bool stageRelative) const;
    ColorTransform concatenatedColorTransform() const;
    // The node's subtree bounds in device pixels: x, y, width, height as
    // xmin, ymin, xmax - xmin, ymax - ymin.
    SRECT pixelBounds() const;
    // The subtree's bounds in the parent's space, or with toStage in
    // device samples.
    SRECT boundsInSpace(bool toStage, bool withoutStrokes, bool removeViewScale) const;
    // The subtree's bounds under the parent matrix (identity with
    // useIdentity, given instead when not null).
    SRECT subtreeBounds(const MATRIX& parentMatrix, bool useIdentity, bool withoutStrokes, bool keepStage,
                        bool removeViewScale, const MATRIX* given = nullptr) const;
    // The node's own bounds by kind; false when it has none.
    bool kindBounds(bool withStrokes, SRECT& out) const;
    // Sum of the origins of the active surfaces above the node (those the
    // node's drawing lands in).
    SPOINT surfaceOffsetSum() const;
    // A stage point (pixels) in the space of the surface the node draws into.
    void stagePointToSurface(SPOINT& point) const;
    // The cache-as-bitmap matrix while cacheAsBitmap is on and the node is
    // no mask; null otherwise.
    const MATRIX* cacheAsBitmapMatrix() const;

    // Legacy depth swap between two containers' depths.
    static void swapDepths(SObject* containerA, int32_t depthA, SObject* containerB, int32_t depthB);

    // ---- edges
    // Builds the node's software edges and fill records for state (cached
    // until its content changes); mapper is the walk's scale-9 context.
    // Malformed content raises the player's content error.
    // asClip builds the clip form: one clip fill, no strokes.
    void buildEdges(const DrawState& state, const PointMapper* mapper, bool forHitTest, bool fillsOnly,
                    bool asClip = false);
    // The part of buildEdges for a script bitmap node: its rectangle filled
    // with the bitmap of its fill reference, the translation snapped to
    // whole pixels as the reference's pixel-snapping mode says.
    void buildBitmapNodeEdges(const DrawState& state, bool forHitTest, bool asClip);
    // A video node playing frames embedded in its content: its decoder
    // (made through the host) decodes up to the frame of the node's ratio,
    // and the rectangle of its character shows the decoder's bitmap.
    void buildEmbeddedVideoEdges(const DrawState& state, bool forHitTest);
    // The store a script bitmap node draws from (a shared image's store, or
    // the bitmap's own pixels, made when missing); null without pixels.
    SBitmapCore* shownBitmapStore();
    // Draws a script bitmap node shown one bitmap pixel per device pixel on
    // whole pixels by copying its pixels straight into raster's surface.
    // True when drawn (or when nothing needs drawing); false when the node
    // must be drawn through its edges.
    bool drawBitmapDirect(RasterContext* raster, const DrawState& state, const RColor* clip);
    // Draws a script bitmap node through the GPU interface, the translation
    // snapped as buildBitmapNodeEdges snaps it. True when drawn (or when
    // nothing needs drawing); false when the node must go through its edges.
    bool drawBitmapOnGpu(IGPUCompositing* gpu, const DrawState& state);
    // A video node's picture (its stream's or its embedded frames') drawn
    // on the GPU as a bitmap-filled rectangle over its bounds; false when
    // it has none.
    bool drawVideoOnGpu(IGPUCompositing* gpu, const DrawState& state);
    // The dirty walk's step for a script bitmap whose pixels alone changed:
    // the changed pixel rectangle (under local, the node's state) is marked
    // dirty when shown and the node's bounds refreshed. False when the bitmap has no
    // pixels of its own (the node is then redrawn whole).
    bool invalidateChangedPixels(const DrawState& local, bool shown);
    // The raster context of the node's display list, or null.
    RasterContext* rasterContext() const;

    // ---- static text
    // Calls callback for every glyph of a static-text node, the glyph
    // matrices under m (the node's matrix when null); false for other
    // nodes, a font it cannot use (form 4), damaged records or a callback
    // that did not answer 1.
    bool walkTextGlyphs(const MATRIX* m, TextGlyphCallback callback, void* data);
    // The layout box of glyph in font units (forms 2 and 3 with layout).
    bool glyphBox(const CharacterRecord* font, uint32_t glyph, SRECT& out) const;
    // The characters of glyphs first to last (UTF-16); with a separator it
    // goes between lines (separatorUsed tells). False when a code cannot
    // be read.
    bool textOfRange(int32_t first, int32_t last, const char16_t* separator, std::u16string& out,
                     bool& separatorUsed);
    // The character (plus base) whose glyph box holds the point (twips,
    // the parent's space); -1 for none. With bestDistance the nearest box
    // centre's squared distance and its index are kept.
    int32_t hitTestTextNearPos(int32_t x, int32_t y, int32_t base, int32_t* bestIndex, int64_t* bestDistance);
    // One record a glyph of characters first to last.
    bool textRunInfo(int32_t first, int32_t last, std::vector<TextRunInfo>& out);
    bool ensureTextSelection(int32_t count);
    bool setTextSelectColor(int32_t count, uint32_t color);
    bool setTextSelected(int32_t count, int32_t from, int32_t to, bool selected);
    bool isTextSelected(int32_t from, int32_t to) const;
    void freeTextSelection();
    const TextSelection* textSelection() const;
    // A solid fill of an ARGB colour (through transform), ordered by order
    // (then incremented) and linked at the head of the node's fills.
    RColor* makeGlyphColorFill(uint32_t argb, const ColorTransform* transform, int32_t& order);
    // The static-text branch of buildEdges.
    void buildStaticTextEdges(const DrawState& state, const PointMapper* mapper, bool forHitTest,
                              bool fillsOnly, bool asClip);
    // True when the static text's edges were built for state as it is now
    // (its matrix, colour transform and the sample factor), without a
    // selection showing or a mask to draw: they can be drawn again as they
    // are. With rendererAsked, also only while the text would not draw
    // through the advanced anti-aliasing renderer.
    bool staticTextEdgesHold(const DrawState& state, bool rendererAsked);
    // Static text edges kept into another frame go into one block laid out
    // in the order the scan reads them (once; while no paint holds them).
    void compactKeptTextEdges();
    // Stores the number of the video frame last decoded for the node; false
    // when it is unchanged or the record cannot be made private.
    bool setDecodedVideoFrame(uint16_t frame);

    // The scale-9 mapper for drawing the node under parentMatrix (its
    // parent's space to device): out built from the node's grid, inherited
    // passed on to a shape below the grid node, or null.
    const Scale9Mapper* buildScale9Mapper(const MATRIX& parentMatrix, Scale9Mapper& out,
                                          const Scale9Mapper* inherited) const;

    // ---- bounds
    // The node's own bounds (strokes included) under m; empty without a
    // character.
    void localBounds(const MATRIX& m, SRECT& out) const;
    // edge under m, grown by the room of the strokes that full holds
    // beyond it; mode bit 0 scaling strokes, bit 1 non-scaling strokes.
    void strokeInflatedBounds(const SRECT& edge, const SRECT& full, const MATRIX& m, SRECT& out,
                              int32_t mode) const;
    // The edge rectangles of the node and its children in the node's space.
    SRECT edgeBoundsWithChildren() const;
    // A sprite or root that behaves as a button: its script object's button
    // mode, or for legacy content any button event its timeline handles.
    bool actsAsButton() const;
    // The hit area in the display list's window (mode 0), or the edge
    // rectangles (mode 1); empty off a display list.
    void computeBounds(SRECT& out, int32_t mode) const;

    // ---- the hit-test walks (points in device samples)
    // The interactive node under point: every hit of the subtree
    // overwrites result, so the topmost stays. parentState maps the
    // parent's space to the device; projected is the point for 3D planes;
    // search, when given, collects the nearest touch target. Mask mode 1
    // lets only button-like clips be hit; anySprite lets legacy sprites be
    // hit whatever their events.
    void hitTestTree(SObject*& result, const DrawState& parentState, const Scale9Mapper* scale9, SPOINT point,
                     SPOINT projected, TouchTargetSearch* search, int32_t maskMode, bool anySprite);
    // The topmost node of the subtree whose own content lies under point,
    // interactive or not. givenState tests the node even when invisible;
    // objects, when given, gets the script object of every node hit.
    void hitTestSubtree(SObject*& result, const DrawState& parentState, const Scale9Mapper* scale9,
                        SPOINT point, SPOINT projected, TouchTargetSearch* search, bool givenState,
                        int32_t maskMode, std::vector<void*>* objects = nullptr);
    // The shape test of the node's subtree at a stage point (twips) on
    // its display list: the topmost node whose content lies under it, or
    // null (also off a display list). objects, when given, gets the
    // script object of every node hit, in the order the walk finds them.
    SObject* hitTestShapes(SPOINT stagePoint, std::vector<void*>* objects);
    // True when point hits the node's own content under state (the node's
    // space to the device); probe gets its nearest edge end point.
    // buttonOnly lets only button-like clips be hit, through their shape.
    bool hitTestNode(const DrawState& state, const Scale9Mapper* scale9, SPOINT point, TouchProbe* probe,
                     bool buttonOnly);
    // The mask test of the node's subtree under parentState: a winding
    // count over the geometry of the subtree. Exact: this node when point
    // is inside, else null. Otherwise (clip brackets) the next sibling to
    // test: the first bracketed one when inside, the first beyond the
    // bracket when outside.
    SObject* hitTestMask(const DrawState& parentState, const Scale9Mapper* scale9, SPOINT point, bool exact,
                         int32_t* counter);
    // The parent is a button character or a script SimpleButton.
    bool parentIsButton() const;
    // Some ancestor below the root is a Sprite in button mode.
    bool inButtonModeSprite() const;
    // A button that tracks as a menu (its definition's flag, or the clip's
    // "trackAsMenu" variable).
    bool trackAsMenu() const;
    // A variable of the node's legacy clip; undefined without one.
    ScriptAtom legacyVariable(const char* name) const;
    // The button state last shown (0 never).
    int32_t buttonState() const { return int32_t((flags & kButtonStateBits) >> 13); }
    // Shows state on a button node: a script SimpleButton's state object,
    // or the button records of the state. Nothing when the state is shown
    // already, unless force.
    void setButtonState(int32_t state, bool force);

    // Fields, in the order of the node's data model.
    int32_t kind = -1;
    SObject* parent = nullptr;
    SObject* nextSibling = nullptr;
    SObject* firstChild = nullptr;
    uintptr_t name = kUndefinedAtom;
    CharacterRecord* character = nullptr;
    int32_t depth = 0;
    uint32_t flags = 0;
    ChildArray* childArray = nullptr;
    MATRIX matrix;
    int32_t childCount = 0;
    void* edges = nullptr;
    void* edgeCopies = nullptr;
    RColor* colors = nullptr;
    void* quadEdges = nullptr;
    RColor* quadColor = nullptr;
    double rotation = 0;
    int32_t xAxisAngle = 0;
    int32_t yAxisAngle = 0;
    double xScale = 0;
    double yScale = 0;
    SRECT boundsCache;
    DisplayTimeline* timeline = nullptr;
    uintptr_t aux = 0;
    RenderStateRecord* renderState = nullptr;
    void* scriptObject = nullptr;

    // The union of the subtree's device bounds for the hit test, as of
    // the list's tree generation hitBoundsStamp; open when some node of
    // the subtree can be hit outside its bounds.
    SRECT hitBounds;
    uint32_t hitBoundsStamp = 0;
    uint8_t hitBoundsOpen = 0;

    // Where freed edges go; none in a player without an edge allocator.
    EdgeReleaser* edgeReleaser = nullptr;
    // A static text's: what its edges were built for.
    std::unique_ptr<StaticTextEdgeKey> textEdgeKey;

protected:
    // For the nodes other floors derive (the text engine's text lines).
    explicit SObject(DisplayHost* host);

private:
    // destroyChildren's walk: the first `given` nodes of done came from its
    // caller.
    void destroyChildrenAfter(std::vector<SObject*>& done, size_t given);
    // The object a weak script link still reaches, or null.
    void* weakScriptReferent() const;
    SObjectAuxiliaryData* auxPointer() const {
        return aux < 2 ? nullptr : reinterpret_cast<SObjectAuxiliaryData*>(aux & ~uintptr_t(1));
    }
    template <class T>
    bool setAuxValue(T SObjectAuxiliaryData::*field, T value);

    DisplayHostRef host_;
    // The level nestingDepth last found, as of the reshaping count it
    // carries (0: never found).
    mutable uint64_t nestingStamp_ = 0;
    mutable int32_t nestingLevel_ = 0;
};

// The GPU interface of the node's display list (else of the player's main
// list); null in software, and while the list draws its nodes into a
// bitmap (software paints those into the bitmap's raster context).
IGPUCompositing* gpuInterfaceOf(const SObject* node);
// The list's GPU interface even during a draw into a bitmap: for what a
// GPU list lays out otherwise than software (its nodes' textures).
IGPUCompositing* listGpuInterfaceOf(const SObject* node);
// The hardware target behind the raster context's surface; null for memory
// surfaces.
HardwareTarget* hardwareTargetOf(const RasterContext* raster);
// A positive axis-aligned scale of aaFactor / 20 on both axes (within
// 10/65536): one bitmap pixel per device pixel.
bool bitmapMappingExact(const MATRIX& m, int32_t aaFactor);
// Unites the bounds of every edge of list (curve controls included) into
// rect.
void edgeListBounds(const REdge* list, SRECT& rect);

} // namespace player
