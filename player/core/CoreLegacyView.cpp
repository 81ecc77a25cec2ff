#include "player/core/CoreLegacyView.h"

#include <cstring>

#include "gc/GC.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/InputPaths.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "player/core/View.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"

#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/text/richedit/RichEdit.h"

namespace player {

CoreLegacyView::CoreLegacyView(CorePlayer* player)
    : TimelineLegacyView(&player->legacy(), nullptr), core_(player) {}

CoreLegacyView::~CoreLegacyView() {
    for (auto& entry : fieldObjects_) {
        // The player is going: its nodes go without being told.
        if (entry->video) {
            entry->video->forgetNode();
            entry->video.reset();
        }
        // A field that outlives the view keeps no sheet of it.
        if (SObject* node = entry->sheet ? entry->node->get<SObject>() : nullptr)
            if (auto* field = dynamic_cast<richtext::RichEdit*>(node->richEdit()))
                field->attachStyleSheet(nullptr);
        if (entry->object) ScriptAtom::release(ScriptAtom::fromObjectPointer(entry->object));
    }
}

CoreLegacyView::FieldObject* CoreLegacyView::entryOf(SObject* node) const {
    for (const auto& entry : fieldObjects_)
        if (node && entry->node->get<SObject>() == node) return entry.get();
    return nullptr;
}

richtext::StyleSheetImpl* CoreLegacyView::holdStyleSheet(SObject* node,
                                                         std::unique_ptr<richtext::StyleSheetImpl> sheet) {
    if (!nodeObject(node)) return nullptr;
    FieldObject* entry = entryOf(node);
    if (!entry) return nullptr;
    entry->sheet = std::move(sheet);
    return entry->sheet.get();
}

richtext::StyleSheetImpl* CoreLegacyView::heldStyleSheet(SObject* node) const {
    FieldObject* entry = entryOf(node);
    return entry ? entry->sheet.get() : nullptr;
}

void CoreLegacyView::setDisplayProperty(ScriptThread* timeline, int32_t index, ScriptAtom value) {
    if (SObject* node = nodeOf(timeline))
        core_->legacy().setDisplayProperty(node, index, value.unboxed().toNumberFast());
}

ScriptObject* CoreLegacyView::nodeObject(SObject* node) {
    if (ScriptObject* object = TimelineLegacyView::nodeObject(node)) return object;
    const int32_t kind = node && node->character ? node->character->kind : -1;
    if ((kind != kEditTextChar && kind != kButtonChar && kind != kVideoChar) ||
        !isLegacyContent(node->parent))
        return nullptr;
    // The objects of nodes that went go with them.
    for (size_t i = 0; i < fieldObjects_.size();) {
        FieldObject& entry = *fieldObjects_[i];
        SObject* held = entry.node->get<SObject>();
        if (held == node) return entry.object;
        if (!held) {
            if (entry.video) entry.video->forgetNode();
            entry.video.reset();
            ScriptAtom::release(ScriptAtom::fromObjectPointer(entry.object));
            fieldObjects_.erase(fieldObjects_.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
    }
    ScriptObject* object = core_->legacy().createScriptObject(ScriptObject::kMinimumCapacity);
    if (!object) return nullptr;
    ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
    object->setSecurityContext(core_->legacy().currentSecurityContext());
    if (kind == kEditTextChar) {
        core_->legacy().setClassPrototype(object, "TextField", false);
        makeLegacyTextFieldObject(object, node, core_->legacy());
    } else {
        // As the placement of a named button or video gives it: the global
        // class's prototype, the kind and the native properties its
        // constructor would install.
        core_->legacy().setClassPrototype(object, kind == kButtonChar ? "Button" : "Video", false);
        makeLegacyDisplayNodeObject(object, node, core_->legacy());
    }
    auto entry = std::make_unique<FieldObject>();
    entry->node = HXgc::GC::weakRefFor(node);
    entry->object = object;
    entry->root =
        std::make_unique<HXgc::GCRoot>(core_->legacy().collector(), &entry->node, 2 * sizeof(void*));
    fieldObjects_.push_back(std::move(entry));
    return object;
}

LegacyVideoSource* CoreLegacyView::videoSource(SObject* node) const {
    FieldObject* entry = entryOf(node);
    return entry ? entry->video.get() : nullptr;
}

bool CoreLegacyView::setVideoSource(SObject* node, std::unique_ptr<LegacyVideoSource> source) {
    FieldObject* entry = entryOf(node);
    if (!entry) return false;
    // The old one leaves the node before the new one takes it.
    entry->video.reset();
    entry->video = std::move(source);
    return true;
}

void CoreLegacyView::videoNodeGoing(SObject* node) {
    if (FieldObject* entry = entryOf(node)) entry->video.reset();
}

ScriptThread* CoreLegacyView::rootTimeline() {
    ScriptPlayer* root = core_->rootPlayer();
    return root ? root->rootTimeline() : nullptr;
}

int32_t CoreLegacyView::levelOf(ScriptThread* timeline) {
    return core_->legacy().isGlobalTimeline(timeline) ? LegacyPlayer::kGlobalLevel
                                                      : TimelineLegacyView::levelOf(timeline);
}

DisplayList* CoreLegacyView::displayListOf(SObject* node) {
    return node ? node->displayList() : nullptr;
}

SObject* CoreLegacyView::focusedNode(DisplayList* list) {
    return list ? list->keyFocus : nullptr;
}

void CoreLegacyView::setFocusedNode(DisplayList* list, SObject* node) {
    if (list) HXgc::GC::collectorOf(list)->barrierStore(list, &list->keyFocus, node);
}

bool CoreLegacyView::isLegacyContent(SObject* node) {
    ScriptThread* timeline = timelineOf(node);
    return timeline && !timeline->runsQvmScripts();
}

void CoreLegacyView::dispatchFocusEvent(SObject* node, const char* type, SObject* related,
                                        int32_t direction) {
    (void)direction; // the direction names come with keyboard focus moves
    auto* object = node ? static_cast<qvmplus::ScriptObject*>(node->getScriptObject()) : nullptr;
    auto* target = object ? dynamic_cast<qvmplus::EventDispatcherObject*>(object) : nullptr;
    PlayerQvmCore* core = target ? qvmplus::playerCoreOf(target) : nullptr;
    if (!core) return;
    qvmplus::FocusEventArgs args;
    args.type = core->internStaticLatin1(type);
    args.bubbles = true;
    args.cancelable = false;
    args.relatedObject = related ? static_cast<qvmplus::ScriptObject*>(related->getScriptObject()) : nullptr;
    qvmplus::dispatchTypedEvent(target, args);
}

} // namespace player

namespace player {

LegacyDisplayView* PlayerLegacy::displayView() {
    // None once the player has shut down: its timelines are gone.
    if (!player_.legacyView_ && player_.shutDown_ != 2)
        player_.legacyView_ = std::make_unique<CoreLegacyView>(&player_);
    return player_.legacyView_.get();
}

void PlayerDisplayHost::videoNodeGoing(SObject* node) {
    if (player_.legacyView_) player_.legacyView_->videoNodeGoing(node);
}

void PlayerDisplayHost::setLegacyFocus(DisplayList* list, SObject* node) {
    const uint32_t change = list ? list->focusChanges : 0;
    player_.legacy().notifyFocusChange(list, node, 0);
    // A listener moved the focus elsewhere meanwhile.
    if (list && list->focusChanges != change) return;
    // An object that asks for the soft keyboard is remembered by the view
    // as the one it came for, until the keyboard goes.
    qvmplus::EventDispatcherObject* object = inputDispatcherOf(node);
    if (auto* view = list ? dynamic_cast<View*>(list->view) : nullptr;
        view && object && (object->interactionFlags() & DisplayHost::kNeedsSoftKeyboard))
        view->setSoftKeyboardObject(static_cast<qvmplus::ScriptObject*>(object));
}

ScriptAtom PlayerDisplayHost::legacyVariable(SObject* node, const char* name) const {
    auto* line = node && name ? dynamic_cast<ScriptThread*>(node->timeline) : nullptr;
    if (!node->character || !line || !line->legacyObject) return ScriptAtom::undefined();
    if (ScriptPlayer* file = node->character->owner; file && file->usesQL3()) return ScriptAtom::undefined();
    // A prototype chain script made circular ends at the depth limit.
    constexpr int kDeepestPrototype = 256;
    auto* object = static_cast<ScriptObject*>(line->legacyObject);
    for (int depth = 0; object && depth < kDeepestPrototype; ++depth, object = object->getProtoObject())
        if (ScriptVariable* slot = object->findVariableNamed(name)) return slot->value;
    return ScriptAtom::undefined();
}

bool PlayerDisplayHost::legacyFlag(SObject* node, const char* name, bool fallback) const {
    // A SimpleButton and a MovieClip keep their enabled and trackAsMenu
    // flags themselves.
    void* object = node ? node->getScriptObject() : nullptr;
    auto* d = object ? qvmplus::EventDispatcherObject::ofNodeObject(object) : nullptr;
    if (d && d->keepsButtonFlags()) {
        if (std::strcmp(name, "enabled") == 0) return d->simpleButtonFlag(1, fallback);
        if (std::strcmp(name, "trackAsMenu") == 0) return d->simpleButtonFlag(2, fallback);
        if (d->isSimpleButton()) return fallback;
    }
    const ScriptAtom value = legacyVariable(node, name);
    return value.isUndefined() ? fallback : player_.legacy().atomToBoolean(value);
}

SObject* PlayerDisplayHost::legacyHitArea(SObject* node) const {
    const ScriptAtom value = legacyVariable(node, "hitArea");
    if (value.isUndefined()) return nullptr;
    SObject* area = ScriptAtom::toDisplayNode(value, &player_.legacy());
    return area && area != node ? area : nullptr;
}

} // namespace player
