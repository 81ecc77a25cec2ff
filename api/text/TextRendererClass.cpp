#include "api/text/TextRendererClass.h"

#include <string>
#include <vector>

#include "api/system/PlayerToplevel.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TextRendererSettings.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// Content from this version on sets the tables of its own file.
constexpr int32_t kOwnTablesVersion = 10;

player::CorePlayer* playerOf(Toplevel* toplevel) {
    return static_cast<player::PlayerQvmCore*>(toplevel->core())->player();
}

std::string utf8Of(String* s) {
    return std::string(UTF8StringCopy(s).c_str());
}

int32_t styleOfName(const std::string& style) {
    return style == "bold" ? 1 : style == "italic" ? 2 : style == "boldItalic" ? 3 : 0;
}

} // namespace

TextRendererClass::TextRendererClass(VTable* cvtable) : ClassClosure(cvtable, createPlainInstance) {
    makePlainPrototype();
}

String* TextRendererClass::get_antiAliasType() {
    player::CorePlayer* p = playerOf(toplevel());
    return core()->internStaticLatin1(p ? player::TextRendererSettings::antiAliasType(*p) : "default");
}

void TextRendererClass::set_antiAliasType(String* value) {
    player::checkNullArgument(toplevel(), value, "antialiasType");
    if (player::CorePlayer* p = playerOf(toplevel()))
        player::TextRendererSettings::setAntiAliasType(*p, nullptr, utf8Of(value));
}

int32_t TextRendererClass::get_maxLevel() {
    player::CorePlayer* p = playerOf(toplevel());
    return p ? player::TextRendererSettings::maxLevel(*p) : 4;
}

void TextRendererClass::set_maxLevel(int32_t value) {
    if (player::CorePlayer* p = playerOf(toplevel())) player::TextRendererSettings::setMaxLevel(*p, value);
}

String* TextRendererClass::get_displayMode() {
    return core()->internStaticLatin1(player::TextRendererSettings::displayMode());
}

void TextRendererClass::set_displayMode(String* value) {
    // Only "crt" is drawn; the value is kept interned and otherwise unused.
    if (value) core()->internStringObject(value);
}

void TextRendererClass::setAdvancedAntiAliasingTable(String* fontName, String* fontStyle, String* colorType,
                                                     ArrayObject* table) {
    Toplevel* t = toplevel();
    player::checkNullArgument(t, fontName, "fontName");
    player::checkNullArgument(t, fontStyle, "fontStyle");
    player::checkNullArgument(t, colorType, "colorType");
    const int32_t style = styleOfName(utf8Of(fontStyle));
    const int32_t light = utf8Of(colorType) == "light" ? 1 : 0;
    player::CorePlayer* p = playerOf(t);
    player::ScriptPlayer* root = p ? p->rootPlayer() : nullptr;
    player::ScriptPlayer* target =
        root && root->contentVersion() < kOwnTablesVersion ? root : player::currentScriptPlayer(t);
    if (!target || !table) return;
    ClassClosure* settingsClass =
        static_cast<player::PlayerToplevel*>(t)->playerClassNamed("vantel.text:CSMSettings");
    std::vector<player::TextRendererSettings::Element> elements;
    const uint32_t n = table->getLength();
    elements.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        ScriptObject* item = QvmCore::atomToScriptObject(table->getPropertyByIndex(i));
        if (!item || !settingsClass || !item->traits()->isSubtypeOf(settingsClass->itraits()))
            t->raiseOfClassIndex(Toplevel::kClassTypeError,
                                 player::TextRendererSettings::kNotCsmSettingsError,
                                 core()->internStaticLatin1("4"), core()->internStaticLatin1("CSMSettings"));
        auto number = [&](const char* field) {
            return core()->atomToNumber(
                t->getPublicProperty(item->atom(), core()->internStaticLatin1(field)));
        };
        player::TextRendererSettings::Element e;
        e.fontSize = number("fontSize");
        e.insideCutoff = number("insideCutoff");
        e.outsideCutoff = number("outsideCutoff");
        elements.push_back(e);
    }
    player::TextRendererSettings::setAdvancedAntiAliasingTable(*target, utf8Of(fontName), style, light,
                                                               &elements);
    if (p) player::TextRendererSettings::invalidateText(*p);
}

} // namespace qvmplus
