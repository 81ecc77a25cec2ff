#include "api/text/TextEngineFormats.h"

#include <cmath>

#include "api/system/shared/ApiRoutines.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/CharacterRecord.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/glyphs/TextEngineContext.h"
#include "player/fonts/layout/UnicodeData.h"
#include "player/text/device/DeviceFontSet.h"
#include "player/text/device/PlatformEDevice.h"
#include "vm/core/String.h"
#include "vm/core/UTF16StringCopy.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

#define TABLE_COUNT(t) int32_t(sizeof(t) / sizeof((t)[0]))

const EngineEnumName kBaselines[] = {
    {"ideographicTop", 0}, {"ideographicCenter", 1}, {"ideographicBottom", 2},  {"roman", 3},
    {"ascent", 4},         {"descent", 5},           {"useDominantBaseline", 6}};
const EngineEnumName kBreakOpportunities[] = {{"auto", 0}, {"none", 1}, {"any", 2}, {"all", 3}};
const EngineEnumName kDigitCases[] = {{"default", 0}, {"lining", 1}, {"oldStyle", 2}};
const EngineEnumName kDigitWidths[] = {{"default", 0}, {"proportional", 1}, {"tabular", 2}};
const EngineEnumName kLigatureLevels[] = {
    {"none", 0}, {"minimum", 1}, {"common", 3}, {"uncommon", 7}, {"exotic", 15}};
const EngineEnumName kKernings[] = {{"off", 0}, {"on", 1}, {"auto", 2}};
const EngineEnumName kRotations[] = {
    {"rotate0", 0}, {"rotate270", 1}, {"rotate180", 2}, {"rotate90", 3}, {"auto", 4}};
const EngineEnumName kTypographicCases[] = {{"default", 0},         {"title", 1},     {"caps", 2},
                                            {"smallCaps", 3},       {"uppercase", 4}, {"lowercase", 5},
                                            {"capsAndSmallCaps", 6}};
const EngineEnumName kRenderingModes[] = {{"cff", 0}, {"normal", 1}};
const EngineEnumName kFontLookups[] = {{"device", 0}, {"embeddedCFF", 1}};
const EngineEnumName kPostures[] = {{"normal", 0}, {"italic", 1}};
const EngineEnumName kWeights[] = {{"normal", 0}, {"bold", 1}};
const EngineEnumName kHintings[] = {{"none", 0}, {"horizontalStem", 1}};
const EngineEnumName kLineJustifications[] = {
    {"unjustified", 0}, {"allButLast", 1}, {"allIncludingLast", 2}, {"allButMandatoryBreak", 3}};
const EngineEnumName kJustificationStyles[] = {
    {"pushInKinsoku", 0}, {"pushOutOnly", 1}, {"prioritizeLeastAdjustment", 2}};
const EngineEnumName kTabAlignments[] = {{"start", 0}, {"center", 1}, {"end", 2}, {"decimal", 3}};

// The code of an accepted name (exact and case-sensitive): null raises
// 2007 and any other name 2008, both naming the property.
int32_t codeOf(Toplevel* t, String* value, const char* property, const EngineEnumName* table, int32_t count) {
    if (!value) t->raiseNullArgumentError(property);
    for (int32_t i = 0; i < count; ++i)
        if (value->matchesLatin1(table[i].name, -1)) return table[i].code;
    t->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, property);
}

String* nameOf(QvmCore* core, int32_t code, const EngineEnumName* table, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (table[i].code == code) return core->internStaticLatin1(table[i].name);
    return nullptr;
}

std::string utf8Of(String* value) {
    UTF8StringCopy text(value);
    return std::string(text.c_str());
}

String* stringOf(QvmCore* core, const std::string& text) {
    return core->internFromUTF8(text.data(), int32_t(text.size()));
}

player::TextEngineContext* engineContext(Toplevel* t) {
    auto* c = dynamic_cast<player::PlayerQvmCore*>(t->core());
    player::CorePlayer* p = c ? c->player() : nullptr;
    if (!p) return nullptr;
    return player::getTextEngineContext(p->globals(), player::scriptCallerErrors());
}

// The face of a device font of that exact name and style, opened through
// the engine's device font set (which keeps it); null when there is none.
::fonts::FontFace* deviceFace(player::TextEngineContext* context, const std::string& name, bool bold,
                              bool italic) {
    player::TextEngineFontSet* set = context ? context->fontSet() : nullptr;
    if (!set || name.empty()) return nullptr;
    std::u16string units;
    for (size_t i = 0; i < name.size();) {
        // The names are UTF-8; decode them to UTF-16 units.
        const uint8_t b = uint8_t(name[i]);
        uint32_t code = b;
        size_t n = 1;
        if (b >= 0xF0 && i + 3 < name.size()) {
            code = (b & 7u) << 18 | (uint8_t(name[i + 1]) & 63u) << 12 | (uint8_t(name[i + 2]) & 63u) << 6 |
                   (uint8_t(name[i + 3]) & 63u);
            n = 4;
        } else if (b >= 0xE0 && i + 2 < name.size()) {
            code = (b & 15u) << 12 | (uint8_t(name[i + 1]) & 63u) << 6 | (uint8_t(name[i + 2]) & 63u);
            n = 3;
        } else if (b >= 0xC0 && i + 1 < name.size()) {
            code = (b & 31u) << 6 | (uint8_t(name[i + 1]) & 63u);
            n = 2;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(char16_t(0xD800 + (code >> 10)));
            units.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(char16_t(code));
        }
        i += n;
    }
    int32_t err = 0;
    return set->resolve(units.data(), uint32_t(units.size()), bold, italic, &err);
}

// The face of an embedded compact font of the calling content file.
::fonts::FontFace* embeddedFace(Toplevel* t, const std::string& name, int32_t style) {
    player::ScriptPlayer* file = player::currentScriptPlayer(t);
    player::CharacterRecord* font = file && !name.empty() ? file->findFont(name, style, true, 0) : nullptr;
    if (!font || font->tagCode != player::CharacterRecord::kCompactFontTag) return nullptr;
    return player::TextEngineContext::faceOfFont(font->engineFont());
}

std::string trimmedSpaces(const std::string& text, size_t begin, size_t end) {
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    return text.substr(begin, end - begin);
}

#define ENUM_CODE(value, property, table) codeOf(toplevel(), value, property, table, TABLE_COUNT(table))
#define ENUM_NAME(code, table) nameOf(core(), code, table, TABLE_COUNT(table))

} // namespace

// ---- FontDescription

ScriptObject* FontDescriptionObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(FontDescriptionObject)))
        FontDescriptionObject(cls->ivtable(), cls->prototype());
}

void FontDescriptionObject::checkUnlocked() {
    if (locked) toplevel()->raiseIllegalOperationError(kFontDescriptionLockedError);
}

String* FontDescriptionObject::get_renderingMode() {
    return ENUM_NAME(renderingMode, kRenderingModes);
}
void FontDescriptionObject::set_renderingMode(String* value) {
    checkUnlocked();
    renderingMode = ENUM_CODE(value, "renderingMode", kRenderingModes);
}
String* FontDescriptionObject::get_fontLookup() {
    return ENUM_NAME(fontLookup, kFontLookups);
}
void FontDescriptionObject::set_fontLookup(String* value) {
    checkUnlocked();
    fontLookup = ENUM_CODE(value, "fontLookup", kFontLookups);
}
String* FontDescriptionObject::get_fontName() {
    return stringOf(core(), fontName);
}
void FontDescriptionObject::set_fontName(String* value) {
    checkUnlocked();
    if (!value) toplevel()->raiseNullArgumentError("fontName");
    fontName = utf8Of(value);
}
String* FontDescriptionObject::get_fontPosture() {
    return ENUM_NAME(fontPosture, kPostures);
}
void FontDescriptionObject::set_fontPosture(String* value) {
    checkUnlocked();
    fontPosture = uint8_t(ENUM_CODE(value, "fontPosture", kPostures));
}
String* FontDescriptionObject::get_fontWeight() {
    return ENUM_NAME(fontWeight, kWeights);
}
void FontDescriptionObject::set_fontWeight(String* value) {
    checkUnlocked();
    fontWeight = uint8_t(ENUM_CODE(value, "fontWeight", kWeights));
}
String* FontDescriptionObject::get_cffHinting() {
    return ENUM_NAME(cffHinting, kHintings);
}
void FontDescriptionObject::set_cffHinting(String* value) {
    checkUnlocked();
    cffHinting = ENUM_CODE(value, "cffHinting", kHintings);
}
void FontDescriptionObject::set_locked(bool value) {
    checkUnlocked();
    locked = value ? 1 : 0;
}

// ---- ElementFormat

ScriptObject* ElementFormatObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(ElementFormatObject)))
        ElementFormatObject(cls->ivtable(), cls->prototype());
}

bool ElementFormatObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) fontDescription_.trace(gc);
    return more;
}

void ElementFormatObject::checkUnlocked() {
    if (locked) toplevel()->raiseIllegalOperationError(kElementFormatLockedError);
}

String* ElementFormatObject::get_alignmentBaseline() {
    return ENUM_NAME(alignmentBaseline, kBaselines);
}
void ElementFormatObject::set_alignmentBaseline(String* value) {
    checkUnlocked();
    alignmentBaseline = ENUM_CODE(value, "alignmentBaseline", kBaselines);
}
void ElementFormatObject::set_alpha(double value) {
    checkUnlocked();
    alpha = std::isnan(value) || value < 0 ? 0.0 : value > 1 ? 1.0 : value;
}
void ElementFormatObject::set_baselineShift(double value) {
    checkUnlocked();
    baselineShift = value;
}
String* ElementFormatObject::get_breakOpportunity() {
    return ENUM_NAME(breakOpportunity, kBreakOpportunities);
}
void ElementFormatObject::set_breakOpportunity(String* value) {
    checkUnlocked();
    breakOpportunity = ENUM_CODE(value, "breakOpportunity", kBreakOpportunities);
}
void ElementFormatObject::set_color(uint32_t value) {
    checkUnlocked();
    color = value;
}
String* ElementFormatObject::get_dominantBaseline() {
    return ENUM_NAME(dominantBaseline, kBaselines);
}
void ElementFormatObject::set_dominantBaseline(String* value) {
    checkUnlocked();
    // The dominant baseline names a baseline itself: "useDominantBaseline"
    // (the last row) is not accepted here.
    dominantBaseline = codeOf(toplevel(), value, "dominantBaseline", kBaselines, TABLE_COUNT(kBaselines) - 1);
}
void ElementFormatObject::set_fontDescription(FontDescriptionObject* value) {
    checkUnlocked();
    if (!value) toplevel()->raiseNullArgumentError("fontDescription");
    fontDescription_ = value;
    if (!value->locked) value->set_locked(true);
}
String* ElementFormatObject::get_digitCase() {
    return ENUM_NAME(digitCase, kDigitCases);
}
void ElementFormatObject::set_digitCase(String* value) {
    checkUnlocked();
    digitCase = ENUM_CODE(value, "digitCase", kDigitCases);
}
String* ElementFormatObject::get_digitWidth() {
    return ENUM_NAME(digitWidth, kDigitWidths);
}
void ElementFormatObject::set_digitWidth(String* value) {
    checkUnlocked();
    digitWidth = ENUM_CODE(value, "digitWidth", kDigitWidths);
}
String* ElementFormatObject::get_ligatureLevel() {
    return ENUM_NAME(ligatureLevel, kLigatureLevels);
}
void ElementFormatObject::set_ligatureLevel(String* value) {
    checkUnlocked();
    ligatureLevel = ENUM_CODE(value, "ligatureLevel", kLigatureLevels);
}
void ElementFormatObject::set_fontSize(double value) {
    checkUnlocked();
    if (std::isnan(value)) value = 0.0;
    if (value < 0) toplevel()->raiseArgumentError(kInvalidParameterError);
    fontSize = value;
}
String* ElementFormatObject::get_kerning() {
    return ENUM_NAME(kerning, kKernings);
}
void ElementFormatObject::set_kerning(String* value) {
    checkUnlocked();
    kerning = ENUM_CODE(value, "kerning", kKernings);
}
String* ElementFormatObject::get_locale() {
    return stringOf(core(), locale);
}
void ElementFormatObject::set_locale(String* value) {
    checkUnlocked();
    if (!value) toplevel()->raiseNullArgumentError("locale");
    locale = utf8Of(value);
    engineLocale_ = nullptr;
}
String* ElementFormatObject::get_textRotation() {
    return ENUM_NAME(textRotation, kRotations);
}
void ElementFormatObject::set_textRotation(String* value) {
    checkUnlocked();
    textRotation = ENUM_CODE(value, "textRotation", kRotations);
}
void ElementFormatObject::set_trackingRight(double value) {
    checkUnlocked();
    trackingRight = std::isnan(value) ? 0.0 : value;
}
void ElementFormatObject::set_trackingLeft(double value) {
    checkUnlocked();
    trackingLeft = std::isnan(value) ? 0.0 : value;
}
String* ElementFormatObject::get_typographicCase() {
    return ENUM_NAME(typographicCase, kTypographicCases);
}
void ElementFormatObject::set_typographicCase(String* value) {
    checkUnlocked();
    typographicCase = ENUM_CODE(value, "typographicCase", kTypographicCases);
}
void ElementFormatObject::set_locked(bool value) {
    checkUnlocked();
    locked = value ? 1 : 0;
}

const fonts::LocaleRecord* ElementFormatObject::engineLocale() {
    if (engineLocale_) return engineLocale_;
    const fonts::LocaleRecord* found = nullptr;
    if (!locale.empty()) found = fonts::parseLocale(locale.c_str(), int32_t(locale.size()));
    if (!found) found = fonts::parseLocale("en", 2);
    engineLocale_ = found;
    return found;
}

::fonts::FontFace* resolveFontDescription(Toplevel* t, FontDescriptionObject* description) {
    player::TextEngineContext* context = engineContext(t);
    if (!context) return nullptr;
    const int32_t style = (description->fontWeight ? 1 : 0) | (description->fontPosture ? 2 : 0);
    const std::string& names = description->fontName;
    size_t begin = 0;
    while (begin <= names.size()) {
        size_t end = names.find(',', begin);
        if (end == std::string::npos) end = names.size();
        const std::string name = trimmedSpaces(names, begin, end);
        if (!name.empty()) {
            ::fonts::FontFace* face =
                description->fontLookup == 1
                    ? embeddedFace(t, name, style)
                    : deviceFace(context, player::richtext::mapEngineDeviceFontName(name), style & 1,
                                 style & 2);
            if (face) return face;
        }
        begin = end + 1;
    }
    return context->fallbackFace(player::scriptCallerErrors());
}

ScriptObject* ElementFormatObject::getFontMetrics() {
    Toplevel* t = toplevel();
    FontDescriptionObject* description = fontDescription_;
    ::fonts::FontFace* face = description ? resolveFontDescription(t, description) : nullptr;
    if (!face || face->unitsPerEm <= 0) player::raiseTextEngineError(2, player::scriptCallerErrors());
    auto* c = dynamic_cast<player::PlayerQvmCore*>(core());
    ClassClosure* cls = c ? c->playerClass(t, "vantel.text.engine:FontMetrics") : nullptr;
    if (!cls) return nullptr;
    const double u = face->unitsPerEm;
    const double size = fontSize;
    const double box[4] = {face->xMin / u * size, -face->yMax / u * size,
                           (face->xMax - face->xMin) / u * size, (face->yMax - face->yMin) / u * size};
    ScriptObject* emBox = player::newRectangleOf(t, box);
    Atom argv[11] = {nullObjectAtom,
                     emBox ? emBox->atom() : nullObjectAtom,
                     core()->doubleToAtom(-face->strikeoutPosition / u * size),
                     core()->doubleToAtom(face->strikeoutSize / u * size),
                     core()->doubleToAtom(-face->underlinePosition / u * size),
                     core()->doubleToAtom(face->underlineThickness / u * size),
                     core()->doubleToAtom(face->subscript[3] / u),
                     core()->doubleToAtom(face->subscript[1] / u),
                     core()->doubleToAtom(-face->superscript[3] / u),
                     core()->doubleToAtom(face->superscript[1] / u),
                     core()->doubleToAtom(face->lineGap / u * size)};
    return QvmCore::atomToScriptObject(cls->construct(10, argv));
}

// ---- Compatibility questions

namespace {

int32_t styleOf(Toplevel* t, String* fontWeight, String* fontPosture) {
    if (!fontWeight) t->raiseNullArgumentError("fontWeight");
    if (!fontPosture) t->raiseNullArgumentError("fontPosture");
    const int32_t bold = codeOf(t, fontWeight, "fontWeight", kWeights, TABLE_COUNT(kWeights));
    const int32_t italic = codeOf(t, fontPosture, "fontPosture", kPostures, TABLE_COUNT(kPostures));
    return bold | italic << 1;
}

} // namespace

bool FontDescriptionClass::isFontCompatible(String* fontName, String* fontWeight, String* fontPosture) {
    if (!fontName || fontName->length() == 0) return false;
    Toplevel* t = toplevel();
    const int32_t style = styleOf(t, fontWeight, fontPosture);
    if (!engineContext(t)) return false;
    return embeddedFace(t, utf8Of(fontName), style) != nullptr;
}

bool FontDescriptionClass::isDeviceFontCompatible(String* fontName, String* fontWeight, String* fontPosture) {
    Toplevel* t = toplevel();
    if (!fontName) t->raiseNullArgumentError("fontName");
    const int32_t style = styleOf(t, fontWeight, fontPosture);
    return deviceFace(engineContext(t), utf8Of(fontName), style & 1, style & 2) != nullptr;
}

// ---- Justifiers

ScriptObject* TextJustifierObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(TextJustifierObject)))
        TextJustifierObject(cls->ivtable(), cls->prototype());
}

bool TextJustifierObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) locale_.trace(gc);
    return more;
}

void TextJustifierObject::setLocale(String* locale) {
    if (!locale) toplevel()->raiseNullArgumentError("locale");
    if (locale->length() < 2) toplevel()->raiseArgumentError(kInvalidParameterError);
    locale_ = core()->internStringObject(locale);
}

String* TextJustifierObject::get_lineJustification() {
    return ENUM_NAME(lineJustification, kLineJustifications);
}
void TextJustifierObject::set_lineJustification(String* value) {
    lineJustification = ENUM_CODE(value, "lineJustification", kLineJustifications);
}

ScriptObject* SpaceJustifierObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(SpaceJustifierObject)))
        SpaceJustifierObject(cls->ivtable(), cls->prototype());
}

// The three spacings stay ordered minimum <= optimum <= maximum; NaN fails
// no comparison and is stored.
void SpaceJustifierObject::set_minimumSpacing(double value) {
    if (value < 0 || value > optimumSpacing) toplevel()->raiseArgumentError(kInvalidParameterError);
    minimumSpacing = value;
}
void SpaceJustifierObject::set_optimumSpacing(double value) {
    if (value < minimumSpacing || value > maximumSpacing)
        toplevel()->raiseArgumentError(kInvalidParameterError);
    optimumSpacing = value;
}
void SpaceJustifierObject::set_maximumSpacing(double value) {
    if (value < optimumSpacing) toplevel()->raiseArgumentError(kInvalidParameterError);
    maximumSpacing = value;
}
void SpaceJustifierObject::cloneSpacing(SpaceJustifierObject* source) {
    if (!source) toplevel()->raiseNullArgumentError("source");
    minimumSpacing = source->minimumSpacing;
    optimumSpacing = source->optimumSpacing;
    maximumSpacing = source->maximumSpacing;
}

ScriptObject* EastAsianJustifierObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(EastAsianJustifierObject)))
        EastAsianJustifierObject(cls->ivtable(), cls->prototype());
}

String* EastAsianJustifierObject::get_justificationStyle() {
    return ENUM_NAME(justificationStyle, kJustificationStyles);
}
void EastAsianJustifierObject::set_justificationStyle(String* value) {
    justificationStyle = ENUM_CODE(value, "justificationStyle", kJustificationStyles);
}

// ---- TabStop

ScriptObject* TabStopObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(TabStopObject)))
        TabStopObject(cls->ivtable(), cls->prototype());
}

bool TabStopObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) decimalAlignmentToken_.trace(gc);
    return more;
}

String* TabStopObject::get_alignment() {
    return ENUM_NAME(alignment, kTabAlignments);
}
void TabStopObject::set_alignment(String* value) {
    alignment = ENUM_CODE(value, "alignment", kTabAlignments);
}
void TabStopObject::set_position(double value) {
    if (value < 0) toplevel()->raiseArgumentError(kInvalidParameterError);
    position = value;
}
void TabStopObject::set_decimalAlignmentToken(String* value) {
    if (!value) toplevel()->raiseNullArgumentError("decimalAlignmentToken");
    decimalAlignmentToken_ = core()->internStringObject(value);
}

} // namespace qvmplus
