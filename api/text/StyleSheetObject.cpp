#include "api/text/StyleSheetObject.h"

#include <string>

#include "api/text/TextFormatObject.h"
#include "player/core/DisplayListManager.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/text/richedit/CssText.h"
#include "player/text/richedit/TextFormatRecord.h"
#include "vm/classes/ObjectClass.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

using player::richtext::TextFormatRecord;

namespace {

std::string sheetUtf8Of(String* s) {
    return std::string(UTF8StringCopy(s).c_str());
}

String* sheetTextOf(QvmCore* core, const std::string& s) {
    return core->internFromUTF8(s.data(), int32_t(s.size()));
}

ScriptObject* newSheetObject(Toplevel* t) {
    return static_cast<ObjectClass*>(t->objectClass())->newObject();
}

// Children before their parent, siblings in order.
void reapplyUnder(player::SObject* node, const StyleSheetObject* sheet) {
    for (player::SObject* n = node; n; n = n->nextSibling) {
        if (n->firstChild) reapplyUnder(n->firstChild, sheet);
        if (n->kind != player::kEditTextChar) continue;
        auto* field = dynamic_cast<player::richtext::RichEdit*>(n->richEdit());
        auto* attached = field ? dynamic_cast<const ScriptStyleSheet*>(field->styleSheet()) : nullptr;
        if (!attached || attached->sheet() != sheet) continue;
        field->reapplyStyleSheet();
        n->invalidate(player::kNodeChanged, nullptr);
    }
}

} // namespace

ScriptObject* StyleSheetObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(StyleSheetObject)))
        StyleSheetObject(cls->ivtable(), cls->prototype());
}

bool StyleSheetObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) styles_.trace(gc);
    return more;
}

Atom StyleSheetObject::get__styles() {
    return styles_ ? styles_->atom() : nullObjectAtom;
}

void StyleSheetObject::set__styles(Atom value) {
    if (!atomIsObject(value) || atomIsNull(value))
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kWrongTypeError,
                                      core()->internStaticLatin1("0"), core()->internStaticLatin1("Object"));
    styles_ = QvmCore::atomToScriptObject(value);
}

void StyleSheetObject::_update() {
    auto* playerCore = dynamic_cast<player::PlayerQvmCore*>(core());
    player::CorePlayer* p = playerCore ? playerCore->player() : nullptr;
    if (!p) return;
    player::CoreListIterator lists;
    lists.init(&displayListsOf(*p), false);
    while (player::DisplayList* list = lists.next())
        if (list->rootNode()) reapplyUnder(list->rootNode(), this);
}

Atom StyleSheetObject::_parseCSSInternal(String* cssText) {
    if (!cssText) return nullObjectAtom;
    player::richtext::CssSheet sheet;
    if (!player::richtext::parseCssText(sheetUtf8Of(cssText), sheet)) return nullObjectAtom;
    Toplevel* t = toplevel();
    ScriptObject* result = newSheetObject(t);
    for (const auto& [selector, style] : sheet.styles) {
        ScriptObject* object = newSheetObject(t);
        for (const auto& [name, value] : style.properties)
            object->setPropertyByName(core()->internStringObject(sheetTextOf(core(), name))->atom(),
                                      sheetTextOf(core(), value)->atom());
        result->setPropertyByName(core()->internStringObject(sheetTextOf(core(), selector))->atom(),
                                  object->atom());
    }
    return result->atom();
}

String* StyleSheetObject::_parseCSSFontFamily(String* fontFamily) {
    if (!fontFamily) return nullptr;
    std::string names;
    if (!player::richtext::parseCssFontFamily(sheetUtf8Of(fontFamily), names)) return nullptr;
    return sheetTextOf(core(), names);
}

uint32_t StyleSheetObject::_parseColor(String* color) {
    return color ? player::richtext::parseCssColor(sheetUtf8Of(color)) : 0;
}

const TextFormatRecord* StyleSheetObject::styleFor(const std::string& name) {
    if (!styles_) return nullptr;
    std::string key = name;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    QvmCore* c = core();
    TryFrame frame(c);
    try {
        const Atom value = styles_->getPropertyByName(c->internStringObject(sheetTextOf(c, key))->atom());
        if (atomIsNull(value) || atomIsUndefined(value)) return nullptr;
        auto* format = atomIsObject(value)
                           ? dynamic_cast<TextFormatObject*>(QvmCore::atomToScriptObject(value))
                           : nullptr;
        if (!format)
            toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kWrongTypeError,
                                          c->internStaticLatin1("0"), c->internStaticLatin1("TextFormat"));
        return &format->record;
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        if (auto* playerCore = dynamic_cast<player::PlayerQvmCore*>(c))
            playerCore->reportUncaughtErrorFor(thrown.exception, this);
        return nullptr;
    }
}

bool ScriptStyleSheet::applyStyle(const std::string& key, player::richtext::ECharFormat& charFormat,
                                  player::richtext::EParaFormat& paraFormat, int32_t& display) const {
    const TextFormatRecord* style = sheet_->styleFor(key);
    if (!style) return false;
    style->toCharFormat(charFormat, version_, capSizes_);
    style->toParaFormat(paraFormat);
    if (style->display != TextFormatRecord::kDisplayUnset) display = style->display;
    return true;
}

bool ScriptStyleSheet::applyToRange(const std::string& key, player::richtext::RichEdit& field, int32_t begin,
                                    int32_t end) const {
    const TextFormatRecord* style = sheet_->styleFor(key);
    if (!style) return false;
    style->applyToRange(field, begin, end, capSizes_);
    return true;
}

} // namespace qvmplus
