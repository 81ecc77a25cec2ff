// The legacy TextFormat (class id 110): a legacy object of kind 18 whose
// native data is a text format record, every property of which is set or
// unset. Method 0 constructs, methods 1 to 38 get and set the nineteen
// properties (getter 2k + 1, setter 2k + 2), method 43 measures text.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/ContentVersions.h"
#include "player/geometry/SRECT.h"
#include "player/legacy/LegacyConversions.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/text/device/ECharFormat.h"
#include "player/text/device/EParaFormat.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/TextFormatRecord.h"

namespace player {

namespace legacytextformat {

using richtext::TextFormatRecord;

constexpr uint32_t kTextFormatClass = 110;
constexpr uint8_t kTextFormatKind = 18;
constexpr uintptr_t kTextExtentMethod = 43;
// The most tab stops a format takes; a longer list is refused.
constexpr int32_t kMaxTabStops = 0x3FFFFFFF;

// The property names in method order; versions below 8 stop after
// "display".
const char kPropertyNames[] = "font\0size\0color\0url\0target\0bold\0italic\0underline\0align\0leftMargin\0"
                              "rightMargin\0indent\0leading\0blockIndent\0tabStops\0bullet\0display\0"
                              "kerning\0letterSpacing\0";
const char kOldPropertyNames[] =
    "font\0size\0color\0url\0target\0bold\0italic\0underline\0align\0leftMargin\0"
    "rightMargin\0indent\0leading\0blockIndent\0tabStops\0bullet\0display\0";

enum Property : int32_t {
    kFontProperty,
    kSizeProperty,
    kColorProperty,
    kUrlProperty,
    kTargetProperty,
    kBoldProperty,
    kItalicProperty,
    kUnderlineProperty,
    kAlignProperty,
    kLeftMarginProperty,
    kRightMarginProperty,
    kIndentProperty,
    kLeadingProperty,
    kBlockIndentProperty,
    kTabStopsProperty,
    kBulletProperty,
    kDisplayProperty,
    kKerningProperty,
    kLetterSpacingProperty,
    kPropertyCount
};

constexpr uint32_t kPropertyBits[kPropertyCount] = {TextFormatRecord::kFont,
                                                    TextFormatRecord::kSize,
                                                    TextFormatRecord::kColor,
                                                    TextFormatRecord::kUrl,
                                                    TextFormatRecord::kTarget,
                                                    TextFormatRecord::kBold,
                                                    TextFormatRecord::kItalic,
                                                    TextFormatRecord::kUnderline,
                                                    TextFormatRecord::kAlign,
                                                    TextFormatRecord::kLeftMargin,
                                                    TextFormatRecord::kRightMargin,
                                                    TextFormatRecord::kIndent,
                                                    TextFormatRecord::kLeading,
                                                    TextFormatRecord::kBlockIndent,
                                                    TextFormatRecord::kTabStops,
                                                    TextFormatRecord::kBullet,
                                                    0,
                                                    TextFormatRecord::kKerning,
                                                    TextFormatRecord::kLetterSpacing};

void releaseTextFormat(ScriptObject*, uintptr_t data) {
    delete reinterpret_cast<TextFormatRecord*>(data);
}

TextFormatRecord* recordOf(ScriptObject* object) {
    if (!object || object->kind() != kTextFormatKind) return nullptr;
    return reinterpret_cast<TextFormatRecord*>(object->nativeData());
}

int32_t callerVersion(LegacyPlayer& player, LegacyNativeCall& call) {
    ScriptPlayer* movie = call.caller ? call.caller->owner() : nullptr;
    return movie ? movie->contentVersion() : player.rootContentVersion();
}

// The nearest integer, halves upwards.
int32_t rounded(double value) {
    return doubleToInt32(std::floor(value + 0.5));
}

// At most 64 UTF-16 units of the name, cut before the first character a
// font name may not hold.
std::string fontNameOf(const std::string& text) {
    size_t end = 0;
    int32_t units = 0;
    while (end < text.size()) {
        const auto c = uint8_t(text[end]);
        if (c < 0x20 || c == '"' || c == '<' || c == '>' || c == '\\' || c == 0x7F) break;
        const size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        const int32_t needed = length == 4 ? 2 : 1;
        if (units + needed > int32_t(TextFormatRecord::kMaxFontUnits)) break;
        units += needed;
        end = std::min(text.size(), end + length);
    }
    return text.substr(0, end);
}

bool setAlignByName(TextFormatRecord& record, const std::string& text) {
    static const char* const kNames[] = {"left", "right", "center", "justify"};
    for (int32_t i = 0; i < 4; ++i)
        if (equalsNoCase(text.c_str(), kNames[i])) {
            record.align = i;
            return true;
        }
    return false;
}

// Margins: never negative. Indents: negative from version 8 on.
int32_t lengthValue(LegacyPlayer& player, ScriptAtom value, int32_t version, bool keepNegative) {
    if (version >= contentversion::kFractionalTextFormats) {
        const int32_t n = rounded(player.atomToNumber(value, false));
        return keepNegative || n > 0 ? n : 0;
    }
    const int32_t n = player.atomToInt32(value);
    return n > 0 ? n : 0;
}

int32_t* lengthField(TextFormatRecord& record, int32_t property) {
    switch (property) {
    case kLeftMarginProperty:
        return &record.leftMargin;
    case kRightMarginProperty:
        return &record.rightMargin;
    case kIndentProperty:
        return &record.indent;
    case kLeadingProperty:
        return &record.leading;
    case kBlockIndentProperty:
        return &record.blockIndent;
    default:
        return nullptr;
    }
}

// A tab-stop list from an array-like object; false when it is refused
// (the stops stay).
bool setTabStops(LegacyPlayer& player, TextFormatRecord& record, ScriptAtom value, int32_t version) {
    ScriptObject* list = player.atomToObject(value);
    if (!list) return false;
    ScriptVariable* lengthSlot = list->findVariableNamed("length");
    const double length = lengthSlot ? player.atomToNumber(lengthSlot->value, false) : 0;
    if (!(length >= 1)) {
        record.tabStops.clear();
        return false;
    }
    // A longer list than the heap can hold would end the player: refused.
    if (length > kMaxTabStops) return false;
    std::vector<int32_t> stops;
    const auto count = int32_t(length);
    stops.reserve(size_t(std::min(count, 4096)));
    for (int32_t i = 0; i < count; ++i) {
        ScriptAtom element = ScriptAtom::undefined();
        list->getElement(i, &element);
        stops.push_back(version < contentversion::kFractionalTextFormats
                            ? player.atomToInt32(element)
                            : rounded(player.atomToNumber(element, false)));
        ScriptAtom::release(&element);
    }
    record.tabStops = std::move(stops);
    record.mark(TextFormatRecord::kTabStops);
    return true;
}

void getProperty(LegacyPlayer& player, LegacyNativeCall& call, const TextFormatRecord& record,
                 int32_t property) {
    const int32_t version = player.rootContentVersion();
    if (property == kDisplayProperty) {
        static const char* const kDisplays[] = {"block", "inline", "none"};
        const int32_t display = record.display >= 0 && record.display <= 2 ? record.display : 0;
        makeStringAtom(&call.result, &player, kDisplays[display], version);
        return;
    }
    if (!record.has(kPropertyBits[property])) {
        ScriptAtom::setNull(&call.result);
        return;
    }
    switch (property) {
    case kFontProperty:
        makeStringAtom(&call.result, &player, record.font.c_str(), version);
        return;
    case kUrlProperty:
        makeStringAtom(&call.result, &player, record.url.c_str(), version);
        return;
    case kTargetProperty:
        makeStringAtom(&call.result, &player, record.target.c_str(), version);
        return;
    case kSizeProperty:
        makeIntAtom(&call.result, record.size, &player);
        return;
    case kColorProperty:
        makeIntAtom(&call.result, record.color, &player);
        return;
    case kBoldProperty:
        ScriptAtom::setBool(&call.result, record.bold != 0);
        return;
    case kItalicProperty:
        ScriptAtom::setBool(&call.result, record.italic != 0);
        return;
    case kUnderlineProperty:
        ScriptAtom::setBool(&call.result, record.underline != 0);
        return;
    case kBulletProperty:
        ScriptAtom::setBool(&call.result, record.bullet != 0);
        return;
    case kKerningProperty:
        ScriptAtom::setBool(&call.result, record.kerning != 0);
        return;
    case kLetterSpacingProperty:
        makeNumberAtom(&call.result, record.letterSpacing, &player);
        return;
    case kAlignProperty:
        if (const char* name = TextFormatRecord::nameOfAlign(record.align))
            makeStringAtom(&call.result, &player, name, version);
        return;
    case kTabStopsProperty: {
        RCScriptAtom made(ScriptAtom::newArray(&player));
        ScriptObject* array = made.get().asObject();
        if (!array) return;
        for (size_t i = 0; i < record.tabStops.size(); ++i)
            array->setElement(int32_t(i), ScriptAtom::fromInt(record.tabStops[i], player.collector()));
        ScriptAtom::assignCounted(&call.result, made.get());
        return;
    }
    default:
        if (const int32_t* field = lengthField(const_cast<TextFormatRecord&>(record), property))
            makeIntAtom(&call.result, *field, &player);
        return;
    }
}

void setProperty(LegacyPlayer& player, LegacyNativeCall& call, TextFormatRecord& record, int32_t property) {
    if (call.argumentCount < 1) return;
    const ScriptAtom value = call.argument(0);
    const ScriptAtom plain = value.unboxed();
    const int32_t version = callerVersion(player, call);
    const uint32_t bit = kPropertyBits[property];
    if (property != kAlignProperty && property != kDisplayProperty &&
        (plain.isUndefined() || plain.isNull())) {
        record.unmark(bit);
        return;
    }
    switch (property) {
    case kFontProperty:
        record.font = fontNameOf(player.atomToText(value));
        break;
    case kSizeProperty:
        record.size = version >= contentversion::kFractionalTextFormats
                          ? rounded(player.atomToNumber(value, false))
                          : player.atomToInt32(value);
        break;
    case kColorProperty:
        record.color = player.atomToInt32(value);
        break;
    case kUrlProperty:
        record.url = player.atomToText(value);
        break;
    case kTargetProperty:
        record.target = player.atomToText(value);
        break;
    case kBoldProperty:
        record.bold = player.atomToBoolean(value) ? 1 : 0;
        break;
    case kItalicProperty:
        record.italic = player.atomToBoolean(value) ? 1 : 0;
        break;
    case kUnderlineProperty:
        record.underline = player.atomToBoolean(value) ? 1 : 0;
        break;
    case kBulletProperty:
        record.bullet = player.atomToBoolean(value) ? 1 : 0;
        break;
    case kKerningProperty:
        record.kerning = player.atomToBoolean(value) ? 1 : 0;
        break;
    case kLetterSpacingProperty:
        record.letterSpacing = player.atomToNumber(value, false);
        break;
    case kAlignProperty:
        if (!setAlignByName(record, player.atomToText(value))) return;
        break;
    case kDisplayProperty: {
        const std::string text = player.atomToText(value);
        record.display = text == "inline" ? 1 : text == "none" ? 2 : 0;
        return;
    }
    case kTabStopsProperty:
        setTabStops(player, record, value, version);
        return;
    default: {
        int32_t* field = lengthField(record, property);
        if (!field) return;
        const bool margin = property == kLeftMarginProperty || property == kRightMarginProperty;
        *field = lengthValue(player, value, version, !margin);
        break;
    }
    }
    record.mark(bit);
}

void construct(LegacyPlayer& player, LegacyNativeCall& call) {
    ScriptObject* self = call.player->atomToObject(call.thisAtom);
    if (!self) return;
    makeTextFormatObject(self, player);
    auto record = std::make_unique<TextFormatRecord>();
    record->display = TextFormatRecord::kBlock;
    for (int32_t i = 0; i < std::min(call.argumentCount, 17); ++i) {
        const ScriptAtom value = call.argument(i);
        const ScriptAtom plain = value.unboxed();
        if (plain.isUndefined() || plain.isNull()) continue;
        TextFormatRecord& r = *record;
        switch (i) {
        case 0:
            r.font = fontNameOf(player.atomToText(value));
            r.mark(TextFormatRecord::kFont);
            break;
        case 1:
            r.size = player.atomToInt32(value);
            r.mark(TextFormatRecord::kSize);
            break;
        case 2:
            r.color = player.atomToInt32(value);
            r.mark(TextFormatRecord::kColor);
            break;
        case 3:
            r.bold = player.atomToBoolean(value);
            r.mark(TextFormatRecord::kBold);
            break;
        case 4:
            r.italic = player.atomToBoolean(value);
            r.mark(TextFormatRecord::kItalic);
            break;
        case 5:
            r.underline = player.atomToBoolean(value);
            r.mark(TextFormatRecord::kUnderline);
            break;
        case 6:
            r.url = player.atomToText(value);
            r.mark(TextFormatRecord::kUrl);
            break;
        case 7:
            r.target = player.atomToText(value);
            r.mark(TextFormatRecord::kTarget);
            break;
        case 8:
            if (setAlignByName(r, player.atomToText(value))) r.mark(TextFormatRecord::kAlign);
            break;
        case 9:
        case 10:
        case 11:
        case 12: {
            static const int32_t kProperties[] = {kLeftMarginProperty, kRightMarginProperty, kIndentProperty,
                                                  kLeadingProperty};
            const int32_t property = kProperties[i - 9];
            *lengthField(r, property) = player.atomToInt32(value);
            r.mark(kPropertyBits[property]);
            break;
        }
        case 13:
            r.letterSpacing = player.atomToNumber(value, false);
            r.mark(TextFormatRecord::kLetterSpacing);
            break;
        case 14:
            r.kerning = player.atomToBoolean(value);
            r.mark(TextFormatRecord::kKerning);
            break;
        default:
            break;
        }
    }
    self->setNativeData(reinterpret_cast<uintptr_t>(record.release()));
    self->setNativeFinalizer(releaseTextFormat);
}

// A twips length as pixels, for old content in single precision and
// truncated.
double pixelsOf(int32_t twips, int32_t version) {
    if (version < contentversion::kFractionalTextFormats) return double(int32_t(float(twips) / 20.0f));
    return twips / 20.0;
}

void textExtent(LegacyPlayer& base, LegacyNativeCall& call, const TextFormatRecord& record) {
    auto* player = PlayerLegacy::playerOf(&base);
    if (!player || call.argumentCount < 1) return;
    const ScriptAtom text = call.argument(0).unboxed();
    if (text.isUndefined() || text.isNull()) return;
    const int32_t widthArgument =
        call.argumentCount >= 2 ? player->legacy().atomToInt32(call.argument(1)) : 0;
    const int32_t version = callerVersion(base, call);
    const std::string utf8 = player->legacy().atomToText(text);
    double width = 0, height = 0, ascent = 0, descent = 0;
    ScriptPlayer* movie = call.caller && call.caller->owner() ? call.caller->owner() : player->rootPlayer();
    if (!utf8.empty() && movie) {
        richtext::ECharFormat format;
        record.toCharFormat(format, version, true);
        // A field of no node over the calling movie, as wide as asked (or
        // a pixel when not), 100 pixels high, word-wrapping when a width
        // was given; the measures of a field placed unscaled.
        richtext::RichEdit field(&player->textFields(), movie, format);
        if (version >= contentversion::kTextExtentMeasures) {
            field.setBounds(SRECT{0, widthArgument < 1 ? 20 : widthArgument * 20, 0, 2000});
            record.applyAsDefault(field, true);
            if (widthArgument > 0)
                field.flags |= richtext::RichEdit::kWordWrap | richtext::RichEdit::kMultiline;
        }
        field.setHtmlText(utf8, false);
        if (version >= contentversion::kTextExtentMeasures)
            record.applyToRange(field, 0, field.textLength, true);
        width = pixelsOf(field.textWidth(), version);
        height = pixelsOf(field.textHeight(), version);
        if (version >= contentversion::kTextExtentMeasures) {
            field.defaultCharFormat.ensureMetrics(field.device(), version);
            ascent = pixelsOf(std::max(field.defaultCharFormat.ascent, 0), version);
            descent = pixelsOf(std::max(field.defaultCharFormat.descent, 0), version);
        }
    }
    if (version < contentversion::kFractionalTextFormats) {
        width = std::trunc(width), height = std::trunc(height);
        ascent = std::trunc(ascent), descent = std::trunc(descent);
    }
    RCScriptAtom made(ScriptAtom::newObject(&player->legacy()));
    ScriptObject* object = made.get().asObject();
    if (!object) return;
    object->setNumberVariable("width", width);
    object->setNumberVariable("height", height);
    if (version >= contentversion::kTextExtentMeasures) {
        object->setNumberVariable("textFieldWidth",
                                  width != 0 ? (widthArgument != 0 ? widthArgument : width + 4) : 0);
        object->setNumberVariable("textFieldHeight", height != 0 ? height + 4 : 0);
        object->setNumberVariable("ascent", ascent);
        object->setNumberVariable("descent", descent);
    }
    player->legacy().setClassPrototype(object, "Object", false);
    ScriptAtom::assignCounted(&call.result, made.get());
}

void legacyTextFormatHandler(LegacyPlayer& player, LegacyNativeCall& call) {
    if (call.nativeData == 0) {
        if (call.construct) construct(player, call);
        return;
    }
    TextFormatRecord* record = recordOf(player.atomToObject(call.thisAtom));
    if (!record) return;
    if (call.nativeData == kTextExtentMethod) {
        textExtent(player, call, *record);
        return;
    }
    if (call.nativeData > 2 * kPropertyCount) return;
    const auto property = int32_t((call.nativeData - 1) / 2);
    if (call.nativeData % 2 == 1)
        getProperty(player, call, *record, property);
    else
        setProperty(player, call, *record, property);
}

} // namespace legacytextformat

void makeTextFormatObject(ScriptObject* object, LegacyPlayer& player) {
    if (!object) return;
    object->setKind(legacytextformat::kTextFormatKind);
    const int32_t row = findLegacyNativeRow(legacytextformat::kTextFormatClass);
    if (row < 0) return;
    // On the object's prototype, once.
    object->addNativeProperties(player.rootContentVersion() >= contentversion::kTextFieldObjects
                                    ? legacytextformat::kPropertyNames
                                    : legacytextformat::kOldPropertyNames,
                                legacyNativeEntry(row), 1);
    ScriptAtom extent = ScriptAtom::undefined();
    makeLegacyNative(player, legacytextformat::kTextFormatClass, legacytextformat::kTextExtentMethod, false,
                     &extent);
    if (!extent.isUndefined()) object->setVariable(player.nameToAtom("getTextExtent"), extent, 0);
    ScriptAtom::release(&extent);
}

richtext::TextFormatRecord* legacyTextFormatRecord(ScriptObject* object) {
    return legacytextformat::recordOf(object);
}

richtext::TextFormatRecord* adoptTextFormatRecord(ScriptObject* object) {
    if (!object || object->kind() != legacytextformat::kTextFormatKind || object->nativeData())
        return nullptr;
    auto* record = new richtext::TextFormatRecord();
    record->display = richtext::TextFormatRecord::kBlock;
    object->setNativeData(reinterpret_cast<uintptr_t>(record));
    object->setNativeFinalizer(legacytextformat::releaseTextFormat);
    return record;
}

bool legacyTextFormatNativesRegistered() {
    return registerLegacyNativeHandler(legacytextformat::kTextFormatClass,
                                       legacytextformat::legacyTextFormatHandler);
}

} // namespace player
