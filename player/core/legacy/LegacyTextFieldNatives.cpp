// The legacy TextField (class id 104): a legacy object of kind 2 that
// reaches its text-field node through a weak reference in its native data
// and works on the node's field engine. Methods 1 to 60 get and set the
// thirty properties, 100 to 107 are the field's methods, 200 makes a new
// field in a clip and 304 to 307 read and write the node's sharpness and
// thickness.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "host/uikit/Font.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CoreLegacyView.h"
#include "player/core/CorePlayer.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/fonts/glyphs/TextRenderSettings.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/TextEncodings.h"
#include "player/geometry/SRECT.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/TextFormatRecord.h"

namespace player {

namespace legacytextfield {

using richtext::RichEdit;
using richtext::TextFormatRecord;

constexpr uint32_t kTextFieldClass = 104;
constexpr uint8_t kTextFieldKind = 2, kTextFormatKind = 18, kStyleSheetKind = 23;
constexpr int32_t kDepthBase = 0x4000;

const char kPropertyNames[] =
    "scroll\0maxscroll\0borderColor\0backgroundColor\0textColor\0tabIndex\0autoSize\0"
    "text\0type\0htmlText\0variable\0hscroll\0maxhscroll\0maxChars\0embedFonts\0html\0"
    "border\0background\0wordWrap\0password\0multiline\0selectable\0length\0"
    "bottomScroll\0textWidth\0textHeight\0restrict\0condenseWhite\0mouseWheelEnabled\0"
    "styleSheet\0";

enum Property : int32_t {
    kScroll,
    kMaxScroll,
    kBorderColor,
    kBackgroundColor,
    kTextColor,
    kTabIndex,
    kAutoSizeProperty,
    kText,
    kType,
    kHtmlText,
    kVariable,
    kHScroll,
    kMaxHScroll,
    kMaxChars,
    kEmbedFonts,
    kHtmlProperty,
    kBorderProperty,
    kBackgroundProperty,
    kWordWrapProperty,
    kPasswordProperty,
    kMultilineProperty,
    kSelectable,
    kLength,
    kBottomScroll,
    kTextWidth,
    kTextHeight,
    kRestrict,
    kCondenseWhite,
    kMouseWheelEnabled,
    kStyleSheet,
    kPropertyCount
};

const char* const kAutoSizeNames[] = {"none", "left", "center", "right"};

SObject* nodeOf(ScriptObject* object) {
    if (!object || object->kind() != kTextFieldKind || !object->nativeBlock() ||
        !object->nativeBlock()->nativeDataManaged)
        return nullptr;
    auto* ref = reinterpret_cast<HXgc::GCWeakRef*>(object->nativeData());
    return ref ? ref->get<SObject>() : nullptr;
}

RichEdit* fieldOf(SObject* node) {
    return node ? dynamic_cast<RichEdit*>(node->richEdit()) : nullptr;
}

int32_t versionOf(RichEdit& field) {
    return field.contentVersion();
}

// A twips length along (value, 0) or (0, value) through the field's
// device matrix, in whole pixels.
int32_t pixelsOf(RichEdit& field, int32_t value, bool vertical) {
    double x = value, y = 0;
    if (!(field.flags & RichEdit::kUseOutlines) && field.matrixInvertible) {
        const MATRIX& m = field.inverseDeviceMatrix;
        const double a = m.floatForm() ? m._fp.a : m._fixed.a / 65536.0;
        const double b = m.floatForm() ? m._fp.b : m._fixed.b / 65536.0;
        const double c = m.floatForm() ? m._fp.c : m._fixed.c / 65536.0;
        const double d = m.floatForm() ? m._fp.d : m._fixed.d / 65536.0;
        x = vertical ? c * value : a * value;
        y = vertical ? d * value : b * value;
    }
    const float length = std::sqrt(float(x * x + y * y));
    return length < 2147483647.0f ? int32_t(length) / 20 : INT32_MAX / 20;
}

std::u16string textFieldUtf16(const std::string& text) {
    std::u16string out(text.size() + 1, u'\0');
    const int n = utf8ToUtf16(text.c_str(), int(text.size()), out.data(), int(out.size()));
    out.resize(size_t(std::max(n, 0)));
    return out;
}

void setFlag(RichEdit& field, uint32_t bit, bool on) {
    field.flags = on ? field.flags | bit : field.flags & ~bit;
}

// A legacy style sheet attached to a field, kept counted while the field
// holds it. The sheet's class keeps each selector's style in its "_styles"
// object as a text format; a selector's style is that format's record, and
// there is none unless the sheet is of the style-sheet kind, has "_styles"
// and the selector's entry there is a text format.
class LegacyStyleSheetHolder : public richtext::StyleSheetImpl {
public:
    LegacyStyleSheetHolder(CorePlayer& player, ScriptObject* sheet, int32_t version)
        : sheet_(sheet), version_(version) {
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(sheet_));
        root_ = std::make_unique<HXgc::GCRoot>(player.legacy().collector(), &sheet_, sizeof sheet_);
    }
    ~LegacyStyleSheetHolder() override { ScriptAtom::release(ScriptAtom::fromObjectPointer(sheet_)); }
    ScriptObject* sheet() const { return sheet_; }

    bool applyStyle(const std::string& key, richtext::ECharFormat& charFormat,
                    richtext::EParaFormat& paraFormat, int32_t& display) const override {
        const TextFormatRecord* record = styleFor(key);
        if (!record) return false;
        record->toCharFormat(charFormat, version_, true);
        record->toParaFormat(paraFormat);
        if (record->display != TextFormatRecord::kDisplayUnset) display = record->display;
        return true;
    }
    bool applyToRange(const std::string& key, RichEdit& field, int32_t begin, int32_t end) const override {
        const TextFormatRecord* record = styleFor(key);
        if (!record) return false;
        record->applyToRange(field, begin, end, true);
        return true;
    }

    // The record of the selector's text format in "_styles", or null. The
    // selector is matched without regard to case: the field asks for
    // "A:hover" where the class keeps the lower-cased name.
    const TextFormatRecord* styleFor(const std::string& key) const {
        if (!sheet_ || sheet_->kind() != kStyleSheetKind) return nullptr;
        ScriptVariable* styles = sheet_->findVariableNamed("_styles");
        ScriptObject* table = styles ? styles->value.unboxed().asObject() : nullptr;
        ScriptVariable* slot = table ? table->findVariableNamedNoCase(key.c_str()) : nullptr;
        ScriptObject* format = slot ? slot->value.unboxed().asObject() : nullptr;
        return format && format->kind() == kTextFormatKind ? legacyTextFormatRecord(format) : nullptr;
    }

private:
    ScriptObject* sheet_;
    int32_t version_;
    std::unique_ptr<HXgc::GCRoot> root_;
};

CoreLegacyView* coreViewOf(CorePlayer& player) {
    return dynamic_cast<CoreLegacyView*>(player.legacy().displayView());
}

const LegacyStyleSheetHolder* holderOf(CorePlayer& player, SObject& node) {
    CoreLegacyView* view = coreViewOf(player);
    return view ? dynamic_cast<const LegacyStyleSheetHolder*>(view->heldStyleSheet(&node)) : nullptr;
}

void setStyleSheet(CorePlayer& player, SObject& node, RichEdit& field, ScriptAtom value) {
    CoreLegacyView* view = coreViewOf(player);
    if (!view) return;
    ScriptObject* sheet = value.unboxed().asObject();
    if (!sheet) {
        field.setStyleSheet(nullptr);
        view->holdStyleSheet(&node, nullptr);
        return;
    }
    richtext::StyleSheetImpl* held = view->holdStyleSheet(
        &node, std::make_unique<LegacyStyleSheetHolder>(player, sheet, versionOf(field)));
    field.setStyleSheet(held);
}

void getProperty(CorePlayer& player, LegacyNativeCall& call, SObject& node, RichEdit& field,
                 int32_t property) {
    const int32_t version = versionOf(field);
    auto flagResult = [&](uint32_t bit) { ScriptAtom::setBool(&call.result, (field.flags & bit) != 0); };
    switch (property) {
    case kScroll:
        makeIntAtom(&call.result, field.scrollV + 1, &player.legacy());
        return;
    case kMaxScroll:
        makeIntAtom(&call.result, field.maxScrollV() + 1, &player.legacy());
        return;
    case kBorderColor:
        makeNumberAtom(&call.result, field.borderColor.argb & 0xFFFFFF, &player.legacy());
        return;
    case kBackgroundColor:
        makeNumberAtom(&call.result, field.backgroundColor.argb & 0xFFFFFF, &player.legacy());
        return;
    case kTextColor:
        makeNumberAtom(&call.result, field.defaultCharFormat.color.argb & 0xFFFFFF, &player.legacy());
        return;
    case kTabIndex: {
        const SObjectAuxiliaryData* aux = node.auxRead();
        if (aux && aux->tabIndex >= 0) makeIntAtom(&call.result, aux->tabIndex, &player.legacy());
        return;
    }
    case kAutoSizeProperty:
        if (field.autoSize >= 0 && field.autoSize <= 3)
            makeStringAtom(&call.result, &player.legacy(), kAutoSizeNames[field.autoSize], version);
        else
            player.quitting().flagContentError();
        return;
    case kText:
        makeStringAtom(&call.result, &player.legacy(), field.getText(0, field.textLength).c_str(), version);
        return;
    case kType:
        makeStringAtom(&call.result, &player.legacy(),
                       (field.flags & RichEdit::kReadOnly) ? "dynamic" : "input", version);
        return;
    case kHtmlText:
        makeStringAtom(&call.result, &player.legacy(), field.getHtmlText().c_str(), version);
        return;
    case kVariable:
        if (field.variableSpec.empty())
            ScriptAtom::setNull(&call.result);
        else
            makeStringAtom(&call.result, &player.legacy(), field.variableSpec.c_str(), version);
        return;
    case kHScroll:
        field.updateDeviceMatrix();
        makeIntAtom(&call.result,
                    version < contentversion::kPixelScrollH ? field.scrollH
                                                            : pixelsOf(field, field.scrollH, false),
                    &player.legacy());
        return;
    case kMaxHScroll:
        field.updateDeviceMatrix();
        makeIntAtom(&call.result,
                    version < contentversion::kPixelScrollH ? field.maxScrollH()
                                                            : pixelsOf(field, field.maxScrollH(), false),
                    &player.legacy());
        return;
    case kMaxChars:
        if (field.maxChars == 0)
            ScriptAtom::setNull(&call.result);
        else
            makeIntAtom(&call.result, field.maxChars, &player.legacy());
        return;
    case kEmbedFonts:
        flagResult(RichEdit::kUseOutlines);
        return;
    case kHtmlProperty:
        flagResult(RichEdit::kHtml);
        return;
    case kBorderProperty:
        flagResult(RichEdit::kBorder);
        return;
    case kBackgroundProperty:
        flagResult(RichEdit::kBackground);
        return;
    case kWordWrapProperty:
        flagResult(RichEdit::kWordWrap);
        return;
    case kPasswordProperty:
        flagResult(RichEdit::kPassword);
        return;
    case kMultilineProperty:
        flagResult(RichEdit::kMultiline);
        return;
    case kSelectable:
        ScriptAtom::setBool(&call.result, !(field.flags & RichEdit::kNoSelect));
        return;
    case kLength:
        makeIntAtom(&call.result, field.textLength, &player.legacy());
        return;
    case kBottomScroll:
        makeIntAtom(&call.result, std::max(field.scrollV + field.visibleLineCount(), field.scrollV + 1),
                    &player.legacy());
        return;
    case kTextWidth:
        field.updateDeviceMatrix();
        makeIntAtom(&call.result, pixelsOf(field, field.textWidth(), false), &player.legacy());
        return;
    case kTextHeight:
        field.updateDeviceMatrix();
        makeIntAtom(&call.result, pixelsOf(field, field.textHeight(), true), &player.legacy());
        return;
    case kRestrict:
        if (const std::string* pattern = field.getRestrict())
            makeStringAtom(&call.result, &player.legacy(), pattern->c_str(), version);
        else
            ScriptAtom::setNull(&call.result);
        return;
    case kCondenseWhite:
        ScriptAtom::setBool(&call.result, field.condenseWhite);
        return;
    case kStyleSheet:
        if (const LegacyStyleSheetHolder* holder = field.styleSheet() ? holderOf(player, node) : nullptr)
            ScriptAtom::assign(&call.result, ScriptAtom::fromObjectPointer(holder->sheet()));
        return;
    default:
        return;
    }
}

void setProperty(CorePlayer& player, LegacyNativeCall& call, SObject& node, RichEdit& field, int32_t property,
                 int32_t integer, uint32_t colour) {
    if (call.argumentCount < 1) return;
    const ScriptAtom value = call.argument(0);
    const ScriptAtom plain = value.unboxed();
    const bool none = plain.isNull() || plain.isUndefined();
    auto flagSetter = [&](uint32_t bit) { setFlag(field, bit, player.legacy().atomToBoolean(value)); };
    switch (property) {
    case kScroll:
        field.setScrollV(std::clamp(integer - 1, 0, std::max(field.maxScrollV(), 0)));
        break;
    case kBorderColor:
        field.borderColor.argb = colour;
        break;
    case kBackgroundColor:
        field.backgroundColor.argb = colour;
        break;
    case kTextColor:
        field.setTextColor(SRGB{colour});
        break;
    case kTabIndex:
        node.setTabIndex(none ? -1 : integer);
        return;
    case kAutoSizeProperty: {
        int32_t kind = 0;
        if (plain.kind() == ScriptAtom::kBoolean) {
            kind = plain.booleanValue() ? 1 : 0;
        } else {
            const std::string text = player.legacy().atomToText(value);
            kind = equalsNoCase(text.c_str(), "left")     ? 1
                   : equalsNoCase(text.c_str(), "center") ? 2
                   : equalsNoCase(text.c_str(), "right")  ? 3
                                                          : 0;
        }
        field.setAutoSize(kind);
        break;
    }
    case kText:
        field.setHtmlText(player.legacy().atomToText(value), false);
        field.storeVariable();
        break;
    case kType: {
        const std::string text = player.legacy().atomToText(value);
        if (equalsNoCase(text.c_str(), "dynamic"))
            setFlag(field, RichEdit::kReadOnly, true);
        else if (equalsNoCase(text.c_str(), "input"))
            setFlag(field, RichEdit::kReadOnly, false);
        break;
    }
    case kHtmlText:
        field.setHtmlText(player.legacy().atomToText(value), true);
        break;
    case kVariable:
        field.setVariable(none ? std::string() : player.legacy().atomToText(value));
        break;
    case kHScroll:
        setFlag(field, RichEdit::kScrollHSet, true);
        field.setScrollH(integer);
        break;
    case kMaxChars:
        field.maxChars = none ? 0 : integer;
        return;
    case kEmbedFonts:
        flagSetter(RichEdit::kUseOutlines);
        break;
    case kHtmlProperty:
        flagSetter(RichEdit::kHtml);
        break;
    case kBorderProperty:
        flagSetter(RichEdit::kBorder);
        break;
    case kBackgroundProperty:
        flagSetter(RichEdit::kBackground);
        break;
    case kWordWrapProperty: {
        const bool before = (field.flags & RichEdit::kWordWrap) != 0;
        flagSetter(RichEdit::kWordWrap);
        if (before != ((field.flags & RichEdit::kWordWrap) != 0)) field.invalidateAllMetrics();
        break;
    }
    case kPasswordProperty:
        flagSetter(RichEdit::kPassword);
        break;
    case kMultilineProperty:
        flagSetter(RichEdit::kMultiline);
        break;
    case kSelectable:
        setFlag(field, RichEdit::kNoSelect, !player.legacy().atomToBoolean(value));
        break;
    case kRestrict:
        if (none) {
            field.setRestrict(nullptr);
        } else {
            const std::string pattern = player.legacy().atomToText(value);
            field.setRestrict(&pattern);
        }
        return;
    case kCondenseWhite:
        field.condenseWhite = player.legacy().atomToBoolean(value);
        return;
    case kStyleSheet:
        setStyleSheet(player, node, field, value);
        break;
    default:
        return;
    }
    node.invalidate(kNodeChanged, nullptr);
}

// A TextFormat object's record, or null.
TextFormatRecord* formatArgument(ScriptAtom value) {
    ScriptObject* object = value.unboxed().asObject();
    return object && object->kind() == kTextFormatKind ? legacyTextFormatRecord(object) : nullptr;
}

void formatResult(CorePlayer& player, LegacyNativeCall& call, RichEdit& field, bool defaults, int32_t begin,
                  int32_t end) {
    RCScriptAtom made(ScriptAtom::newObject(&player.legacy()));
    ScriptObject* object = made.get().asObject();
    if (!object) return;
    // The class is found in the global of the object's context.
    if (!object->securityContext()) object->setSecurityContext(player.legacy().currentSecurityContext());
    player.legacy().setClassPrototype(object, "TextFormat", false);
    makeTextFormatObject(object, player.legacy());
    TextFormatRecord* record = adoptTextFormatRecord(object);
    if (!record) return;
    if (defaults)
        record->readDefault(field);
    else
        record->readRange(field, begin, end);
    ScriptAtom::assignCounted(&call.result, made.get());
}

void setFormat(CorePlayer& player, LegacyNativeCall& call, SObject& node, RichEdit& field, bool defaults) {
    if (field.styleSheet() || call.argumentCount < 1) return;
    TextFormatRecord* record = formatArgument(call.argument(std::min(call.argumentCount, 3) - 1));
    if (!record) return;
    int32_t begin = 0, end = field.textLength;
    if (call.argumentCount >= 3) {
        begin = player.legacy().atomToInt32(call.argument(0));
        end = player.legacy().atomToInt32(call.argument(1));
    } else if (call.argumentCount == 2) {
        begin = player.legacy().atomToInt32(call.argument(0));
        end = begin + 1;
    } else if (defaults) {
        record->applyAsDefault(field, true);
        return;
    }
    record->applyToRange(field, begin, end, true);
    if (begin != 0 || end != 0) field.updateDeviceMatrix();
    node.invalidate(kNodeChanged, nullptr);
}

void replaceText(CorePlayer& player, LegacyNativeCall& call, SObject& node, RichEdit& field) {
    if (call.argumentCount < 3 || field.styleSheet()) return;
    const int32_t begin = player.legacy().atomToInt32(call.argument(0)),
                  end = player.legacy().atomToInt32(call.argument(1));
    if (begin < 0 || begin > end) return;
    const int32_t oldBegin = field.selectionBegin, oldEnd = field.selectionEnd;
    field.setSelection(begin, end);
    field.replaceSelection(textFieldUtf16(player.legacy().atomToText(call.argument(2))), false);
    field.setSelection(std::min(oldBegin, oldEnd), std::max(oldBegin, oldEnd));
    node.invalidate(kNodeChanged, nullptr);
}

void renderSetting(CorePlayer& player, LegacyNativeCall& call, SObject& node, RichEdit& field,
                   uintptr_t index) {
    TextRenderSettings* settings = TextRenderSettings::of(&node);
    const bool sharpness = index == 304 || index == 305;
    if (index == 304 || index == 306) {
        if (settings)
            makeNumberAtom(&call.result, sharpness ? settings->sharpness : settings->thickness,
                           &player.legacy());
        return;
    }
    if (call.argumentCount < 1 || !settings) return;
    double value = player.legacy().atomToNumber(call.argument(0), false);
    if (value != value) value = 0;
    // From version 9 the values are held to the legacy ranges; older
    // content keeps what it stores.
    if (versionOf(field) >= 9)
        value = sharpness ? std::clamp(value, -200.0, 200.0) : std::clamp(value, -400.0, 400.0);
    (sharpness ? settings->sharpness : settings->thickness) = float(value);
    node.invalidate(kNodeChanged, nullptr);
}

// Method 200 on a clip: a new dynamic field of width x height pixels at
// (x, y), named, at depth + 0x4000 (what was there goes).
void createTextField(CorePlayer& player, LegacyNativeCall& call) {
    constexpr uint16_t kMadeFieldId = 0xFFF9;
    SObject* clip = ScriptAtom::toDisplayNode(call.thisAtom, &player.legacy());
    DisplayList* list = clip ? clip->displayList() : nullptr;
    auto* timeline = clip ? dynamic_cast<ScriptThread*>(clip->timeline) : nullptr;
    if (!list || !timeline || call.argumentCount < 6) return;
    const std::string name = player.legacy().atomToText(call.argument(0));
    if (name.empty()) return;
    const int32_t depth = player.legacy().atomToInt32(call.argument(1)) + kDepthBase;
    ScriptPlayer* movie = timeline->owner();
    if (movie && movie->contentVersion() < contentversion::kTextFieldInOwnMovie && player.rootPlayer())
        movie = player.rootPlayer();
    if (!movie) return;
    CharacterRecord* character = movie->findCharacter(kMadeFieldId);
    if (!character) {
        character = movie->newCharacter(kMadeFieldId);
        if (!character) return;
        character->kind = kEditTextChar;
    }
    list->removeAtDepth(clip, depth, nullptr);
    PlacementRecord record;
    record.flags =
        PlacementRecord::kHasCharacter | PlacementRecord::kHasMatrix | PlacementRecord::kMadeByScript;
    record.depth = depth;
    record.character = character;
    record.thread = clip->timeline;
    record.name = player.legacy().nameToAtom(name.c_str()).word();
    record.matrix.tx = player.legacy().atomToInt32(call.argument(2)) * 20;
    record.matrix.ty = player.legacy().atomToInt32(call.argument(3)) * 20;
    SObject* made = list->placeObject(clip, record);
    if (!made) return;
    if (!made->richEdit()) made->createTextEngine();
    if (RichEdit* field = fieldOf(made)) {
        field->flags |= RichEdit::kReadOnly;
        field->setBounds(SRECT{0, player.legacy().atomToInt32(call.argument(4)) * 20, 0,
                               player.legacy().atomToInt32(call.argument(5)) * 20});
    }
    made->invalidate(kNodeChanged, nullptr);
    // The field's own object: a field's node runs its clip's timeline, whose
    // object is the clip's.
    if (player.rootContentVersion() >= contentversion::kTextFieldObjects)
        if (LegacyDisplayView* view = player.legacy().displayView())
            if (ScriptObject* object = view->nodeObject(made))
                ScriptAtom::assign(&call.result, ScriptAtom::fromObjectPointer(object));
}

// 300 to 303: the grid-fit and anti-alias types by name. A stored value
// outside the names flags a content error.
void renderType(CorePlayer& player, LegacyNativeCall& call, SObject& node, RichEdit& field, uintptr_t index) {
    static const char* const kFits[] = {"none", "pixel", "subpixel"};
    static const char* const kAntiAliases[] = {"normal", "advanced"};
    TextRenderSettings* settings = TextRenderSettings::of(&node);
    if (!settings) return;
    const bool fit = index <= 301;
    const char* const* names = fit ? kFits : kAntiAliases;
    const int32_t count = fit ? 3 : 2;
    if (index == 300 || index == 302) {
        int32_t value = fit ? settings->gridFitType : settings->antiAliasType;
        if (fit && value == TextRenderSettings::kFitUnset) value = TextRenderSettings::kFitPixel;
        if (!fit && value == TextRenderSettings::kAntiAliasUnset)
            value = versionOf(field) >= 8 ? TextRenderSettings::kAdvanced : TextRenderSettings::kNormal;
        if (value >= 0 && value < count)
            makeStringAtom(&call.result, &player.legacy(), names[value], versionOf(field));
        else
            player.quitting().flagContentError();
        return;
    }
    if (call.argumentCount < 1) return;
    const std::string text = player.legacy().atomToText(call.argument(0));
    for (int32_t value = 0; value < count; ++value) {
        if (text != names[value]) continue;
        int32_t& stored = fit ? settings->gridFitType : settings->antiAliasType;
        if (stored == value) return;
        stored = value;
        node.invalidate(kNodeChanged, nullptr);
        field.invalidateAllMetrics();
        return;
    }
}

void legacyTextFieldHandler(LegacyPlayer& base, LegacyNativeCall& call) {
    auto* player = PlayerLegacy::playerOf(&base);
    ScriptObject* self = base.atomToObject(call.thisAtom);
    if (!player || !self) return;
    const uintptr_t index = call.nativeData;
    if (index == 0) {
        if (call.construct) makeLegacyTextFieldObject(self, nullptr, player->legacy());
        return;
    }
    if (index == 200) {
        createTextField(*player, call);
        return;
    }
    if (index == 201) {
        // The device's font families, none for content the administrator
        // keeps from listing them.
        RCScriptAtom made(ScriptAtom::newArray(&base));
        ScriptObject* list = made.get().asObject();
        if (!list) return;
        if (!player->urlChecks().isDeviceFontEnumerationDisabled(player->legacy().currentSecurityContext())) {
            int32_t i = 0;
            for (const std::string& family : hostuikit::Font::familyNames())
                list->setElement(i++,
                                 ScriptAtom::fromCString(family.c_str(), &base, base.rootContentVersion()));
        }
        ScriptAtom::assignCounted(&call.result, made.get());
        return;
    }
    SObject* node = nodeOf(self);
    RichEdit* field = fieldOf(node);
    if (!field) return;
    int32_t integer = 0;
    uint32_t colour = 0xFF000000u;
    if (index != 16 && index != 20 && call.argumentCount >= 1) {
        integer = player->legacy().atomToInt32(call.argument(0));
        colour = 0xFF000000u | (uint32_t(integer) & 0xFFFFFF);
    }
    // A bound field shows its variable's value first.
    if (!field->variableName.empty())
        player->legacy().refreshEditTextVariable(
            std::u16string(field->variableName.begin(), field->variableName.end()));
    if (index >= 1 && index <= 2 * kPropertyCount) {
        const auto property = int32_t((index - 1) / 2);
        if (index % 2 == 1)
            getProperty(*player, call, *node, *field, property);
        else
            setProperty(*player, call, *node, *field, property, integer, colour);
        return;
    }
    switch (index) {
    case 100:
        if (!field->styleSheet() && call.argumentCount >= 1) {
            field->replaceSelection(textFieldUtf16(player->legacy().atomToText(call.argument(0))), false);
            node->invalidate(kNodeChanged, nullptr);
        }
        return;
    case 101: {
        int32_t begin = 0, end = field->textLength;
        if (call.argumentCount == 1) {
            begin = integer;
            end = begin + 1;
        } else if (call.argumentCount >= 2) {
            begin = integer;
            end = player->legacy().atomToInt32(call.argument(1));
        }
        formatResult(*player, call, *field, false, begin, end);
        return;
    }
    case 102:
    case 105:
        setFormat(*player, call, *node, *field, index == 105);
        return;
    case 103: {
        const int32_t limit = versionOf(*field) < 9 ? 0x104000 : 0x7EFFFFF0;
        DisplayList* list = node->displayList();
        if (node->depth > 0x3FFF && node->depth < limit && list && node->parent)
            list->removeAtDepth(node->parent, node->depth, nullptr);
        return;
    }
    case 104:
        formatResult(*player, call, *field, true, 0, 0);
        return;
    case 106:
        makeIntAtom(&call.result, node->depth - kDepthBase, &base);
        return;
    case 107:
        replaceText(*player, call, *node, *field);
        return;
    case 300:
    case 301:
    case 302:
    case 303:
        renderType(*player, call, *node, *field, index);
        return;
    case 308:
        node->legacyFilters(player->legacy(), call.caller, &call.result);
        return;
    case 309:
        if (call.argumentCount >= 1) {
            node->setLegacyFilters(player->legacy(), call.argument(0));
            node->invalidate(kNodeChanged, nullptr);
        }
        return;
    case 304:
    case 305:
    case 306:
    case 307:
        renderSetting(*player, call, *node, *field, index);
        return;
    default:
        return;
    }
}

} // namespace legacytextfield

void makeLegacyTextFieldObject(ScriptObject* object, SObject* node, LegacyPlayer& player) {
    if (!object) return;
    const int32_t row = findLegacyNativeRow(legacytextfield::kTextFieldClass);
    // On the object's prototype, once.
    if (row >= 0) object->addNativeProperties(legacytextfield::kPropertyNames, legacyNativeEntry(row), 1);
    object->setKind(legacytextfield::kTextFieldKind);
    RCScriptAtom listeners(ScriptAtom::newArray(&player));
    if (ScriptObject* list = listeners.get().asObject())
        list->setElement(0, ScriptAtom::fromObjectPointer(object));
    object->setVariableByName("_listeners", listeners.get(), kVarHidden | kVarPermanent);
    if (node) object->setNativeDataManaged(HXgc::GC::weakRefFor(node));
}

void refreshLegacyStyleSheetUsers(CorePlayer& player, ScriptObject* sheet) {
    DisplayList* list = player.stageDisplayList();
    SObject* root = list ? list->root() : nullptr;
    if (!root || !sheet) return;
    // Children before their node: a post-order walk without recursion.
    std::vector<std::pair<SObject*, bool>> stack{{root, false}};
    while (!stack.empty()) {
        auto [node, expanded] = stack.back();
        stack.pop_back();
        if (!expanded) {
            stack.push_back({node, true});
            for (SObject* child = node->firstChild; child; child = child->nextSibling)
                stack.push_back({child, false});
            continue;
        }
        auto* field = legacytextfield::fieldOf(node);
        const auto* holder = field ? legacytextfield::holderOf(player, *node) : nullptr;
        if (!holder || holder->sheet() != sheet || field->styleSheet() != holder) continue;
        field->setStyleSheet(holder);
        node->invalidate(kNodeChanged, nullptr);
    }
}

bool legacyTextFieldNativesRegistered() {
    return registerLegacyNativeHandler(legacytextfield::kTextFieldClass,
                                       legacytextfield::legacyTextFieldHandler);
}

} // namespace player
