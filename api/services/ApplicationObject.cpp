#include "api/services/ApplicationObject.h"

#include <cstring>
#include <string>

#include "api/services/NimbraRuntime.h"
#include "api/system/shared/ApiRoutines.h"
#include "host/foundation/Bundle.h"
#include "host/uikit/Application.h"
#include "player/core/PlayerLifecycle.h"
#include "player/core/PlayerQuitting.h"
#include "player/core/PlayerQvmCore.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/XMLObject.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

player::PlayerQvmCore* applicationCoreOf(Toplevel* toplevel) {
    return static_cast<player::PlayerQvmCore*>(toplevel->core());
}

uint32_t callerSandboxType(Toplevel* toplevel) {
    return player::currentSecurityContext(toplevel)->sandboxType();
}

bool matchesText(String* text, const char* name) {
    const size_t length = std::strlen(name);
    return size_t(text->length()) == length && text->matchesLatin1(name, int32_t(length));
}

} // namespace

ApplicationObject::ApplicationObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype) {}

ApplicationObject::~ApplicationObject() = default;

ScriptObject* ApplicationObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(ApplicationObject)))
        ApplicationObject(cls->ivtable(), cls->prototype());
}

bool ApplicationObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        networkChange_.trace(gc);
        descriptor_.trace(gc);
    }
    return more;
}

player::NativeApplicationPlatform* ApplicationObject::platform() {
    if (!platform_) platform_ = std::make_unique<player::NativeApplicationPlatform>();
    return platform_.get();
}

void ApplicationObject::notifyNetworkChange() {
    if (ScriptObject* function = networkChange_.get()) {
        Atom argv[1] = {nullObjectAtom};
        function->call(0, argv);
    }
}

void ApplicationObject::checkApplicationSandbox() {
    player::checkApplicationSandbox(toplevel());
}

void ApplicationObject::exit(int32_t errorCode) {
    if (player::NimbraRuntime* runtime = player::NimbraRuntime::instance()) {
        runtime->setExitCode(errorCode);
        return;
    }
    if (player::CorePlayer* player = applicationCoreOf(toplevel())->player())
        quittingOf(*player).requestExit(errorCode);
}

XMLObject* ApplicationObject::get_applicationDescriptor() {
    return static_cast<XMLObject*>(descriptor_.get());
}

void ApplicationObject::setApplicationDescriptor(XMLObject* descriptor) {
    descriptor_ = descriptor;
}

String* ApplicationObject::get_runtimeVersion() {
    String* version = applicationCoreOf(toplevel())->runtimeVersion();
    return version ? version : core()->emptyString();
}

uint32_t ApplicationObject::get_runtimePatchLevel() {
    return uint32_t(applicationCoreOf(toplevel())->runtimePatchLevel());
}

String* ApplicationObject::get_applicationID() {
    String* id = applicationCoreOf(toplevel())->applicationId();
    if (!id || id->length() == 0)
        toplevel()->raiseError1(kMissingAppIdError, core()->internStaticLatin1("missing appId"));
    return id;
}

String* ApplicationObject::get_publisherID() {
    String* id = applicationCoreOf(toplevel())->publisherId();
    return id ? id : core()->emptyString();
}

Atom ApplicationObject::get_menu() {
    return platform()->menu();
}

void ApplicationObject::set_menu(Atom menu) {
    platform()->setMenu(menu);
}

String* ApplicationObject::get_systemIdleMode() {
    checkApplicationSandbox();
    return core()->internStaticLatin1(keepAwake_ ? "keepAwake" : "normal");
}

void ApplicationObject::set_systemIdleMode(String* mode) {
    checkApplicationSandbox();
    player::checkNullArgument(toplevel(), mode, "idleMode");
    bool awake;
    if (matchesText(mode, "keepAwake")) {
        awake = true;
    } else if (matchesText(mode, "normal")) {
        awake = false;
    } else {
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kParameterNotAcceptedValueError,
                                      core()->internStaticLatin1("systemIdleMode"));
    }
    keepAwake_ = awake;
    // A playing stream keeps the device awake whatever the application's
    // mode.
    player::CorePlayer* player = applicationCoreOf(toplevel())->player();
    if (player) lifecycleOf(*player).setSystemKeepAwake(awake);
    hostuikit::Application::shared().setIdleTimerDisabled(player ? lifecycleOf(*player).keepsDeviceAwake()
                                                                 : awake);
}

ArrayObject* ApplicationObject::get_openedWindows() {
    return static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
}

void ApplicationObject::performKeyEquivalent(ScriptObject* event) {
    (void)platform()->performKeyEquivalent(event ? event->atom() : nullObjectAtom, atom());
}

void ApplicationObject::registerClosures(ScriptObject* onNetworkChange) {
    networkChange_ = onNetworkChange;
}

ScriptObject* ApplicationClass::_createSingleton() {
    return applicationCoreOf(toplevel())->nativeApplication();
}

String* ApplicationClass::_sandboxType() {
    const char* name = player::sandboxTypeName(callerSandboxType(toplevel()));
    return core()->internStaticLatin1(name ? name : "remote");
}

String* ApplicationClass::initThisApplicationPath() {
    const std::string& path = hostfoundation::Bundle::main().bundlePath();
    return core()->stringFromUTF8(path.c_str(), int32_t(path.size()));
}

bool ApplicationClass::_hasBundleIdentifier() {
    return !hostfoundation::Bundle::main().bundleIdentifier().empty();
}

} // namespace qvmplus
