// The native half of vantel.desktop:NativeApplication on this platform:
// the ids and versions the launch gave the core, the idle mode (which
// turns the platform's idle timer off and on), the exit, and the answers
// of a platform with no application menu, dock, tray, window list, user
// idle time or file-type associations. The network-change function the
// script half registers is called by notifyNetworkChange, which the shell
// calls inside the player at each reachability change.
#pragma once

#include <cstdint>
#include <memory>

#include "api/services/NativeApplicationPlatform.h"
#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ArrayObject;
class String;
class XMLObject;

class ApplicationObject : public EventDispatcherObject {
public:
    static constexpr int32_t kMissingAppIdError = 2044;

    ApplicationObject(VTable* ivtable, ScriptObject* prototype);
    ~ApplicationObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Calls the registered network-change function (nothing without one).
    void notifyNetworkChange();
    bool keepAwake() const { return keepAwake_; }
    player::NativeApplicationPlatform* platform();

    // ---- Natives
    void exit(int32_t errorCode);
    String* get_runtimeVersion();
    uint32_t get_runtimePatchLevel();
    String* get_applicationID();
    String* get_publisherID();
    // The parsed application descriptor the launch gave, or null.
    XMLObject* get_applicationDescriptor();
    void setApplicationDescriptor(XMLObject* descriptor);
    Atom get_menu();
    void set_menu(Atom menu);
    bool get_autoExit() const { return autoExit_; }
    void set_autoExit(bool on) { autoExit_ = on; }
    Atom get_icon() { return nullObjectAtom; }
    String* get_systemIdleMode();
    void set_systemIdleMode(String* mode);
    bool get_startAtLogin() const { return false; }
    void set_startAtLogin(bool) {}
    void _activate(ScriptObject*) {}
    ScriptObject* get_activeWindow() { return nullptr; }
    ArrayObject* get_openedWindows();
    // This platform does not know when the user last gave input.
    int32_t get_timeSinceLastUserInput() { return -1; }
    int32_t get__timeSinceLastMouseOrKeyboardEvent() { return -1; }
    void performKeyEquivalent(ScriptObject* event);
    bool _menuPerformKeyEquivalent(Atom, ScriptObject*) { return false; }
    bool copy() { return false; }
    bool cut() { return false; }
    bool paste() { return false; }
    bool clear() { return false; }
    bool selectAll() { return false; }
    String* _getDefaultApplication(String*) { return nullptr; }
    bool _isSetAsDefaultApplication(String*, String*, String*) { return false; }
    void _setAsDefaultApplication(String*, String*, String*, ArrayObject*) {}
    void _removeAsDefaultApplication(String*, String*, String*, ArrayObject*) {}
    bool get_executeInBackground() const { return executeInBackground_; }
    void set_executeInBackground(bool on) { executeInBackground_ = on; }
    void registerClosures(ScriptObject* onNetworkChange);
    bool _isRootPlayer() { return true; }

private:
    // SecurityError 3205 unless the calling code runs in the application
    // or runtime sandbox.
    void checkApplicationSandbox();

    HXgc::GCRCMember<ScriptObject> networkChange_;
    HXgc::GCRCMember<ScriptObject> descriptor_;
    std::unique_ptr<player::NativeApplicationPlatform> platform_;
    bool keepAwake_ = false;
    bool autoExit_ = true;
    bool executeInBackground_ = false;
};

class ApplicationClass : public ClassClosure {
public:
    explicit ApplicationClass(VTable* cvtable) : ClassClosure(cvtable, ApplicationObject::createFor) {}

    // The instance the runtime made at start-up, or null.
    ScriptObject* _createSingleton();
    String* _sandboxType();
    bool initSupportsMenu() { return false; }
    bool initSupportsDockIcon() { return false; }
    bool initSupportsSystemTrayIcon() { return false; }
    String* initThisApplicationPath();
    bool _hasBundleIdentifier();
    bool get_supportsDefaultApplication() { return false; }
    bool get_supportsStartAtLogin() { return false; }
};

} // namespace qvmplus
