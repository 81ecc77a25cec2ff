#include "api/display/StageObject.h"

#include "api/display/DivorEviviObject.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "api/geom/RectangleClass.h"
#include "api/system/ComponentFactory.h"
#include "api/system/shared/ApiRoutines.h"
#include "gc/GC.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "player/core/View.h"
#include "player/core/ViewDisplayContext.h"
#include "player/core/Zeziz3AService.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/ContentVersions.h"
#include "player/security/SecurityContext.h"
#include "player/telemetry/Telemetry.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// The scale-mode names in the order they are looked up.
const player::EnumName kStageScaleModes[] = {
    {"noBorder", player::DisplayList::kNoBorder},
    {"exactFit", player::DisplayList::kExactFit},
    {"noScale", player::DisplayList::kNoScale},
    {"showAll", player::DisplayList::kShowAll},
    {nullptr, 0},
};

const player::EnumName kStageDisplayStates[] = {
    {"fullScreen", 1},
    {"fullScreenInteractive", 2},
    {"normal", 0},
    {nullptr, 0},
};

constexpr uint16_t kStageAlignBits = player::DisplayList::kAlignLeft | player::DisplayList::kAlignRight |
                                     player::DisplayList::kAlignTop | player::DisplayList::kAlignBottom;
constexpr uint16_t kStageScaleModeBits = 0x0F;

// The code units of a text below 0x80; others become '?', which matches no
// name of the stage's tables.
std::string stageAsciiText(String* text) {
    std::string out;
    out.reserve(size_t(text->length()));
    for (int32_t i = 0; i < text->length(); i++) {
        const char16_t u = text->codeUnitAt(i);
        out.push_back(u < 0x80 ? char(u) : '?');
    }
    return out;
}

String* stageUrlText(QvmCore* core, player::SecurityContext* context) {
    return core->internFromUTF8(context ? context->urlText().c_str() : "", -1);
}

} // namespace

ScriptObject* StageObject::createFor(ClassClosure* cls) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(cls->core());
    if (!core || !core->nodeForConstruction()) cls->raiseCannotInstantiate();
    // The player constructs the stage outside any content's code; the stage
    // takes the root content's security context, so that events aimed at the
    // root content's objects reach the stage's listeners on their way up.
    StageObject* stage = makeDisplayObject<StageObject>(cls, true);
    if (!stage->creatorContext() && core->player())
        stage->setCreatorContext(core->player()->rootSecurityContext());
    core->noteStageConstructed(stage);
    if (player::SObject* root = stage->node()) stage->attachDisplayList(root->displayList());
    return stage;
}

StageObject::~StageObject() {
    // The list is not read: it holds its stage (counted and traced) while
    // it lives, so a stage dies before it only in the sweep that takes both,
    // and the player that frees the list makes the stage forget it first.
    stopFrameTicks();
    dropStageService();
    list_ = nullptr;
    softKeyboardRect_.clear();
    divorEvivis_.clear();
}

bool StageObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ContainerObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        list_.trace(gc);
        softKeyboardRect_.trace(gc);
        divorEvivis_.trace(gc);
        zeziz3As_.trace(gc);
        nativeWindow_.trace(gc);
        contextMenuOwner_.trace(gc);
        contextMenuTarget_.trace(gc);
    }
    return more;
}

void StageObject::forgetDisplayNode() {
    // The player is tearing the list down and is still there.
    stopFrameTicks();
    dropStageService();
    list_ = nullptr;
    ContainerObject::forgetDisplayNode();
}

void StageObject::attachDisplayList(player::DisplayList* list) {
    if (list != list_.get()) dropStageService();
    list_ = list;
    if (list) list->setStageObject(this);
}

void StageObject::set_focus(InteractiveObject* value) {
    // Script moves the focus for this reason.
    constexpr int32_t kScriptFocusReason = 3;
    if (player::DisplayList* list = list_.get())
        list->setTabFocus(value ? value->node() : nullptr, kScriptFocusReason);
}

StageObject* StageObject::ofPlayerOf(ScriptObject* object) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(object->core());
    player::CorePlayer* player = core ? core->player() : nullptr;
    player::DisplayList* list = player ? player->stageDisplayList() : nullptr;
    return list && list->stageObject
               ? dynamic_cast<StageObject*>(static_cast<ScriptObject*>(list->stageObject))
               : nullptr;
}

} // namespace qvmplus

namespace qvmplus {

// ---- Owner check

player::View* StageObject::view() const {
    return player::PlayerViews::viewOf(list_.get());
}

void StageObject::checkOwnerPermissions() {
    player::SecurityContext* caller = player::currentSecurityContext(toplevel());
    player::CorePlayer* player = corePlayer();
    player::SecurityContext* owner = player ? player->rootSecurityContext() : nullptr;
    // Before the root content is there the stage has no owner to guard.
    if (!owner || caller == owner || player::SecurityContext::canAccess(caller, owner, 1)) return;
    toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, kStageOwnerError,
                                  stageUrlText(core(), caller), stageUrlText(core(), owner));
}

void StageObject::checkChildAccess(DisplayObject* child, const char* operation) {
    player::SecurityContext* caller = player::currentSecurityContext(toplevel());
    player::SecurityContext* owner = child->creatorContext();
    if (caller == owner || player::SecurityContext::canAccess(caller, owner, 1)) return;
    toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, kStageChildAccessError,
                                  core()->internStaticLatin1(operation), stageUrlText(core(), caller),
                                  stageUrlText(core(), owner));
}

// ---- Frame rate

double StageObject::get_frameRate() {
    player::CorePlayer* player = corePlayer();
    player::ScriptPlayer* root = player ? player->rootPlayer() : nullptr;
    return root ? root->frameRate() : 0.0;
}

void StageObject::set_frameRate(double value) {
    checkOwnerPermissions();
    // NaN would pass both bounds and stop the frame clock: the rate stays.
    if (std::isnan(value)) return;
    if (value <= 0) value = kMinFrameRate;
    if (value >= kMaxFrameRate) value = kMaxFrameRate;
    player::CorePlayer* player = corePlayer();
    player::ScriptPlayer* root = player ? player->rootPlayer() : nullptr;
    if (!root) return;
    const bool running = player->scriptClock().frameTimersRunning() > 0;
    if (running) player->stopFrameTimer();
    root->setFrameRate(value);
    root->setFrameDuration(1000.0 / value);
    if (player::Telemetry* sink = player->tracing().telemetry(); sink && sink->isActive())
        sink->writeDouble(".ql.framerate", value);
    if (running) player->startFrameTimer();
}

void StageObject::invalidate() {
    player::SecurityContext* caller = player::currentSecurityContext(toplevel());
    if (list_) list_->renderRequests.push_back(caller);
}

// ---- Scale mode and alignment

String* StageObject::get_scaleMode() {
    checkOwnerPermissions();
    const player::DisplayList* list = list_.get();
    const int32_t code = list ? int32_t(list->stageFlags & kStageScaleModeBits) : 0;
    return player::enumValueToString(toplevel(), kStageScaleModes, "scaleMode", code);
}

void StageObject::set_scaleMode(String* value) {
    checkOwnerPermissions();
    const int32_t code = player::lookupEnumValue(toplevel(), kStageScaleModes, "scaleMode", value);
    player::DisplayList* list = list_.get();
    if (!list || (list->stageFlags & kStageScaleModeBits) == code) return;
    list->stageFlags = uint16_t((list->stageFlags & ~kStageScaleModeBits) | uint16_t(code));
    if (player::CorePlayer* player = corePlayer()) player->updateViewSize(list, 2);
}

String* StageObject::get_align() {
    checkOwnerPermissions();
    const uint16_t bits = list_ ? list_->stageFlags : 0;
    std::string text;
    if (bits & player::DisplayList::kAlignTop) text += 'T';
    if (bits & player::DisplayList::kAlignBottom) text += 'B';
    if (bits & player::DisplayList::kAlignLeft) text += 'L';
    if (bits & player::DisplayList::kAlignRight) text += 'R';
    return core()->internFromUTF8(text.c_str(), -1);
}

void StageObject::set_align(String* value) {
    checkOwnerPermissions();
    player::checkNullArgumentForObject(this, value, "align");
    uint16_t bits = 0;
    for (int32_t i = 0; i < value->length(); i++) {
        char16_t u = value->codeUnitAt(i);
        if (u >= u'a') u = char16_t(u - 0x20);
        if (u == u'L')
            bits |= player::DisplayList::kAlignLeft;
        else if (u == u'T')
            bits |= player::DisplayList::kAlignTop;
        else if (u == u'R')
            bits |= player::DisplayList::kAlignRight;
        else if (u == u'B')
            bits |= player::DisplayList::kAlignBottom;
    }
    player::DisplayList* list = list_.get();
    if (!list || (list->stageFlags & kStageAlignBits) == bits) return;
    list->stageFlags = uint16_t((list->stageFlags & ~kStageAlignBits) | bits);
    if (player::CorePlayer* player = corePlayer()) player->updateViewSize(list, 2);
}

// ---- Stage size

int32_t StageObject::stageSize(int selector) {
    checkOwnerPermissions();
    player::DisplayList* list = list_.get();
    player::CorePlayer* player = corePlayer();
    if (!list || !player) return 0;
    const int32_t stored = selector == 0 ? list->stageWidth : list->stageHeight;
    if (player->rootContentVersion() >= player::contentversion::kKeptStageSize && stored != 0) return stored;
    player::View* v = view();
    if (!v) return 0;
    player::SRECT bounds;
    v->getViewBounds(bounds);
    if (bounds.xmin == player::kRectEmpty) return 0;
    const float scale = list->pixelScale > 0 ? list->pixelScale : 1.0f;
    auto pixels = [scale](int32_t c) { return int32_t(std::nearbyint(float(c) / scale)); };
    return selector == 0 ? pixels(bounds.xmax) - pixels(bounds.xmin)
                         : pixels(bounds.ymax) - pixels(bounds.ymin);
}

void StageObject::setStageSize(int selector, int32_t value) {
    player::View* v = view();
    if (!v || value < 1 || v->isFullScreen()) return;
    stageSize(selector == 0 ? 1 : 0);
    // The window keeps its size here: the stage is fitted to it again.
    checkOwnerPermissions();
    if (player::CorePlayer* player = corePlayer()) player->updateViewSize(list_.get(), 0);
}

// ---- Context menu, focus

bool StageObject::get_showDefaultContextMenu() {
    checkOwnerPermissions();
    return showDefaultContextMenu_;
}

void StageObject::set_showDefaultContextMenu(bool value) {
    checkOwnerPermissions();
    showDefaultContextMenu_ = value;
}

ScriptObject* StageObject::get_focus() {
    player::DisplayList* list = list_.get();
    DisplayObject* object = list ? displayObjectOfNode(list->keyFocus) : nullptr;
    if (!object || (object->flags() & kInternalOverlay)) return nullptr;
    player::SecurityContext* caller = player::currentSecurityContext(toplevel());
    player::SecurityContext* owner = object->creatorContext();
    if (caller != owner && !player::SecurityContext::canAccess(caller, owner, 1)) return nullptr;
    return object;
}

void StageObject::_assignFocus(ScriptObject* object, String* direction) {
    (void)direction;
    player::DisplayList* list = list_.get();
    if (!list) return;
    auto* display = dynamic_cast<DisplayObject*>(object);
    player::SObject* target = display ? display->node() : nullptr;
    player::CorePlayer* player = corePlayer();
    if (player && player->legacy().displayView() && player->legacy().setFocus(list, target, false)) return;
    HXgc::GC::collectorOf(list)->barrierStore(list, &list->keyFocus, target);
}

bool StageObject::isFocusInaccessible() {
    player::DisplayList* list = list_.get();
    DisplayObject* object = list ? displayObjectOfNode(list->keyFocus) : nullptr;
    if (!object) return false;
    player::SecurityContext* caller = player::currentSecurityContext(toplevel());
    player::SecurityContext* owner = object->creatorContext();
    return caller != owner && !player::SecurityContext::canAccess(caller, owner, 1);
}

String* StageObject::get_colorCorrectionSupport() {
    return core()->internStaticLatin1("notSupported");
}

bool StageObject::get_stageFocusRect() {
    checkOwnerPermissions();
    return list_ && list_->showFocusRect != 0;
}

void StageObject::set_stageFocusRect(bool on) {
    checkOwnerPermissions();
    if (list_) list_->showFocusRect = on ? 1 : 0;
}

// ---- Quality, colour, mouse lock

String* StageObject::get_quality() {
    checkOwnerPermissions();
    player::CorePlayer* player = corePlayer();
    const char* name = player ? player->quality().currentQualityName() : nullptr;
    return name ? core()->internStaticLatin1(name) : nullptr;
}

void StageObject::set_quality(String* value) {
    checkOwnerPermissions();
    player::checkNullArgumentForObject(this, value, "quality");
    player::CorePlayer* player = corePlayer();
    if (!player) return;
    const int32_t before = player->legacy().qualityLevel();
    const bool beforeBest = player->legacy().qualityBest();
    player->legacy().setQualityByName(stageAsciiText(value).c_str());
    if (player->legacy().qualityLevel() != before || player->legacy().qualityBest() != beforeBest)
        player->updateViewSize(list_.get(), 2);
}

player::StageService* StageObject::stageService() {
    if (!service_ && list_) {
        player::CorePlayer* player = corePlayer();
        service_ = player::ComponentFactory::of(player).createDisplayState(list_.get(), player);
    }
    return service_.get();
}

String* StageObject::get_displayState() {
    checkOwnerPermissions();
    player::StageService* service = stageService();
    const int32_t code = service ? service->displayState() : player::StageService::kNormal;
    return player::enumValueToString(toplevel(), kStageDisplayStates, "displayState", code);
}

void StageObject::set_displayState(String* value) {
    checkOwnerPermissions();
    player::checkNullArgumentForObject(this, value, "displayState");
    const int32_t code = player::lookupEnumValue(toplevel(), kStageDisplayStates, "displayState", value);
    player::StageService* service = stageService();
    if (!service) return;
    // Leaving full screen needs no caller's context.
    player::SecurityContext* caller =
        code == player::StageService::kNormal ? nullptr : player::currentSecurityContext(toplevel());
    if (const int32_t error = service->setDisplayState(code, caller))
        toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, error);
}

uint32_t StageObject::fullScreenSize(int selector) {
    checkOwnerPermissions();
    player::StageService* service = stageService();
    if (!service) return 0;
    return selector == 0 ? service->fullScreenWidth() : service->fullScreenHeight();
}

bool StageObject::get_allowsFullScreen() {
    player::StageService* service = stageService();
    return service && service->allowsFullScreen(player::currentSecurityContext(toplevel()));
}

bool StageObject::get_allowsFullScreenInteractive() {
    player::StageService* service = stageService();
    return service && service->allowsFullScreenInteractive(player::currentSecurityContext(toplevel()));
}

String* StageObject::get_displayContextInfo() {
    player::CorePlayer* player = corePlayer();
    if (!player || !player->urlChecks().isTrustedDomainContent()) return nullptr;
    player::View* v = view();
    player::ViewDisplayContext* context = v ? v->displayContext() : nullptr;
    if (!context) toplevel()->raiseOfClassIndex(Toplevel::kClassError, kNotLoadedError);
    std::string text;
    if (!context->describe(text)) toplevel()->raiseOfClassIndex(Toplevel::kClassError, kOperationFailedError);
    return core()->internFromUTF8(text.c_str(), int32_t(text.size()));
}

bool StageObject::get_wmodeGPU() {
    player::StageService* service = stageService();
    return service && service->wmodeGPU();
}

bool StageClass::get_supportsOrientationChange() {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    if (!service_) {
        player::CorePlayer* player = core ? core->player() : nullptr;
        service_ = player::ComponentFactory::of(player).createDisplayState(player);
    }
    return service_ && service_->supportsOrientationChange();
}

bool StageObject::get_mouseLock() {
    checkOwnerPermissions();
    // No platform here locks the mouse.
    return false;
}

void StageObject::set_mouseLock(bool value) {
    (void)value;
    checkOwnerPermissions();
    toplevel()->raiseOfClassIndex(Toplevel::kClassError, kNotAvailableError);
}

uint32_t StageObject::get_color() {
    return list_ ? uint32_t(list_->backgroundColor) : 0xFFFFFFFFu;
}

void StageObject::set_color(uint32_t color) {
    checkOwnerPermissions();
    if (list_) list_->setBackgroundColor(int32_t(color | 0xFF000000u), -1);
}

ScriptObject* StageObject::get_fullScreenSourceRect() {
    checkOwnerPermissions();
    if (!hasFullScreenSourceRect_) return nullptr;
    return player::newRectangleOf(toplevel(), fullScreenSourceRect_);
}

void StageObject::set_fullScreenSourceRect(ScriptObject* value) {
    checkOwnerPermissions();
    // This device takes a source rectangle only from content of version 16
    // or lower; for later versions the setter does nothing.
    constexpr int32_t kLastSourceRectVersion = 16;
    player::ScriptPlayer* caller = player::currentScriptPlayer(toplevel());
    if (caller && caller->contentVersion() > kLastSourceRectVersion) return;
    // Null or an inverted rectangle clears it.
    auto* rect = dynamic_cast<RectangleObject*>(value);
    hasFullScreenSourceRect_ = rect && !(rect->width() < 0) && !(rect->height() < 0);
    player::CorePlayer* player = corePlayer();
    if (!hasFullScreenSourceRect_) {
        if (player)
            player->stageInterface().setFullScreenSourceRect(player::kRectEmpty, player::kRectEmpty,
                                                             player::kRectEmpty, player::kRectEmpty);
        return;
    }
    fullScreenSourceRect_[0] = rect->x();
    fullScreenSourceRect_[1] = rect->y();
    fullScreenSourceRect_[2] = rect->width();
    fullScreenSourceRect_[3] = rect->height();
    // The player keeps the area in whole pixels, for what full screen
    // shows (the native views over the stage are placed by it).
    if (player) {
        auto whole = [](double v) {
            return std::isfinite(v) ? int32_t(std::clamp(v, -134217727.0, 134217726.0)) : 0;
        };
        player->stageInterface().setFullScreenSourceRect(whole(rect->x()), whole(rect->x() + rect->width()),
                                                         whole(rect->y()), whole(rect->y() + rect->height()));
    }
}

ScriptObject* StageObject::get_softKeyboardRect() {
    // The same rectangle while the area the view reported stays the same.
    static constexpr int32_t kNone[4] = {0, 0, 0, 0};
    const int32_t* r = list_ ? list_->softKeyboardRect : kNone;
    if (!softKeyboardRect_ || !std::equal(r, r + 4, softKeyboardArea_)) {
        std::copy(r, r + 4, softKeyboardArea_);
        softKeyboardRect_ = player::newRectangle(toplevel(), r[0], r[1], r[2], r[3]);
    }
    return softKeyboardRect_.get();
}

void StageObject::setSoftKeyboardRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    player::DisplayList* list = list_.get();
    if (!list) return;
    list->softKeyboardRect[0] = x;
    list->softKeyboardRect[1] = y;
    list->softKeyboardRect[2] = width;
    list->softKeyboardRect[3] = height;
}

// ---- Children

DisplayObject* StageObject::removeChildAt(int32_t index) {
    DisplayObject* child = childAt(index);
    if (!child) return nullptr;
    checkChildAccess(child, "Stage.removeChildAt");
    return ContainerObject::removeChildAt(index);
}

void StageObject::swapChildrenAt(int32_t index1, int32_t index2) {
    DisplayObject* first = childAt(index1);
    if (!first) return;
    checkChildAccess(first, "Stage.swapChildrenAt");
    DisplayObject* second = childAt(index2);
    if (!second) return;
    checkChildAccess(second, "Stage.swapChildrenAt");
    ContainerObject::swapChildrenAt(index1, index2);
}

// ---- Scale factor and orientation

double StageObject::get_contentsScaleFactor() {
    return list_ ? double(list_->pixelScale) : 1.0;
}

String* StageObject::get_orientation() {
    player::View* v = view();
    const char* name = v ? v->orientation() : nullptr;
    return core()->internStaticLatin1(name ? name : "default");
}

String* StageObject::get_deviceOrientation() {
    player::View* v = view();
    const char* name = v ? v->deviceOrientation() : nullptr;
    return core()->internStaticLatin1(name ? name : "unknown");
}

void StageObject::set__orientation(String* value) {
    player::View* v = view();
    if (v && value) v->setOrientation(stageAsciiText(value).c_str());
}

void StageObject::set__aspectRatio(String* value) {
    player::View* v = view();
    if (v && value) v->setAspectRatio(stageAsciiText(value).c_str());
}

bool StageObject::get_autoOrients() {
    player::View* v = view();
    return v && v->autoOrients();
}

ScriptObject* StageObject::get_supportedOrientations() {
    Toplevel* t = toplevel();
    auto* vectors = static_cast<VectorClass*>(t->builtinClasses()->classAt(Toplevel::kClassVector));
    VectorBaseObject* names = vectors->newVector(t->builtinClasses()->classAt(Toplevel::kClassString), 0);
    player::View* v = view();
    const player::OrientationList list = v ? v->supportedOrientations() : nullptr;
    if (!list) return names;
    uint32_t index = 0;
    for (const std::string& name : *list) {
        names->set_length(index + 1);
        names->setPropertyByIndex(index++,
                                  core()->internFromUTF8(name.c_str(), int32_t(name.size()))->atom());
    }
    return names;
}

ScriptObject* StageObject::get__nativeWindow() {
    if (!nativeWindow_.get()) return nullptr;
    checkOwnerPermissions();
    return nativeWindow_.get();
}

void StageObject::setAutoOrients(bool value) {
    if (player::View* v = view()) v->client()->setAutoOrients(value);
}

} // namespace qvmplus

namespace qvmplus {

// ---- Stage-video availability

void StageObject::listenerAdded(String* type) {
    ContainerObject::listenerAdded(type);
    if (!type || core()->internStringObject(type) != core()->internStaticLatin1("divorEviviAvailability"))
        return;
    availabilityPending_ = true;
    if (!tickingPlayer_ && list_ && corePlayer()) {
        tickingPlayer_ = corePlayer();
        tickingPlayer_->frameTick().addFrameListener(this);
    }
}

void StageObject::stopFrameTicks() {
    if (tickingPlayer_) tickingPlayer_->frameTick().removeFrameListener(this);
    tickingPlayer_ = nullptr;
}

void StageObject::frameTick(player::CorePlayer& player) {
    (void)player;
    flushDivorEviviAvailability();
}

void StageObject::flushDivorEviviAvailability() {
    if (!availabilityPending_) return;
    player::View* v = view();
    player::ViewDisplayContext* context = v ? v->displayContext() : nullptr;
    if (!context) return;
    availabilityPending_ = false;
    // Available when the display context offers a stage-video plane; no
    // context of this player does, and the view's stage video is enabled,
    // so the reason of an unavailable one is "wModeIncompatible".
    const bool available = context->planeCount() > 0;
    player::CorePlayer* player = corePlayer();
    dispatchDivorEviviAvailabilityEvent(
        this, core()->internStaticLatin1("divorEviviAvailability"), false, false,
        core()->internStaticLatin1(available ? "available" : "unavailable"),
        available ? "noError" : "wModeIncompatible", player ? player->rootContentVersion() : 0);
}

} // namespace qvmplus

namespace qvmplus {

ScriptObject* StageObject::get_zeziz3As() {
    if (zeziz3As_.get()) return zeziz3As_.get();
    Toplevel* t = toplevel();
    auto* c = dynamic_cast<player::PlayerQvmCore*>(core());
    ClassClosure* cls = c ? c->playerClass(t, "vantel.display:Zeziz3A") : nullptr;
    auto* vectors = static_cast<VectorClass*>(t->builtinClasses()->classAt(Toplevel::kClassVector));
    VectorBaseObject* list =
        vectors->newVector(cls ? cls : t->builtinClasses()->classAt(Toplevel::kClassObject), 0);
    if (cls) {
        Atom argv[1] = {cls->atom()};
        ScriptObject* object = QvmCore::atomToScriptObject(cls->construct(0, argv));
        if (auto* service = dynamic_cast<player::Zeziz3AService*>(object))
            service->attachToStage(this, view(), 0);
        list->set_length(1);
        list->setPropertyByIndex(0, object->atom());
    }
    zeziz3As_ = list;
    return list;
}

ScriptObject* StageObject::get_divorEvivis() {
    Toplevel* t = toplevel();
    player::View* v = view();
    const int32_t count = v && v->ensureStagePlanes() ? v->stagePlaneCount() : 0;
    // The vector made last still stands while every plane keeps the object
    // made for it.
    bool same = divorEvivis_.get() &&
                static_cast<VectorBaseObject*>(divorEvivis_.get())->get_length() == uint32_t(count);
    for (int32_t i = 0; same && i < count; ++i) {
        player::StageVideoPlane* plane = v->stagePlaneAt(i);
        auto* object = plane ? dynamic_cast<DivorEviviObject*>(plane->client()) : nullptr;
        same = object && object->plane() == plane;
    }
    if (same) return divorEvivis_.get();
    auto* c = dynamic_cast<player::PlayerQvmCore*>(core());
    ClassClosure* cls = c ? c->playerClass(t, "vantel.media:DivorEvivi") : nullptr;
    auto* vectors = static_cast<VectorClass*>(t->builtinClasses()->classAt(Toplevel::kClassVector));
    VectorBaseObject* list =
        vectors->newVector(cls ? cls : t->builtinClasses()->classAt(Toplevel::kClassObject), 0);
    for (int32_t i = 0; cls && i < count; ++i) {
        player::StageVideoPlane* plane = v->stagePlaneAt(i);
        auto* object = dynamic_cast<DivorEviviObject*>(plane->client());
        if (!object || object->plane() != plane) object = DivorEviviObject::createForPlane(cls, v, plane);
        list->set_length(uint32_t(i + 1));
        list->setPropertyByIndex(uint32_t(i), object->atom());
    }
    divorEvivis_ = list;
    return list;
}

} // namespace qvmplus
