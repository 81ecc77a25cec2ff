// The objects the application launch gives the player's VM core and the
// thin operations through which the player uses the host.
#include <cstdlib>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace player {

using qvmplus::String;

void PlayerQvmCore::checkApiAvailable(const char* apiName) {
    if (!apiHook_) return;
    if (qvmplus::ScriptException* refusal = apiHook_->isApiAvailable(internStaticLatin1(apiName), nullptr))
        throwValue(refusal->atom());
}

void PlayerQvmCore::createNativeApplication(qvmplus::ScriptObject* application, String* runtimeVersion,
                                            int32_t patchLevel, bool launchFlag) {
    storeCountedObject(nativeApplication_, application);
    storeCountedString(runtimeVersion_, runtimeVersion);
    patchLevel_ = patchLevel;
    launchFlag_ = launchFlag;
}

void PlayerQvmCore::setRuntimeVersion(String* runtimeVersion, int32_t patchLevel, bool launchFlag) {
    storeCountedString(runtimeVersion_, runtimeVersion);
    patchLevel_ = patchLevel;
    launchFlag_ = launchFlag;
}

qvmplus::ScriptObject* PlayerQvmCore::createLoginCredentialsStore(qvmplus::Toplevel* toplevel) {
    // In memory only: the store is never written to disk, traced or logged.
    qvmplus::ClassClosure* objectClass = toplevel->objectClass();
    qvmplus::Atom argv[1] = {qvmplus::nullObjectAtom};
    qvmplus::ScriptObject* store = atomToScriptObject(objectClass->construct(0, argv));
    storeCountedObject(loginCredentials_, store);
    return store;
}

bool PlayerQvmCore::resolveApplicationUrl(const char* url, std::string* result) {
    if (!url || !apiHook_) return false;
    String* answer = apiHook_->resolveUrl(stringFromUTF8(url, int32_t(std::strlen(url))));
    if (!answer) return false;
    *result = qvmplus::UTF8StringCopy(answer).c_str();
    return true;
}

bool PlayerQvmCore::resolveRelativeApplicationUrl(const char* base, const char* url, std::string* result) {
    if (!url || !apiHook_) return false;
    String* baseText = base ? stringFromUTF8(base, int32_t(std::strlen(base))) : emptyString();
    String* answer = apiHook_->resolveRelativeUrl(baseText, stringFromUTF8(url, int32_t(std::strlen(url))));
    if (!answer) return false;
    *result = qvmplus::UTF8StringCopy(answer).c_str();
    return true;
}

void PlayerQvmCore::exitProcess(qvmplus::Toplevel* toplevel, int32_t status) {
    if (!std::getenv(kExitVariable)) toplevel->raiseError(kErrorExitDisabled);
    // Never the C library's exit here: the player quits in order and its
    // platform ends the process once the player is shut down.
    if (player_) player_->quitting().requestExit(status);
}

void PlayerQvmCore::pausePlayer() {
    if (player_) player_->lifecycle().pause();
}

void PlayerQvmCore::resumePlayer() {
    if (player_) player_->lifecycle().resume();
}

} // namespace player
