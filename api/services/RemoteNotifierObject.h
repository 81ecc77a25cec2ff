// The native halves of RemoteNotifier and RemoteNotifierSubscribeOptions.
// A notifier with listeners is listed in the platform globals' notifier
// registry, where the platform's callbacks would find it: the first
// listener (of any type) lists it, and it leaves the list when its
// "notification", "status" and "token" listeners are all gone. Subscribing
// hands the options' styles to the player, which registers the kinds with
// the device.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class RemoteNotifierRegistry;
}

namespace qvmplus {

class CodeContext;
class String;

class RemoteNotifierSubscribeOptionsObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    ~RemoteNotifierSubscribeOptionsObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    ScriptObject* get_notificationStyles() { return styles_.get(); }
    // A new Vector of String with the elements of styles that are "alert",
    // "sound" or "badge", in order; empty for null.
    void set_notificationStyles(Atom styles);

private:
    HXgc::GCRCMember<ScriptObject> styles_;
};

class RemoteNotifierSubscribeOptionsClass : public ClassClosure {
public:
    explicit RemoteNotifierSubscribeOptionsClass(VTable* cvtable)
        : ClassClosure(cvtable, RemoteNotifierSubscribeOptionsObject::createFor) {}
};

class RemoteNotifierObject : public EventDispatcherObject {
public:
    RemoteNotifierObject(VTable* ivtable, ScriptObject* delegate);
    ~RemoteNotifierObject() override;
    static ScriptObject* createFor(ClassClosure* cls);

    void subscribe(RemoteNotifierSubscribeOptionsObject* options);
    void unsubscribe();

    void listenerAdded(String* type) override;
    void listenerRemoved(String* type) override;

    player::RemoteNotifierRegistry* registry() const { return registry_; }
    int32_t tokenListeners() const { return tokenListeners_; }

private:
    int32_t* counterFor(String* type);
    bool noListeners() const {
        return notificationListeners_ == 0 && statusListeners_ == 0 && tokenListeners_ == 0;
    }

    player::RemoteNotifierRegistry* registry_ = nullptr;
    CodeContext* codeContext_ = nullptr;
    int32_t notificationListeners_ = 0;
    int32_t statusListeners_ = 0;
    int32_t tokenListeners_ = 0;
};

class RemoteNotifierClass : public ClassClosure {
public:
    explicit RemoteNotifierClass(VTable* cvtable) : ClassClosure(cvtable, RemoteNotifierObject::createFor) {}

    // The player's vector of the device's styles, made on the first
    // question and the same one after.
    ScriptObject* get_supportedNotificationStyles();
};

} // namespace qvmplus
