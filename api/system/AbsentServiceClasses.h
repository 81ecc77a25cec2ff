// The native halves of classes whose services this player does not offer:
// the screen-reader bridge (Accessibility), the authoring tool's actions
// and dialogs (CustomActions, XMLUI) and the product installer
// (ProductManager). Content that uses them loads and runs: each native
// answers that the service is inactive, raises its fixed error (2014 for
// the screen reader, 2013 for the authoring tool, after the null checks of
// its arguments) or reports failure.
#pragma once

#include <cstdint>

#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ArrayObject;
class String;

class AccessibilityClass : public ClassClosure {
public:
    explicit AccessibilityClass(VTable* cvtable);

    bool get_active() { return false; }
    [[noreturn]] void updateProperties();
    [[noreturn]] void sendEvent(ScriptObject* source, uint32_t childID, uint32_t eventType, bool nonHTML);

    static constexpr int32_t kNotAvailableError = 2014;
};

class CustomActionsClass : public ClassClosure {
public:
    explicit CustomActionsClass(VTable* cvtable);

    [[noreturn]] void installActions(String* name, String* data);
    [[noreturn]] void uninstallActions(String* name);
    [[noreturn]] ArrayObject* get_actionsList();
    [[noreturn]] String* getActions(String* name);
};

class XMLUIClass : public ClassClosure {
public:
    explicit XMLUIClass(VTable* cvtable);

    [[noreturn]] String* getProperty(String* name);
    [[noreturn]] void setProperty(String* name, String* value);
    [[noreturn]] void accept();
    [[noreturn]] void cancel();
};

// The product manager of one product name. It derives from the event
// dispatcher directly: nothing here needs a bridge to another runtime.
class ProductManagerObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
    ~ProductManagerObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Keeps the flag; the name is not kept.
    void ctor(String* name, bool flag);
    bool get_running() { return false; }
    bool get_installed() { return false; }
    bool launch(String* arguments);
    String* get_installedVersion() { return nullptr; }
    // Nothing is downloaded; the request is remembered (downloadRequests,
    // lastDownloadPath) for whoever watches the manager.
    bool doDownload(String* label, String* path);
    bool doSelfUpgrade(String* text);

    bool flag() const { return flag_; }
    int32_t downloadRequests() const { return downloadRequests_; }
    String* lastDownloadPath() const { return lastDownloadPath_.get(); }

private:
    bool flag_ = false;
    int32_t downloadRequests_ = 0;
    HXgc::GCRCMember<String> lastDownloadPath_;
};

class ProductManagerClass : public ClassClosure {
public:
    explicit ProductManagerClass(VTable* cvtable);
    bool get_isAllowed() { return true; }
};

// The authoring tool's error, 2013.
constexpr int32_t kAuthoringToolOnlyError = 2013;

} // namespace qvmplus
