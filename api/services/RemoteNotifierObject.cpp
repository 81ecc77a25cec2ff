#include "api/services/RemoteNotifierObject.h"

#include <string>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlatformSettings.h"
#include "player/foundation/RemoteNotifierRegistry.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

player::CorePlayer* notifierPlayerOf(QvmCore* core) {
    auto* playerCore = dynamic_cast<player::PlayerQvmCore*>(core);
    return playerCore ? playerCore->player() : nullptr;
}

VectorBaseObject* newStyleVector(Toplevel* toplevel) {
    auto* vectors = static_cast<VectorClass*>(toplevel->builtinClasses()->classAt(Toplevel::kClassVector));
    return vectors->newVector(toplevel->builtinClasses()->classAt(Toplevel::kClassString), 0);
}

void appendStyleName(ScriptObject* vector, String* text) {
    vector->setPropertyByIndex(vector->getLength(), text->atom());
}

} // namespace

// ---- Subscribe options

RemoteNotifierSubscribeOptionsObject::~RemoteNotifierSubscribeOptionsObject() {
    styles_.clear();
}

ScriptObject* RemoteNotifierSubscribeOptionsObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(RemoteNotifierSubscribeOptionsObject)))
        RemoteNotifierSubscribeOptionsObject(cls->ivtable(), cls->prototype());
}

bool RemoteNotifierSubscribeOptionsObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) styles_.trace(gc);
    return more;
}

void RemoteNotifierSubscribeOptionsObject::set_notificationStyles(Atom styles) {
    QvmCore* core = this->core();
    ScriptObject* kept = newStyleVector(toplevel());
    styles_ = kept;
    ScriptObject* given = atomIsObject(styles) ? QvmCore::atomToScriptObject(styles) : nullptr;
    if (!given) return;
    String* const known[] = {core->internStaticLatin1("alert"), core->internStaticLatin1("sound"),
                             core->internStaticLatin1("badge")};
    const uint32_t length = given->getLength();
    for (uint32_t i = 0; i < length; ++i) {
        const Atom element = given->getPropertyByIndex(i);
        if (!atomIsString(element)) continue;
        String* name = core->internStringAtom(element);
        for (String* style : known)
            if (name == style) appendStyleName(kept, style);
    }
}

// ---- The notifier

RemoteNotifierObject::RemoteNotifierObject(VTable* ivtable, ScriptObject* delegate)
    : EventDispatcherObject(ivtable, delegate), codeContext_(core()->currentCodeContext()) {}

RemoteNotifierObject::~RemoteNotifierObject() {
    if (registry_) registry_->remove(this);
    registry_ = nullptr;
}

ScriptObject* RemoteNotifierObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(RemoteNotifierObject)))
        RemoteNotifierObject(cls->ivtable(), cls->prototype());
}

void RemoteNotifierObject::subscribe(RemoteNotifierSubscribeOptionsObject* options) {
    player::CorePlayer* owner = notifierPlayerOf(core());
    if (!owner) return;
    ScriptObject* styles = options ? options->get_notificationStyles() : nullptr;
    if (!styles) {
        owner->device().subscribeRemoteNotifications(nullptr);
        return;
    }
    std::vector<std::string> names;
    const uint32_t length = styles->getLength();
    for (uint32_t i = 0; i < length; ++i) {
        const Atom element = styles->getPropertyByIndex(i);
        if (atomIsString(element)) names.emplace_back(UTF8StringCopy(core()->atomToString(element)).c_str());
    }
    owner->device().subscribeRemoteNotifications(&names);
}

void RemoteNotifierObject::unsubscribe() {
    if (player::CorePlayer* owner = notifierPlayerOf(core()))
        owner->device().unsubscribeRemoteNotifications();
}

int32_t* RemoteNotifierObject::counterFor(String* type) {
    if (!type) return nullptr;
    QvmCore* core = this->core();
    String* name = core->internStringObject(type);
    if (name == core->internStaticLatin1("notification")) return &notificationListeners_;
    if (name == core->internStaticLatin1("status")) return &statusListeners_;
    if (name == core->internStaticLatin1("token")) return &tokenListeners_;
    return nullptr;
}

void RemoteNotifierObject::listenerAdded(String* type) {
    if (!registry_) {
        player::CorePlayer* owner = notifierPlayerOf(core());
        player::CTGlobals* globals = owner ? owner->globals() : player::platformGlobals();
        if (globals) {
            registry_ = globals->notifierRegistry();
            // Listed while any of the three kinds listens; a listener of
            // another type lists the object too, as the first one.
            if (registry_ && noListeners()) registry_->append(this);
        }
    }
    if (int32_t* counter = counterFor(type)) ++*counter;
}

void RemoteNotifierObject::listenerRemoved(String* type) {
    if (!registry_) return;
    if (int32_t* counter = counterFor(type)) {
        if (*counter > 0) --*counter;
    }
    if (noListeners()) {
        registry_->remove(this);
        registry_ = nullptr;
    }
}

// ---- The class

ScriptObject* RemoteNotifierClass::get_supportedNotificationStyles() {
    auto* playerCore = dynamic_cast<player::PlayerQvmCore*>(core());
    if (playerCore)
        if (ScriptObject* styles = playerCore->notificationStyles()) return styles;
    ScriptObject* styles = newStyleVector(toplevel());
    player::CorePlayer* owner = playerCore ? playerCore->player() : nullptr;
    const std::vector<std::string> names =
        owner ? owner->device().platformDevice().supportedNotificationStyles()
              : std::vector<std::string>{"alert", "sound", "badge"};
    for (const std::string& name : names)
        appendStyleName(styles, core()->internFromLatin1(name.c_str(), int32_t(name.size())));
    if (playerCore) playerCore->setNotificationStyles(styles);
    return styles;
}

} // namespace qvmplus
