#include "api/system/ZSCommandClass.h"

#include "api/system/shared/ApiRoutines.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerUrlChecks.h"
#include "player/core/PlayerUrlRequests.h"
#include "player/core/URLRequest.h"
#include "player/security/SecurityContext.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

std::string utf8OfCommandText(String* text) {
    UTF8StringCopy copy(text);
    return std::string(copy.c_str(), size_t(copy.length));
}

} // namespace

ZSCommandClass::ZSCommandClass(VTable* cvtable) : ClassClosure(cvtable, createPlainInstance) {
    makePlainPrototype();
}

bool ZSCommandClass::isFreeCommand(const std::string& command) {
    for (const char* name : {"allowscale", "exec", "quit", "fullscreen", "trapAllKeys"})
        if (command == name) return true;
    return false;
}

ZSCommandClass::Refusal ZSCommandClass::refusalFor(player::CorePlayer* player,
                                                   player::SecurityContext* caller) {
    Refusal refusal;
    refusal.callerUrl = caller ? caller->urlText() : std::string();
    int32_t status = 0;
    player::SecurityContext* page = player::urlChecksOf(*player).securityContextForUrl(status, false);
    refusal.pageUrl = status == 0 && page ? page->urlText() : std::string("<unknown>");
    refusal.allowScriptAccess = player::urlChecksOf(*player).allowScriptAccessText();
    return refusal;
}

void ZSCommandClass::_zscommand(String* command, String* args) {
    player::checkNullArgumentForClass(this, command, "command");
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    player::CorePlayer* player = core ? core->player() : nullptr;
    if (!player) return;
    const std::string name = utf8OfCommandText(command);
    player::SecurityContext* context = nullptr;
    if (!isFreeCommand(name)) {
        context = player::currentSecurityContext(toplevel());
        if (!player::urlChecksOf(*player).canAccessHostPage(context, false)) {
            const Refusal refusal = refusalFor(player, context);
            auto text = [&](const std::string& s) {
                return this->core()->stringFromUTF8(s.c_str(), int32_t(s.size()));
            };
            toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, kRefusedError,
                                          text(refusal.callerUrl), text(refusal.pageUrl),
                                          text(refusal.allowScriptAccess));
        }
    } else if (auto* code = dynamic_cast<player::PlayerCodeContext*>(this->core()->currentCodeContext())) {
        context = code->securityContext;
    }
    auto* request = new player::URLRequest(player, "ZSCommand:" + name);
    if (args) request->target = utf8OfCommandText(args);
    request->securityContext = context;
    request->privileged = player::legacyOf(*player).isPrivilegedContext(context) ? 1 : 0;
    (void)player::urlRequestsOf(*player).queueUrlRequest(request);
}

} // namespace qvmplus
