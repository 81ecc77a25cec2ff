#include "api/display/DisplayObject.h"

#include <cmath>
#include <limits>
#include <vector>

#include "api/display/ApplicationDomainObject.h"
#include "api/display/LoaderInfoObject.h"
#include "api/display/LoaderObject.h"
#include "api/display/ShaderObjects.h"
#include "api/geom/RectangleClass.h"
#include "api/geom/TransformConversions.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/UrlAccessError.h"
#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "player/core/UncaughtErrorRoute.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/ScriptAtom.h"
#include "player/render/soft/raster/BlendKinds.h"
#include "player/security/SecurityContext.h"
#include "vm/core/CodeContextFrame.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kNoSecurityContextError = 2000;

player::PlayerQvmCore* displayCoreOf(const ScriptObject* object) {
    return dynamic_cast<player::PlayerQvmCore*>(object->core());
}

// Pixels to twips: NaN 0, truncated toward zero, saturated to 32 bits.
int32_t pixelsToTwips(double pixels) {
    const double twips = pixels * 20.0;
    if (std::isnan(twips)) return 0;
    if (twips >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (twips <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(twips);
}

// Degrees into -180 ... 180.
double normalisedDegrees(double degrees) {
    double r = std::fmod(degrees, 360.0);
    if (r > 180.0) r -= 360.0;
    if (r < -180.0) r += 360.0;
    return r;
}

double pointField(ScriptObject* point, const char* name) {
    Toplevel* t = point->toplevel();
    return point->core()->atomToNumber(
        t->getPublicProperty(point->atom(), point->core()->internStaticLatin1(name)));
}

// The blend-mode names by code; "opaque" (0) reads as null.
constexpr const char* const* kBlendModeNames = player::kBlendKindNames;

} // namespace

DisplayObject* displayObjectOfNode(player::SObject* node) {
    void* object = node ? node->getScriptObject() : nullptr;
    return object ? dynamic_cast<DisplayObject*>(static_cast<ScriptObject*>(object)) : nullptr;
}

ScriptObject* DisplayObject::createFor(ClassClosure* cls) {
    // Only a node left by the timeline makes a plain DisplayObject.
    auto* core = dynamic_cast<player::PlayerQvmCore*>(cls->core());
    if (!core || !core->nodeForConstruction()) cls->raiseCannotInstantiate();
    return makeDisplayObject<DisplayObject>(cls);
}

ScriptObject* InteractiveObject::createFor(ClassClosure* cls) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(cls->core());
    if (!core || !core->nodeForConstruction()) cls->raiseCannotInstantiate();
    return makeDisplayObject<InteractiveObject>(cls);
}

void DisplayObject::dispatchChangeEvent(const char* type) {
    player::PlayerQvmCore* core = playerCoreOf(this);
    if (!core) return;
    EventArgs args;
    args.type = core->internStaticLatin1(type);
    args.bubbles = true;
    dispatchTypedEvent(this, args);
}

bool InteractiveObject::get_tabEnabled() {
    return tabEnabledSetting() >= 0 ? tabEnabledSetting() != 0 : defaultTabEnabled();
}

void InteractiveObject::set_tabEnabled(bool value) {
    const bool old = get_tabEnabled();
    setTabEnabledSetting(value ? 1 : 0);
    if (old != value) dispatchChangeEvent("tabEnabledChange");
}

int32_t InteractiveObject::get_tabIndex() {
    const player::SObjectAuxiliaryData* record = node() ? node()->auxRead() : nullptr;
    return record ? record->tabIndex : -1;
}

void InteractiveObject::set_tabIndex(int32_t value) {
    if (value < -1) {
        auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
        if (!core) toplevel()->raiseOfClassIndex(Toplevel::kClassRangeError, kNegativeTabIndexError);
        String* args[2] = {core->internStaticLatin1("tabIndex"), core->textOfInt(value)};
        core->raiseErrorWithArgs(toplevel()->builtinClasses()->classAt(Toplevel::kClassRangeError),
                                 kNegativeTabIndexError, args, 2);
    }
    player::SObject* n = node();
    if (!n || value == get_tabIndex()) return;
    n->setTabIndex(value);
    n->invalidate(player::kNodeChanged);
    dispatchChangeEvent("tabIndexChange");
}

void InteractiveObject::set_mouseEnabled(bool value) {
    if (value == get_mouseEnabled()) return;
    setFlags(value ? flags() | kMouseEnabled : flags() & ~uint32_t(kMouseEnabled));
    if (player::DisplayList* list = node() ? node()->displayList() : nullptr) list->clearHitCache();
}

DisplayObject::~DisplayObject() {
    // While the collector sweeps, a node dying with its object may be gone
    // already: the binding is left to the sweep.
    if (player::SObject* n = HXgc::GC::collectorOf(this)->collecting ? nullptr : node()) {
        if (n->getScriptObject() == this) n->setScriptObject(nullptr);
        bindDisplayNode(nullptr, nullptr);
    }
    flags_ = 0;
    creator_ = nullptr;
    loaderInfo_.clear();
    accessibilityProperties_.clear();
    blendShader_.clear();
}

bool DisplayObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        loaderInfo_.trace(gc);
        accessibilityProperties_.trace(gc);
        blendShader_.trace(gc);
    }
    return more;
}

uint64_t DisplayObject::memorySize() {
    return EventDispatcherObject::memorySize() + (node() ? sizeof(player::SObject) : 0);
}

void DisplayObject::countDisplayEventListener(String* type, int32_t delta) {
    if (!player_ || !type) return;
    QvmCore* c = core();
    String* interned = c->internStringObject(type);
    for (const char* name : {"added", "addedToStage", "removed", "removedFromStage"})
        if (interned == c->internStaticLatin1(name)) player_->displayEventListeners += delta;
}

player::SecurityContext* DisplayObject::callerContext() {
    return player::currentSecurityContext(toplevel());
}

void DisplayObject::setCreatorContext(player::SecurityContext* context) {
    creator_ = context;
    if (node()) bindDisplayNode(node(), context);
}

void DisplayObject::bindNode(player::SObject* n) {
    if (player::SObject* old = node(); old && old != n && old->getScriptObject() == this)
        old->setScriptObject(nullptr);
    bindDisplayNode(n, creator_);
    if (n) n->setScriptObject(this);
}

void DisplayObject::initDisplayObject(bool allowNoContext) {
    auto* context = dynamic_cast<player::PlayerCodeContext*>(core()->currentCodeContext());
    if (context && context->securityContext)
        creator_ = context->securityContext;
    else if (!allowNoContext)
        toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, kNoSecurityContextError);
    if (player::PlayerQvmCore* c = displayCoreOf(this)) {
        player_ = c->player();
        if (auto* pending = static_cast<player::SObject*>(c->nodeForConstruction())) {
            c->setNodeForConstruction(nullptr);
            bindNode(pending);
            flags_ |= kTimelinePlaced;
        }
    }
    flags_ &= ~uint32_t(kMouseEnabled | kMouseChildren | kDoubleClickEnabled | kNeedsSoftKeyboard);
    flags_ |= kMouseEnabled | kMouseChildren;
}

void DisplayObject::createOwnNode(int32_t kind, uint16_t characterId) {
    player::CorePlayer* player = corePlayer();
    player::SObject* n = player ? player::SObject::construct(core()->gc(), &player->displayHost()) : nullptr;
    if (!n) toplevel()->raiseOfClassIndex(Toplevel::kClassError, errorids::kOutOfMemoryError);
    adoptOwnNode(n, kind, characterId);
}

void DisplayObject::adoptOwnNode(player::SObject* n, int32_t kind, uint16_t characterId) {
    player::CorePlayer* player = corePlayer();
    auto* character = new player::CharacterRecord();
    character->id = characterId;
    character->kind = kind;
    character->flags |= player::CharacterRecord::kPrivateRecord;
    character->shapeBounds.setEmpty();
    character->edgeBounds.setEmpty();
    n->setCharacter(character);
    n->flags |=
        player::kPrivateCharacter | player::kNodeVisible | player::kNoParent | player::kPlacedByScript;
    n->matrix = player::MATRIX::identity(player->displayHost().usesFloatMatrices());
    n->xScale = n->yScale = 100;
    n->depth = player::DisplayList::kScriptDepth;
    bindNode(n);
    player->legacy().assignInstanceName(n);
}

bool DisplayObject::placeScriptNode(player::CharacterRecord* character) {
    player::PlayerQvmCore* c = displayCoreOf(this);
    player::SObject* n = c ? c->createNodeForDisplayObject(this, character, nullptr, toplevel()) : nullptr;
    if (!n) return false;
    bindNode(n);
    return true;
}

// ---- Numeric properties

void DisplayObject::setDisplayProperty(int32_t index, double value) {
    player::SObject* n = node();
    player::CorePlayer* player = corePlayer();
    if (!n || !player) return;
    if (set3DProperty(index, value)) return;
    if (index >= kPropZ) return;
    player->legacy().setDisplayProperty(n, index, value);
}

double DisplayObject::getDisplayProperty(int32_t index) {
    player::SObject* n = node();
    if (!n) return 0;
    double value = 0;
    if (get3DProperty(index, value)) return value;
    switch (index) {
    case kPropX:
    case kPropY:
        // A text field reads where its text starts (after auto size), as
        // its setter places it.
        if (n->kind == player::kEditTextChar)
            if (player::CorePlayer* player = corePlayer()) return player->legacy().displayProperty(n, index);
        return (index == kPropX ? n->matrix.tx : n->matrix.ty) / 20.0;
    case kPropWidth:
    case kPropHeight: {
        const player::SRECT b = n->boundsInSpace(false, false, false);
        if (b.isEmpty()) return 0;
        return (index == kPropWidth ? b.xmax - b.xmin : b.ymax - b.ymin) / 20.0;
    }
    case kPropRotation:
        return normalisedDegrees(n->rotation);
    case kPropVisible:
        return (n->flags & player::kNodeVisible) ? 1 : 0;
    default:
        return 0;
    }
}

void DisplayObject::setScaleProperty(int32_t index, double value) {
    if (!node() || set3DProperty(index, value)) return;
    if (index == kPropScaleZ) return;
    setDisplayProperty(index, value * 100);
}

double DisplayObject::getScaleProperty(int32_t index) {
    player::SObject* n = node();
    if (!n) return 0;
    double value = 0;
    if (get3DProperty(index, value)) return value;
    switch (index) {
    case kPropScaleX:
        return n->xScale / 100;
    case kPropScaleY:
        return n->yScale / 100;
    case kPropAlpha: {
        const player::SObjectAuxiliaryData* aux = n->auxRead();
        const int32_t multiplier = aux ? aux->colorTransform.aMul : 256;
        return multiplier * 100.0 / 256 / 100;
    }
    default:
        return 1;
    }
}

// ---- Name

String* DisplayObject::get_name() {
    player::SObject* n = node();
    if (!n) return nullptr;
    player::StringRep16* text = player::ScriptAtom::fromWord(n->name).asString();
    if (!text) return nullptr;
    return core()->internFromUTF16(text->chars(), text->length());
}

void DisplayObject::set_name(String* value) {
    player::checkNullArgumentForObject(this, value, "name");
    player::SObject* n = node();
    player::CorePlayer* player = corePlayer();
    if (!n || !player) return;
    if (flags_ & kTimelinePlaced)
        toplevel()->raiseOfClassIndex(Toplevel::kClassIllegalOperationError, kTimelineNameError);
    std::vector<char16_t> units(size_t(value->length()));
    for (int32_t i = 0; i < value->length(); i++) units[size_t(i)] = value->codeUnitAt(i);
    const player::ScriptAtom atom = player->legacy().internName16(units.data(), value->length());
    HXgc::GC::collectorOf(n)->barrierStoreAtom(n, &n->name, atom.word());
    n->flags &= ~uint32_t(player::kGeneratedName);
}

// ---- Tree

void DisplayObject::checkAccessTo(DisplayObject* target, const char* operation) {
    player::SecurityContext* caller = callerContext();
    player::SecurityContext* owner = target->creatorContext();
    if (caller == owner || player::SecurityContext::canAccess(caller, owner, 1)) return;
    Toplevel* t = toplevel();
    QvmCore* c = core();
    String* callerUrl = c->internFromUTF8(caller ? caller->urlText().c_str() : "", -1);
    String* ownerUrl = c->internFromUTF8(owner ? owner->urlText().c_str() : "", -1);
    t->raiseOfClassIndex(Toplevel::kClassSecurityError, kSandboxViolationError,
                         c->internStaticLatin1(operation), callerUrl, ownerUrl);
}

int32_t DisplayObject::accessVerdictTo(DisplayObject* target) {
    player::SecurityContext* caller = callerContext();
    player::SecurityContext* owner = target->creatorContext();
    if (caller == owner) return 1;
    return player::SecurityContext::accessResultTo(caller, owner);
}

void DisplayObject::raiseAccessVerdict(int32_t verdict, DisplayObject* target, const char* operation) {
    player::SecurityContext* caller = callerContext();
    player::SecurityContext* owner = target->creatorContext();
    // An undecided verdict refuses as a plain denial.
    player::throwUrlAccessError(toplevel(), verdict >= 2 ? verdict : 2, operation,
                                caller ? caller->urlText() : std::string(),
                                owner ? owner->urlText() : std::string());
}

ScriptObject* DisplayObject::get_parent() {
    player::SObject* n = node();
    if (!n) return nullptr;
    callerContext();
    player::SObject* up = n->parent;
    DisplayObject* parent = displayObjectOfNode(up);
    if (!parent || !isPlayerClassInstance(parent, "vantel.display:DisplayObjectContainer")) return nullptr;
    player::DisplayList* list = up->displayList();
    if (list && list->rootNode() == up) return parent;
    if (!parent->creatorContext()) return nullptr;
    checkAccessTo(parent, "parent");
    return parent;
}

ScriptObject* DisplayObject::get_root() {
    for (player::SObject* n = node(); n; n = n->parent) {
        if (n->kind == player::kMovieRootChar || n->kind == player::kTimelineRootChar)
            return displayObjectOfNode(n);
    }
    return nullptr;
}

// ---- Loader information

namespace {

// The content file whose root timeline shows node, null for other nodes.
player::ScriptPlayer* fileOfRootNode(player::SObject* node) {
    auto* timeline = node ? dynamic_cast<player::ScriptThread*>(node->timeline) : nullptr;
    if (!timeline || !timeline->isRootOfOwner() || timeline->rootNode() != node) return nullptr;
    return timeline->owner();
}

// The loader chain of an uncaught error: a file's LoaderInfo (its Loader's,
// or its root's), then the file holding that Loader, up to the root content.
class LoaderChainRoute : public player::UncaughtErrorRoute {
public:
    void collectStops(player::ScriptPlayer* file, std::vector<Stop>& out) override {
        // A chain of loads is short; the bound only guards a cycle.
        for (int32_t depth = 0; file && depth < 256; depth++) {
            Stop stop;
            auto* loader = dynamic_cast<LoaderObject*>(file->loader());
            stop.loaderInfo = loader ? loader->loaderInfo() : rootLoaderInfo(file);
            if (!stop.loaderInfo) return;
            stop.rootContext = file->securityContext();
            stop.loader = loader;
            stop.loaderContext = loader ? loader->securityContextOf() : nullptr;
            out.push_back(stop);
            if (!loader) return;
            auto* holder = static_cast<DisplayObject*>(loader->get_root());
            file = holder ? fileOfRootNode(holder->node()) : nullptr;
        }
    }
    EventDispatcherObject* uncaughtErrorEventsOf(ScriptObject* object) override {
        ScriptObject* events = nullptr;
        if (auto* info = dynamic_cast<LoaderInfoObject*>(object))
            events = info->_getUncaughtErrorEvents();
        else if (auto* loader = dynamic_cast<LoaderObject*>(object))
            events = loader->_getUncaughtErrorEvents();
        return dynamic_cast<EventDispatcherObject*>(events);
    }

private:
    // The LoaderInfo of the root content's root object, made if need be.
    static ScriptObject* rootLoaderInfo(player::ScriptPlayer* file) {
        player::ScriptThread* timeline = file->rootTimeline();
        player::SObject* node = timeline ? timeline->rootNode() : nullptr;
        auto* root = node ? dynamic_cast<DisplayObject*>(static_cast<ScriptObject*>(node->getScriptObject()))
                          : nullptr;
        return root ? root->get_loaderInfo() : nullptr;
    }
};

} // namespace

void DisplayObject::installLoaderChainRoute(player::PlayerQvmCore* core) {
    static LoaderChainRoute route;
    if (core && !core->uncaughtErrorRoute) core->uncaughtErrorRoute = &route;
}

ScriptObject* DisplayObject::get_loaderInfo() {
    auto* root = static_cast<DisplayObject*>(get_root());
    if (!root || !root->node()) return nullptr;
    if (root->loaderInfo_) return root->loaderInfo_.get();
    player::ScriptPlayer* file = fileOfRootNode(root->node());
    if (!file) return nullptr;
    if (auto* loader = dynamic_cast<LoaderObject*>(file->loader())) return loader->loaderInfo();
    // Made under the file's own code, so that the information is its.
    auto* c = displayCoreOf(this);
    if (!c) return nullptr;
    Toplevel* t = root->toplevel();
    player::PlayerCodeContext* context = c->fileCodeContext(file);
    CodeContextFrame code(c, context);
    LoaderInfoObject* info = LoaderInfoObject::create(t);
    if (!info) return nullptr;
    installLoaderChainRoute(c);
    ApplicationDomainObject* domain = nullptr;
    if (auto* domains =
            dynamic_cast<ApplicationDomainClass*>(c->playerClass(t, "vantel.system:ApplicationDomain")))
        domain = domains->wrap(context ? context->securityContext : file->securityContext(),
                               c->contentDomainEnv(file));
    info->attach(file, nullptr, root, domain, root->rootReady_);
    root->loaderInfo_ = info;
    return info;
}

void DisplayObject::rootContentReady() {
    player::ScriptPlayer* file = fileOfRootNode(node());
    if (!file) return;
    if (auto* loader = dynamic_cast<LoaderObject*>(file->loader())) {
        loader->onContentReady(this);
        return;
    }
    rootReady_ = true;
    if (auto* info = dynamic_cast<LoaderInfoObject*>(loaderInfo_.get())) info->markReady();
}

void DisplayObject::rootContentLoaded(bool success) {
    player::ScriptPlayer* file = fileOfRootNode(node());
    if (!file || file->loader()) return;
    auto* info = dynamic_cast<LoaderInfoObject*>(loaderInfo_.get());
    if (!info) return;
    if (success)
        info->markLoaded();
    else
        info->dispatchIOError(2036, nullptr); // the root's stream failed after it opened
}

void DisplayObject::rootContentProgress() {
    player::ScriptPlayer* file = fileOfRootNode(node());
    if (!file || file->loader()) return;
    if (auto* info = dynamic_cast<LoaderInfoObject*>(loaderInfo_.get()))
        info->dispatchProgress(info->get_bytesLoaded(), info->get_bytesTotal());
}

ScriptObject* DisplayObject::get_stage() {
    player::SObject* n = node();
    player::DisplayList* list = n ? n->displayList() : nullptr;
    if (!list || !list->stageObject) return nullptr;
    player::SObject* top = n;
    while (top->parent) top = top->parent;
    if (top != list->rootNode()) return nullptr;
    return static_cast<ScriptObject*>(list->stageObject);
}

DisplayObject* DisplayObject::get_mask() {
    player::SObject* n = node();
    const player::SObjectAuxiliaryData* aux = n ? n->auxRead() : nullptr;
    return aux ? displayObjectOfNode(aux->maskLink) : nullptr;
}

void DisplayObject::set_mask(DisplayObject* value) {
    player::SObject* n = node();
    if (!n) return;
    n->setMask(value ? value->node() : nullptr);
    n->invalidate(player::kNodeChanged);
}

// ---- Blend mode

String* DisplayObject::get_blendMode() {
    player::SObject* n = node();
    const player::SObjectAuxiliaryData* aux = n ? n->auxRead() : nullptr;
    const int32_t mode = aux ? aux->blendMode : (n ? 1 : 0);
    if (mode < 1 || mode > 15) return nullptr;
    return core()->internStaticLatin1(kBlendModeNames[mode]);
}

void DisplayObject::set_blendMode(String* value) {
    player::checkNullArgumentForObject(this, value, "blendMode");
    player::SObject* n = node();
    if (!n) return;
    const int32_t mode = player::blendModeFromName(toplevel(), value);
    const player::SObjectAuxiliaryData* aux = n->auxRead();
    if (!aux || aux->blendMode != mode) {
        n->setBlendMode(uint8_t(mode));
        n->invalidate(player::kNodeChanged);
    }
    n->flags |= player::kScriptTouched;
}

// ---- Surface features

player::RenderStateRecord* DisplayObject::surfaceRecord(bool make) {
    player::SObject* n = node();
    if (!n) return nullptr;
    if (make) {
        player::RenderStateRecord* state = player::DisplayList::ensureSurfaceRecord(n);
        if (state && player_) player_->displayHost().setSurfacesPresent();
        return state;
    }
    const player::SObjectAuxiliaryData* aux = n->auxRead();
    return aux ? aux->surfaceState : nullptr;
}

bool DisplayObject::get_cacheAsBitmap() {
    const player::RenderStateRecord* state = surfaceRecord(false);
    return state && (state->features &
                     (player::RenderStateRecord::kCacheAsBitmap | player::RenderStateRecord::kFilters));
}

void DisplayObject::set_cacheAsBitmap(bool value) {
    player::RenderStateRecord* state = surfaceRecord(value);
    if (!state) return;
    const bool was = (state->features & player::RenderStateRecord::kCacheAsBitmap) != 0;
    if (value)
        state->features |= player::RenderStateRecord::kCacheAsBitmap;
    else
        state->features &= ~player::RenderStateRecord::kCacheAsBitmap;
    if (was != value) node()->invalidate(player::kNodeChanged);
}

Atom DisplayObject::get_opaqueBackground() {
    const player::RenderStateRecord* state = surfaceRecord(false);
    if (!state || !(state->features & player::RenderStateRecord::kOpaqueBackground)) return nullObjectAtom;
    return core()->intToAtom(int32_t(state->backgroundColor & 0xFFFFFF));
}

void DisplayObject::set_opaqueBackground(Atom value) {
    player::SObject* n = node();
    if (!n) return;
    if (atomIsNull(value) || value == undefinedAtom) {
        if (player::RenderStateRecord* state = surfaceRecord(false))
            state->features &= ~player::RenderStateRecord::kOpaqueBackground;
    } else if (player::RenderStateRecord* state = surfaceRecord(true)) {
        state->features |= player::RenderStateRecord::kOpaqueBackground;
        state->backgroundColor = (uint32_t(core()->atomToInt32(value)) & 0xFFFFFF) | 0xFF000000u;
    }
    n->invalidate(player::kNodeChanged);
    n->flags |= player::kScriptTouched;
}

Atom DisplayObject::get_metaData() {
    player::SObject* n = node();
    const player::SObjectAuxiliaryData* aux = n ? n->auxRead() : nullptr;
    auto* object = aux ? static_cast<ScriptObject*>(aux->metadata) : nullptr;
    return object ? object->atom() : nullObjectAtom;
}

void DisplayObject::set_metaData(Atom value) {
    // The node keeps an object; a value of another kind is refused rather
    // than dropped.
    const bool none = atomIsNull(value) || value == undefinedAtom;
    if (!none && !atomIsObject(value))
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, errorids::kInvalidParameterError);
    if (player::SObject* n = node()) n->setMetadata(none ? nullptr : core()->atomToScriptObject(value));
}

double DisplayObject::mouseCoordinate(bool x) {
    player::SObject* n = node();
    if (!n || !player_) return 0;
    player_->mouseInput().state().positionRead = 1;
    return player_->legacy().displayProperty(n, x ? kPropXMouse : kPropYMouse);
}

ScriptObject* DisplayObject::get_cacheAsBitmapMatrix() {
    player::SObject* n = node();
    const player::MATRIX* m = n ? n->storedCacheAsBitmapMatrix() : nullptr;
    return m ? player::newMatrix(toplevel(), *m) : nullptr;
}

void DisplayObject::set_cacheAsBitmapMatrix(ScriptObject* value) {
    player::SObject* n = node();
    if (!n) return;
    if (!value) {
        n->setCacheAsBitmapMatrix(nullptr);
        return;
    }
    const bool floats = n->host() && n->host()->usesFloatMatrices();
    const player::MATRIX m = TransformConversions::matrixFromScript(toplevel(), value, floats);
    player::MATRIX inverse;
    if (!m.invert(inverse, floats)) {
        n->setCacheAsBitmapMatrix(nullptr);
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, errorids::kInvalidParameterError);
    }
    n->setCacheAsBitmapMatrix(&m);
}

void DisplayObject::set_blendShader(ShaderObject* value) {
    player::checkNullArgumentForObject(this, value, "blendShader");
    player::checkNullArgumentForObject(this, value->dataObject(), "data");
    player::SObject* n = node();
    if (!n) return;
    blendShader_ = value;
    // The node's blend-shader record would run the shader's program; the
    // player's runtime makes none, so the node keeps no record and its
    // blend kind draws as normal in both renderers.
    n->setBlendShader(nullptr);
    set_blendMode(core()->internStaticLatin1("shader"));
}

ScriptObject* DisplayObject::get_scrollRect() {
    const player::RenderStateRecord* state = surfaceRecord(false);
    if (!state || !(state->features & player::RenderStateRecord::kScrollRect)) return nullptr;
    const player::SRECT& r = state->scrollRect;
    return player::newRectangle(toplevel(), r.xmin / 20, r.ymin / 20, (r.xmax - r.xmin) / 20,
                                (r.ymax - r.ymin) / 20);
}

void DisplayObject::set_scrollRect(RectangleObject* value) {
    player::SObject* n = node();
    if (!n) return;
    if (!value) {
        if (player::RenderStateRecord* state = surfaceRecord(false))
            state->features &= ~player::RenderStateRecord::kScrollRect;
    } else if (player::RenderStateRecord* state = surfaceRecord(true)) {
        // Whole pixels; an edge below its opposite is raised to it.
        player::SRECT pixels;
        value->toSRECT(pixels);
        if (pixels.xmax < pixels.xmin) pixels.xmax = pixels.xmin;
        if (pixels.ymax < pixels.ymin) pixels.ymax = pixels.ymin;
        state->features |= player::RenderStateRecord::kScrollRect;
        state->scrollRect = player::SRECT{pixelsToTwips(pixels.xmin), pixelsToTwips(pixels.xmax),
                                          pixelsToTwips(pixels.ymin), pixelsToTwips(pixels.ymax)};
    }
    n->invalidate(player::kNodeChanged);
    n->flags |= player::kScriptTouched;
}

ScriptObject* DisplayObject::get_scale9Grid() {
    player::SObject* n = node();
    const player::SObjectAuxiliaryData* aux = n ? n->auxRead() : nullptr;
    if (!aux || aux->scale9Grid.xmin == player::kRectEmpty) return nullptr;
    const player::SRECT& g = aux->scale9Grid;
    return player::newRectangle(toplevel(), g.xmin / 20, g.ymin / 20, (g.xmax - g.xmin) / 20,
                                (g.ymax - g.ymin) / 20);
}

void DisplayObject::set_scale9Grid(RectangleObject* value) {
    player::SObject* n = node();
    if (!n) return;
    player::SRECT grid;
    if (value) {
        auto twips = [](double pixels) {
            const double t = std::nearbyint(pixels * 20.0);
            if (std::isnan(t)) return 0;
            if (t >= 2147483647.0) return std::numeric_limits<int32_t>::max();
            if (t <= -2147483648.0) return std::numeric_limits<int32_t>::min();
            return int32_t(t);
        };
        grid = player::SRECT{twips(value->x()), twips(value->x() + value->width()), twips(value->y()),
                             twips(value->y() + value->height())};
    }
    n->setScale9Grid(grid);
    n->invalidate(player::kNodeChanged);
    n->flags |= player::kScriptTouched;
}

// ---- Points and bounds

ScriptObject* DisplayObject::mapPoint(ScriptObject* point, bool toGlobal) {
    player::checkNullArgumentForObject(this, point, "point");
    player::SPOINT p{pixelsToTwips(pointField(point, "x")), pixelsToTwips(pointField(point, "y"))};
    if (player::SObject* n = node()) {
        player::CorePlayer* player = corePlayer();
        if (toGlobal)
            player->coordinates().localToGlobalPoint(n, p, 0);
        else
            player->coordinates().globalToLocalPoint(n, p, 0);
    }
    return player::newPoint(toplevel(), player::DoublePoint{p.x / 20.0, p.y / 20.0});
}

ScriptObject* DisplayObject::globalToLocal(ScriptObject* point) {
    return mapPoint(point, false);
}

ScriptObject* DisplayObject::localToGlobal(ScriptObject* point) {
    return mapPoint(point, true);
}

bool DisplayObject::boundsIn(player::SObject* target, bool withoutStrokes, player::SRECT& out) {
    player::SObject* n = node();
    player::CorePlayer* player = corePlayer();
    out.setEmpty();
    if (!n || !player) return false;
    const bool floats = player->displayHost().usesFloatMatrices();
    player::SRECT own =
        n->subtreeBounds(player::MATRIX::identity(floats), true, withoutStrokes, false, false);
    if (own.isEmpty()) return false;
    if (!target || target == n) {
        out = own;
        return true;
    }
    // Local to stage, then stage into the target's space; a 3D node's
    // bounds reach the stage projected.
    player::MATRIX toTarget;
    const player::MATRIX targetToStage = player->coordinates().nodeToStageMatrix(target);
    player::MATRIX stageToTarget;
    if (!targetToStage.invert(stageToTarget, floats)) stageToTarget = player::MATRIX::identity(floats);
    if (n->is3D()) {
        player::SRECT onStage;
        if (!n->projectedStageBounds(withoutStrokes, onStage)) return false;
        stageToTarget.transformRect(onStage, out);
        return !out.isEmpty();
    }
    player::MATRIX nodeToStage = player->coordinates().nodeToStageMatrix(n);
    player::MATRIX::concat(nodeToStage, stageToTarget, toTarget);
    toTarget.transformRect(own, out);
    return !out.isEmpty();
}

ScriptObject* DisplayObject::boundsRectangle(DisplayObject* target, bool withoutStrokes) {
    if (!node()) return nullptr;
    player::SRECT b;
    if (!boundsIn(target ? target->node() : node(), withoutStrokes, b))
        return player::newRectangleFromBounds(toplevel(), player::DoubleBounds{0, 0, 0, 0});
    return player::newRectangleFromBounds(
        toplevel(), player::DoubleBounds{b.xmin / 20.0, b.ymin / 20.0, b.xmax / 20.0, b.ymax / 20.0});
}

ScriptObject* DisplayObject::getBounds(DisplayObject* targetCoordinateSpace) {
    return boundsRectangle(targetCoordinateSpace, false);
}

ScriptObject* DisplayObject::getRect(DisplayObject* targetCoordinateSpace) {
    return boundsRectangle(targetCoordinateSpace, true);
}

// ---- Hit tests

bool DisplayObject::stageBounds(player::SRECT& out) {
    player::SObject* n = node();
    player::CorePlayer* player = corePlayer();
    out.setEmpty();
    if (!n || !player) return false;
    out = n->subtreeBounds(player->coordinates().nodeToStageMatrix(n->parent), false, false, false, false);
    return !out.isEmpty();
}

bool DisplayObject::_hitTest(bool usePoint, double x, double y, bool shapeFlag, DisplayObject* other) {
    if (!usePoint) player::checkNullArgumentForObject(this, other, "hitTestObject");
    if (!node()) return false;
    // NaN counts as 0 here as in every other conversion.
    const int32_t px = pixelsToTwips(x), py = pixelsToTwips(y);
    if (usePoint && shapeFlag) {
        // The display list's walk over the shapes of the subtree.
        if (!node()->displayList()) return false;
        return node()->hitTestShapes(player::SPOINT{px, py}, nullptr) != nullptr;
    }
    player::SRECT mine;
    if (!stageBounds(mine)) return false;
    if (!usePoint) {
        player::SRECT theirs;
        if (!other->stageBounds(theirs)) return false;
        return theirs.xmax >= mine.xmin && mine.xmax >= theirs.xmin && theirs.ymax >= mine.ymin &&
               mine.ymax >= theirs.ymin;
    }
    return px >= mine.xmin && px <= mine.xmax && py >= mine.ymin && py <= mine.ymax;
}

} // namespace qvmplus
