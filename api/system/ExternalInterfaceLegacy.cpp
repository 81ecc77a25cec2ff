// The legacy object model's ExternalInterface (class id 14): the support
// script, callbacks of legacy functions, evaluation and invoke requests
// behind the silent host check of the root content, and the texts' escaping
// and quoting. No method raises: missing arguments give null, false or "".
#include <string>

#include "api/system/ExternalCallbackNode.h"
#include "api/system/ExternalInterfaceGlobalData.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"

namespace player {

namespace {

constexpr uint32_t kLegacyExternalInterfaceClassId = 14;

void giveText(CorePlayer& player, LegacyNativeCall& call, const std::string& text) {
    ScriptAtom::assign(&call.result,
                       ScriptAtom::fromCString(text.c_str(), &player.legacy(), player.rootContentVersion()));
}

void giveAnswer(CorePlayer& player, LegacyNativeCall& call, const std::optional<std::string>& answer) {
    if (answer)
        giveText(player, call, *answer);
    else
        ScriptAtom::setNull(&call.result);
}

void legacyExternalInterfaceNatives(LegacyPlayer& legacy, LegacyNativeCall& call) {
    auto* player = PlayerLegacy::playerOf(&legacy);
    if (!player) return;
    SecurityContext* root = player->rootSecurityContext();
    auto firstText = [&] {
        return call.argumentCount > 0 ? player->legacy().atomToText(call.argument(0)) : std::string();
    };
    switch (call.nativeData) {
    case 0:
        installSupportScript(player, root, nullptr);
        return;
    case 1:
        ScriptAtom::setNull(&call.result);
        return;
    case 2: {
        bool added = false;
        const std::string name = firstText();
        if (player->urlChecks().canAccessHostPage(root, false) && call.argumentCount >= 2 &&
            call.argument(1).unboxed().isObject() && !name.empty()) {
            ScriptPlayer* content = call.caller ? call.caller->owner() : nullptr;
            auto* node = new LegacyExternalCallback(player, name, root, call.argument(1).unboxed(), content);
            added = ExternalInterfaceGlobalData::of(player)->add(node) !=
                    ExternalInterfaceGlobalData::Registration::kRefused;
        }
        ScriptAtom::setBool(&call.result, added);
        return;
    }
    case 3:
        if (call.argumentCount < 1) {
            ScriptAtom::setNull(&call.result);
            return;
        }
        ExternalInterfaceGlobalData::of(player);
        giveAnswer(*player, call, evaluateInHost(player, root, firstText(), nullptr));
        return;
    case 4:
        if (call.argumentCount < 1) {
            ScriptAtom::setNull(&call.result);
            return;
        }
        ExternalInterfaceGlobalData::of(player);
        giveAnswer(*player, call, callOutToHost(player, root, firstText()));
        return;
    case 5:
        giveText(*player, call, escapeExternalXml(firstText()));
        return;
    case 6:
        giveText(*player, call, unescapeExternalXml(firstText()));
        return;
    case 7:
        giveText(*player, call, quoteExternalScript(firstText()));
        return;
    case 8:
        ScriptAtom::setBool(&call.result, player->hostContainer() && player->hostContainer()->isActiveX());
        return;
    case 100:
        ScriptAtom::setBool(&call.result, false);
        return;
    default:
        return;
    }
}

} // namespace

bool legacyExternalInterfaceRegistered() {
    return registerLegacyNativeHandler(kLegacyExternalInterfaceClassId, legacyExternalInterfaceNatives);
}

} // namespace player
