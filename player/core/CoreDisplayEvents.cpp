// The events the display list sends when script moves nodes between
// containers: "added" and "removed" to the moved object, "addedToStage" and
// "removedFromStage" to every object of its subtree, parents first. An
// event object is made only when some listener will hear it. Also which
// script objects of nodes are shapes.
#include <cstring>
#include <vector>

#include "gc/GCRoot.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/EventObject.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PropagationPath.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/security/SandboxPolicy.h"
#include "player/security/SecurityContext.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace player {

namespace {

qvmplus::EventDispatcherObject* dispatcherOfObject(void* object) {
    return object ? qvmplus::EventDispatcherObject::ofNodeObject(object) : nullptr;
}

// A new Event(type, bubbles, false) of the dispatcher's toplevel; null
// without the player library's Event class.
qvmplus::EventObject* newDisplayEvent(qvmplus::EventDispatcherObject* target, qvmplus::String* type,
                                      bool bubbles) {
    PlayerQvmCore* core = qvmplus::playerCoreOf(target);
    qvmplus::ClassClosure* cls =
        core ? core->playerClass(target->toplevel(), "vantel.events:Event") : nullptr;
    if (!cls) return nullptr;
    qvmplus::Atom argv[4] = {qvmplus::nullObjectAtom, type->atom(),
                             bubbles ? qvmplus::trueAtom : qvmplus::falseAtom, qvmplus::falseAtom};
    return dynamic_cast<qvmplus::EventObject*>(qvmplus::QvmCore::atomToScriptObject(cls->construct(3, argv)));
}

// Sends the event to target when a listener on its path hears it.
void sendDisplayEvent(qvmplus::EventDispatcherObject* target, const char* type, bool bubbles) {
    PlayerQvmCore* core = qvmplus::playerCoreOf(target);
    if (!core || !qvmplus::EventDispatcherObject::canDispatchEvents(core)) return;
    qvmplus::String* name = core->internStaticLatin1(type);
    qvmplus::PropagationPath path(core->gc());
    if (!target->willAnyListen(name, true, path)) return;
    if (qvmplus::EventObject* event = newDisplayEvent(target, name, bubbles))
        target->dispatch(event, path, nullptr);
}

void collectSubtreeDispatchers(SObject* node, std::vector<qvmplus::EventDispatcherObject*>& out) {
    for (SObject* child = node->firstChild; child; child = child->nextSibling) {
        if (qvmplus::EventDispatcherObject* d = dispatcherOfObject(child->getScriptObject()))
            out.push_back(d);
        collectSubtreeDispatchers(child, out);
    }
}

} // namespace

void PlayerDisplayHost::dispatchDisplayEvent(void* object, const char* type, bool bubbles) {
    if (player_.displayEventListeners <= 0) return;
    if (qvmplus::EventDispatcherObject* target = dispatcherOfObject(object))
        sendDisplayEvent(target, type, bubbles);
}

void PlayerDisplayHost::broadcastDisplayEvent(void* object, const char* type, SObject* node) {
    if (std::strcmp(type, "removedFromStage") == 0) player_.mouseInput().saveLeavingOverPath(node);
    if (player_.displayEventListeners <= 0) return;
    // The receivers are fixed before the first listener runs: a listener
    // that moves nodes changes neither who hears this event nor its order.
    std::vector<qvmplus::EventDispatcherObject*> receivers;
    if (qvmplus::EventDispatcherObject* first = dispatcherOfObject(object)) receivers.push_back(first);
    if (node) collectSubtreeDispatchers(node, receivers);
    if (receivers.empty()) return;
    // A listener may take others out of the tree: the list keeps them alive.
    HXgc::GCRoot keep(player_.legacy().collector(), receivers.data(),
                      uint32_t(receivers.size() * sizeof(receivers[0])));
    for (qvmplus::EventDispatcherObject* receiver : receivers) sendDisplayEvent(receiver, type, false);
}

int32_t PlayerDisplayHost::securityManagerAnswer(SecurityContext* caller, const SObject* node) const {
    (void)node;
    const SandboxPolicy* policy = caller ? caller->domainPolicy() : nullptr;
    return policy ? policy->pixelReadVerdict(caller) : 0;
}

int32_t PlayerDisplayHost::loadedContentOf(const SObject* node, SecurityContext** context,
                                           std::string* url) const {
    qvmplus::EventDispatcherObject* dispatcher = node ? dispatcherOfObject(node->getScriptObject()) : nullptr;
    return dispatcher ? dispatcher->loadedContent(context, url) : 0;
}

SecurityContext* PlayerDisplayHost::scriptSecurityContext(const SObject* node) const {
    qvmplus::EventDispatcherObject* dispatcher = node ? dispatcherOfObject(node->getScriptObject()) : nullptr;
    if (dispatcher) return dispatcher->displaySecurityContext();
    // A legacy clip has no display object: it belongs to the content file
    // of the nearest timeline up the tree.
    for (const SObject* n = node; n; n = n->parent)
        if (auto* timeline = dynamic_cast<const ScriptThread*>(n->timeline))
            if (ScriptPlayer* file = timeline->owner()) return file->securityContext();
    return nullptr;
}

bool PlayerDisplayHost::isShapeObject(void* object) const {
    // Only a shape node can stand for a Shape: the class is asked of those.
    qvmplus::EventDispatcherObject* dispatcher = dispatcherOfObject(object);
    SObject* node = dispatcher ? dispatcher->displayNode() : nullptr;
    return node && node->kind == kShapeChar &&
           qvmplus::isPlayerClassInstance(dispatcher, "vantel.display:Shape");
}

void CorePlayer::dispatchRenderEvent(DisplayList* list) {
    if (auto* core = dynamic_cast<PlayerQvmCore*>(vmCore())) core->renderEvent(list);
}

void PlayerDisplayHost::reregisterListeners(void* object, SObject* node) {
    if (qvmplus::EventDispatcherObject* dispatcher = dispatcherOfObject(object))
        dispatcher->applyPendingRenderRegistrations(node);
}

bool PlayerDisplayHost::isOnStage(void* object) const {
    qvmplus::EventDispatcherObject* dispatcher = dispatcherOfObject(object);
    return dispatcher && dispatcher->isTargetOnStage();
}

} // namespace player
