#include "api/text/FontObject.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "api/system/PlayerToplevel.h"
#include "api/system/SymbolLookup.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/text/FontDefinitions.h"
#include "host/uikit/Font.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerUrlChecks.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/UTF16StringCopy.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr const char* kDeviceType = "device";

String* fontText(Toplevel* toplevel, const std::string& s) {
    return toplevel->core()->internFromUTF8(s.data(), int32_t(s.size()));
}

// The font definition the class (or its nearest linked base) stands for.
player::CharacterRecord* linkedFont(Toplevel* toplevel, Traits* instanceTraits) {
    player::CharacterRecord* found =
        player::findSymbolForClass(toplevel, instanceTraits, player::kAnySymbolKind);
    return found && found->kind == player::kFontChar ? found : nullptr;
}

// A new object of cls through its constructor, as a font object; null when
// the class makes something else.
FontObject* newFontOf(ClassClosure* cls) {
    Atom argv[1] = {nullObjectAtom};
    return dynamic_cast<FontObject*>(QvmCore::atomToScriptObject(cls->construct(0, argv)));
}

// The font definitions of a file's classic table, then of its compact one,
// each once, in the order of their table keys.
std::vector<player::CharacterRecord*> fileFonts(player::ScriptPlayer* file) {
    std::vector<player::CharacterRecord*> fonts;
    for (bool compact : {false, true}) {
        std::vector<std::pair<std::string, player::CharacterRecord*>> table(file->fontTable(compact).begin(),
                                                                            file->fontTable(compact).end());
        std::sort(table.begin(), table.end());
        for (auto& [key, record] : table)
            if (record && std::find(fonts.begin(), fonts.end(), record) == fonts.end())
                fonts.push_back(record);
    }
    return fonts;
}

// The content files loaded into nodes below the file's root, in the order
// of the tree (each the root timeline of its own file).
std::vector<player::ScriptPlayer*> childFiles(player::ScriptPlayer* file) {
    std::vector<player::ScriptPlayer*> children;
    player::ScriptThread* timeline = file->rootTimeline();
    player::SObject* root = timeline ? timeline->rootNode() : nullptr;
    std::vector<player::SObject*> pending;
    for (player::SObject* n = root ? root->firstChild : nullptr; n; n = n->nextSibling) pending.push_back(n);
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        player::SObject* n = pending.back();
        pending.pop_back();
        auto* t = dynamic_cast<player::ScriptThread*>(n->timeline);
        player::ScriptPlayer* owner = t ? t->owner() : nullptr;
        if (owner && owner != file && owner->rootTimeline() == t) {
            // Its own children are its file's to list.
            if (std::find(children.begin(), children.end(), owner) == children.end())
                children.push_back(owner);
            continue;
        }
        const size_t at = pending.size();
        for (player::SObject* c = n->firstChild; c; c = c->nextSibling) pending.push_back(c);
        std::reverse(pending.begin() + std::ptrdiff_t(at), pending.end());
    }
    return children;
}

// The file, then the files it imports from and the files loaded into it,
// depth first, each once.
void collectFiles(player::ScriptPlayer* file, std::vector<player::ScriptPlayer*>& out) {
    if (!file || std::find(out.begin(), out.end(), file) != out.end()) return;
    out.push_back(file);
    for (player::ScriptPlayer* imported : file->importedPlayers()) collectFiles(imported, out);
    for (player::ScriptPlayer* child : childFiles(file)) collectFiles(child, out);
}

} // namespace

ScriptObject* FontObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(FontObject))) FontObject(cls->ivtable(), cls->prototype());
}

FontObject::~FontObject() {
    key_.clear();
    fontName_.clear();
    fontType_.clear();
    fontStyle_.clear();
}

bool FontObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        key_.trace(gc);
        fontName_.trace(gc);
        fontType_.trace(gc);
        fontStyle_.trace(gc);
    }
    return more;
}

bool FontObject::bindDefinition(player::CharacterRecord* font) {
    player::FontDescription d;
    if (!player::describeFontDefinition(font, d)) return false;
    fontName_ = fontText(toplevel(), d.name);
    fontStyle_ = core()->internStaticLatin1(player::fontStyleName(d.style));
    fontType_ = core()->internStaticLatin1(d.compact ? "embeddedCFF" : "embedded");
    key_ = d.name.empty() ? nullptr : fontText(toplevel(), player::fontKey(d));
    return true;
}

void FontObject::bindDeviceFamily(const std::string& family) {
    fontName_ = fontText(toplevel(), family);
    fontStyle_ = core()->internStaticLatin1("regular");
    fontType_ = core()->internStaticLatin1(kDeviceType);
    key_ = nullptr;
}

void FontObject::ensureBound() {
    if (fontName_ || fontType_) return;
    if (player::CharacterRecord* font = linkedFont(toplevel(), traits())) bindDefinition(font);
}

String* FontObject::get_fontName() {
    ensureBound();
    return fontName_.get();
}

String* FontObject::get_fontStyle() {
    ensureBound();
    return fontStyle_.get();
}

String* FontObject::get_fontType() {
    ensureBound();
    return fontType_.get();
}

player::CharacterRecord* FontObject::definition() {
    if (player::CharacterRecord* font = linkedFont(toplevel(), traits())) return font;
    if (!key_) return nullptr;
    player::ScriptPlayer* file = player::currentScriptPlayer(toplevel());
    if (!file) return nullptr;
    const bool compact = fontType_ && std::string(UTF8StringCopy(fontType_.get()).c_str()) == "embeddedCFF";
    const std::string key = std::string(UTF8StringCopy(key_.get()).c_str());
    for (auto& [tableKey, record] : file->fontTable(compact)) {
        player::FontDescription d;
        if (player::describeFontDefinition(record, d) && d.compact == compact && player::fontKey(d) == key)
            return record;
    }
    return nullptr;
}

bool FontObject::hasGlyphs(String* str) {
    player::checkNullArgument(toplevel(), str, "string");
    player::CharacterRecord* font = definition();
    if (!font || !player::fontHasGlyphTable(font)) return false;
    UTF16StringCopy units(str);
    for (int32_t i = 0; i < units.length; ++i)
        if (!player::fontHasGlyph(font, units.units[i])) return false;
    return true;
}

ArrayObject* FontClass::enumerateFonts(bool enumerateDeviceFonts) {
    Toplevel* t = toplevel();
    auto* out = static_cast<ArrayClass*>(t->arrayClass())->newArray();
    auto add = [&](FontObject* font) {
        Atom value = font->atom();
        out->push(&value, 1);
    };
    std::vector<player::ScriptPlayer*> files;
    collectFiles(player::currentScriptPlayer(t), files);
    for (player::ScriptPlayer* file : files)
        for (player::CharacterRecord* record : fileFonts(file)) {
            FontObject* font = newFontOf(this);
            if (font && font->bindDefinition(record) && font->key()) add(font);
        }
    if (auto* playerToplevel = dynamic_cast<player::PlayerToplevel*>(t))
        for (bool compact : {false, true})
            for (ScriptObject* registered : playerToplevel->registeredFonts(compact))
                if (auto* font = dynamic_cast<FontObject*>(registered)) add(font);
    if (!enumerateDeviceFonts) return out;
    auto* core = static_cast<player::PlayerQvmCore*>(t->core());
    player::CorePlayer* p = core->player();
    if (!p || player::urlChecksOf(*p).isDeviceFontEnumerationDisabled(player::currentSecurityContext(t)))
        return out;
    for (const std::string& family : hostuikit::Font::familyNames()) {
        FontObject* font = newFontOf(this);
        if (!font) continue;
        font->bindDeviceFamily(family);
        add(font);
    }
    return out;
}

void FontClass::registerFont(ClassClosure* font) {
    Toplevel* t = toplevel();
    player::checkNullArgument(t, font, "font");
    player::CharacterRecord* definition = linkedFont(t, font->itraits());
    FontObject* object = definition ? newFontOf(font) : nullptr;
    if (!object || !object->bindDefinition(definition) || !object->key())
        t->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidArgumentValueError,
                             core()->internStaticLatin1("font"));
    player::FontDescription d;
    player::describeFontDefinition(definition, d);
    if (auto* playerToplevel = dynamic_cast<player::PlayerToplevel*>(t))
        playerToplevel->registerFont(d.compact, std::string(UTF8StringCopy(object->key()).c_str()), object);
}

} // namespace qvmplus
