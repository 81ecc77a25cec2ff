#include "player/core/TextRendererSettings.h"

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/DisplayListManager.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/fonts/glyphs/Cinnabar.h"
#include "player/fonts/glyphs/CsmTableSet.h"
#include "player/fonts/glyphs/GlyphContent.h"
#include "player/foundation/CTGlobals.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"

namespace player {

namespace {

void invalidateRoot(ScriptPlayer* file) {
    ScriptThread* timeline = file ? file->rootTimeline() : nullptr;
    if (SObject* root = timeline ? timeline->rootNode() : nullptr) root->invalidate(kNodeChanged, nullptr);
}

void invalidateTextNodes(SObject* node) {
    for (SObject* n = node; n; n = n->nextSibling) {
        if (n->kind == kStaticTextChar || n->kind == kEditTextChar || n->kind == kTextLineChar)
            n->invalidate(kNodeChanged, nullptr);
        if (n->firstChild) invalidateTextNodes(n->firstChild);
    }
}

CsmFontTable* legacyResetTable(ScriptPlayer& file, const std::string& name, int32_t style) {
    return file.csmTables().reset(name, style);
}

} // namespace

const char* TextRendererSettings::antiAliasType(CorePlayer& player) {
    ScriptPlayer* root = player.rootPlayer();
    const int32_t v = root ? root->textAntiAliasType : GlyphContent::kAntiAliasDefault;
    return v == GlyphContent::kAntiAliasOn ? "on" : v == GlyphContent::kAntiAliasDefault ? "default" : "off";
}

void TextRendererSettings::setAntiAliasType(CorePlayer& player, ScriptPlayer* file,
                                            const std::string& value) {
    ScriptPlayer* target = file ? file : player.rootPlayer();
    if (!target) return;
    target->textAntiAliasType = value == "on"        ? GlyphContent::kAntiAliasOn
                                : value == "default" ? GlyphContent::kAntiAliasDefault
                                                     : GlyphContent::kAntiAliasOff;
}

int32_t TextRendererSettings::maxLevel(CorePlayer& player) {
    ScriptPlayer* root = player.rootPlayer();
    return root ? root->textMaxLevel : 4;
}

bool TextRendererSettings::setMaxLevel(CorePlayer& player, double value) {
    ScriptPlayer* root = player.rootPlayer();
    if (!root || !(value == 3 || value == 4 || value == 7)) return false;
    const int32_t n = int32_t(value);
    if (n == root->textMaxLevel) return false;
    root->textMaxLevel = n;
    invalidateRoot(root);
    return true;
}

void TextRendererSettings::setLegacyDisplayMode(CorePlayer& player) {
    if (player.hasCinnabar()) player.getCinnabar()->displayMode = 0;
    invalidateText(player);
}

void TextRendererSettings::invalidateText(CorePlayer& player) {
    CoreListIterator lists;
    lists.init(&player.displayLists(), false);
    while (DisplayList* list = lists.next())
        if (list->rootNode()) invalidateTextNodes(list->rootNode());
}

int32_t TextRendererSettings::setAdvancedAntiAliasingTable(ScriptPlayer& file, const std::string& name,
                                                           int32_t style, int32_t colorType,
                                                           const std::vector<Element>* elements) {
    // An engine font of that name resolves its table again at its next
    // glyph: by name, then in the style (1 to 3, else regular), then as
    // small text.
    const int32_t clamped = style >= 1 && style <= 3 ? style : 0;
    for (const int32_t asked : {0, clamped, clamped | 0x40}) {
        CharacterRecord* font = file.findFont(name, asked, true, 0);
        if (!font) continue;
        if (font->tagCode == CharacterRecord::kCompactFontTag || font->engine) font->csmTable = nullptr;
        break;
    }
    if (!elements) return 0;
    for (const Element& e : *elements)
        if (!e.isCsmSettings) return kNotCsmSettingsError;
    CsmFontTable* table = file.csmTables().reset(name, style);
    for (const Element& e : *elements)
        table->add(CsmEntry{float(e.fontSize), colorType, float(e.insideCutoff), float(e.outsideCutoff), 1.0f,
                            0, 0});
    return 0;
}

int32_t TextRendererSettings::styleOf(const std::string& text) {
    return text == "bold" ? 1 : text == "italic" ? 2 : text == "bolditalic" ? 3 : 0;
}

namespace {

// The legacy TextRenderer classes: one handler, by method number.
void textRendererNatives(LegacyPlayer& legacy, LegacyNativeCall& call) {
    auto* player = PlayerLegacy::playerOf(&legacy);
    if (!player) return;
    // The handler runs under the globals' critical section.
    PlatformCriticalSection* section = player->globals() ? player->globals()->creationLock : nullptr;
    struct Section {
        PlatformCriticalSection* s;
        ~Section() {
            if (s) s->unlock();
        }
    } held{section};
    if (section) section->lock();
    ScriptPlayer* root = player->rootPlayer();
    const int32_t version = root ? root->contentVersion() : 0;
    ScriptPlayer* caller = call.caller ? call.caller->owner() : nullptr;
    switch (call.nativeData) {
    case 0:
    case 1: {
        if (call.argumentCount <= 3 || !root) return;
        const std::string name = legacy.atomToText(call.argument(0));
        const int32_t style = TextRendererSettings::styleOf(legacy.atomToText(call.argument(1)));
        const int32_t colorType = legacy.atomToText(call.argument(2)) == "light" ? 1 : 0;
        // An existing table loses its entries even when no table follows.
        CsmFontTable* table = legacyResetTable(*root, name, style);
        ScriptObject* list = call.argument(3).unboxed().asObject();
        if (!list) return;
        const int32_t n = list->arrayLength();
        for (int32_t i = 0; i < n; ++i) {
            ScriptAtom element = ScriptAtom::undefined();
            list->getElement(i, &element);
            ScriptObject* item = element.unboxed().asObject();
            if (!item) continue;
            CsmEntry entry = CsmEntry::defaultEntry();
            entry.colorType = colorType;
            auto number = [&](const char* field, float& out) {
                if (ScriptVariable* v = item->findVariableNamed(field))
                    out = float(legacy.atomToNumber(v->value, false));
            };
            number("fontSize", entry.fontSize);
            number("insideCutoff", entry.insideCutoff);
            number("outsideCutoff", entry.outsideCutoff);
            table->add(entry);
            invalidateRoot(root);
        }
        return;
    }
    case 2:
        makeStringAtom(&call.result, &legacy, TextRendererSettings::antiAliasType(*player), version);
        return;
    case 3:
        TextRendererSettings::setAntiAliasType(*player, caller, legacy.atomToText(call.argument(0)));
        return;
    case 4:
        ScriptAtom::assign(&call.result, ScriptAtom::fromNumber(TextRendererSettings::maxLevel(*player),
                                                                player->legacyCollector()));
        return;
    case 5:
        TextRendererSettings::setMaxLevel(*player, legacy.atomToNumber(call.argument(0), false));
        return;
    case 10:
        makeStringAtom(&call.result, &legacy, TextRendererSettings::displayMode(), version);
        return;
    case 11:
        if (call.argumentCount == 1 && call.argument(0).unboxed().isStringLike())
            TextRendererSettings::setLegacyDisplayMode(*player);
        return;
    default:
        return;
    }
}

} // namespace

bool TextRendererSettings::registerLegacyNatives() {
    return registerLegacyNativeHandler(2150, textRendererNatives) &&
           registerLegacyNativeHandler(2151, textRendererNatives);
}

namespace {
// Filled before any player exists (the table is read-only from then on).
const bool kTextRendererRegistered = TextRendererSettings::registerLegacyNatives();
} // namespace

} // namespace player
