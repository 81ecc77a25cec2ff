// The legacy StyleSheet's natives (class id 113): the constructor (kind
// 23) and the three parsers over the argument's text, whose results are
// plain legacy objects, strings and numbers.
#include <string>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/core/legacy/LegacyCss.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"

namespace player {

namespace legacystylesheet {

constexpr uint32_t kStyleSheetClass = 113;
constexpr uint8_t kStyleSheetKind = 23;
// Declaration values and font lists are made as version 7 content's.
constexpr int32_t kTextVersion = 7;

// R: one object per selector, one string variable per declaration; null
// on a syntax error.
void cssResult(LegacyPlayer& player, LegacyNativeCall& call, const std::string& text) {
    std::vector<LegacyCssRule> rules;
    if (!parseLegacyCss(text, player.rootContentVersion(), rules)) {
        ScriptAtom::setNull(&call.result);
        return;
    }
    RCScriptAtom made(ScriptAtom::newObject(&player));
    ScriptObject* sheet = made.get().asObject();
    if (!sheet) return;
    for (const LegacyCssRule& rule : rules) {
        std::vector<ScriptObject*> styles;
        for (const std::string& selector : rule.selectors) {
            RCScriptAtom style(ScriptAtom::newObject(&player));
            if (!style.get().asObject()) return;
            sheet->setVariableByName(selector.c_str(), style.get(), 0);
            styles.push_back(style.get().asObject());
        }
        for (const auto& [name, value] : rule.declarations)
            for (ScriptObject* style : styles)
                style->setVariableByName(name.c_str(),
                                         ScriptAtom::fromCString(value.c_str(), &player, kTextVersion), 0);
    }
    ScriptAtom::assignCounted(&call.result, made.get());
}

void legacyStyleSheetHandler(LegacyPlayer& player, LegacyNativeCall& call) {
    ScriptObject* self = player.atomToObject(call.thisAtom);
    if (!self) return;
    const uintptr_t index = call.nativeData;
    if (index == 0) {
        if (call.construct) self->setKind(kStyleSheetKind);
        return;
    }
    if (index == 100) {
        if (auto* core = PlayerLegacy::playerOf(&player)) refreshLegacyStyleSheetUsers(*core, self);
        return;
    }
    if (index < 101 || index > 103) return;
    if (call.argumentCount < 1) {
        ScriptAtom::setNull(&call.result);
        return;
    }
    const std::string text = player.atomToText(call.argument(0));
    if (index == 101) {
        cssResult(player, call, text);
    } else if (index == 102) {
        makeStringAtom(&call.result, &player, parseLegacyFontFamily(text).c_str(), kTextVersion);
    } else {
        uint32_t colour = 0;
        if (parseLegacyCssColor(text, &colour))
            makeNumberAtom(&call.result, colour, &player);
        else
            ScriptAtom::setNull(&call.result);
    }
}

} // namespace legacystylesheet

bool legacyStyleSheetNativesRegistered() {
    return registerLegacyNativeHandler(legacystylesheet::kStyleSheetClass,
                                       legacystylesheet::legacyStyleSheetHandler);
}

} // namespace player
