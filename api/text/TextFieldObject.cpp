#include "api/text/TextFieldObject.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "api/display/ApplicationDomainObject.h"
#include "api/display/ContainerObject.h"
#include "api/display/GraphicsObject.h"
#include "api/display/LoaderObject.h"
#include "api/display/SpriteObject.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/text/StyleSheetObject.h"
#include "api/text/TextFormatObject.h"
#include "gc/GC.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TextRendererSettings.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/fonts/glyphs/TextRenderSettings.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/ScriptAtom.h"
#include "player/text/device/Utf8Text.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"
#include "player/text/richedit/TextFormatRecord.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/CodeContextFrame.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF16StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

using player::richtext::RichEdit;
using player::richtext::TextFormatRecord;

namespace {

constexpr const char* kAutoSizeNames[] = {"none", "left", "center", "right"};

std::u16string unitsOf(String* s) {
    UTF16StringCopy units(s);
    return std::u16string(units.units, size_t(units.length));
}

// Script text for insertion: a carriage return ends its line as a line feed
// does, as whole texts are stored.
std::u16string insertedText(String* s) {
    std::u16string text = unitsOf(s);
    std::replace(text.begin(), text.end(), u'\r', u'\n');
    return text;
}

bool equalsText(String* s, const char* text) {
    if (!s) return false;
    const std::u16string u = unitsOf(s);
    size_t i = 0;
    for (; text[i]; ++i)
        if (i >= u.size() || u[i] != char16_t(text[i])) return false;
    return i == u.size();
}

// The length of (x, y) as the engine's float arithmetic gives it, truncated.
int32_t truncatedLength(double x, double y) {
    const float length = std::sqrt(float(x * x + y * y));
    if (!(length < 2147483647.0f)) return INT32_MAX;
    return int32_t(length);
}

// The linear part of a matrix applied to (value, 0).
void applyToX(const player::MATRIX& m, double value, double& x, double& y) {
    if (m.floatForm()) {
        x = double(m._fp.a) * value;
        y = double(m._fp.b) * value;
    } else {
        x = double(m._fixed.a) / 65536.0 * value;
        y = double(m._fixed.b) / 65536.0 * value;
    }
}

player::PlayerQvmCore* qlCoreOf(ScriptObject* object) {
    return dynamic_cast<player::PlayerQvmCore*>(object->core());
}

} // namespace

// ---- Construction

ScriptObject* TextFieldObject::createFor(ClassClosure* cls) {
    auto* self = makeDisplayObject<TextFieldObject>(cls);
    if (!self->node()) {
        // A field script makes shows the calling file's placeholder
        // character for script fields (no definition: dynamic, 100 by 100
        // pixels); without a file or a node the object stays without one.
        player::ScriptPlayer* file = player::currentScriptPlayer(self->toplevel());
        player::CharacterRecord* character = file ? file->findCharacter(kScriptFieldCharacter) : nullptr;
        if (!character && file && (character = file->newCharacter(kScriptFieldCharacter))) {
            character->kind = player::kEditTextChar;
            character->shapeBounds =
                player::SRECT{0, RichEdit::kScriptFieldExtent, 0, RichEdit::kScriptFieldExtent};
            character->edgeBounds = character->shapeBounds;
        }
        if (character && self->placeScriptNode(character)) {
            player::SObject* n = self->node();
            if (!n->richEdit() && n->kind == player::kEditTextChar) n->createTextEngine();
            if (RichEdit* f = self->engine()) {
                f->flags |= RichEdit::kReadOnly;
                f->contentChanged = true;
            }
        }
    }
    player::SObject* n = self->node();
    if (n && n->character && n->character->kind == player::kEditTextChar) {
        if (RichEdit* f = self->engine()) {
            f->flags |= RichEdit::kHtml;
            self->input_ = !(f->flags & RichEdit::kReadOnly);
        }
        return self;
    }
    if (!n) return self;
    n->kind = player::kEditTextChar;
    if (n->character) n->character->kind = player::kEditTextChar;
    raiseInvalidContent(self);
}

TextFieldObject::~TextFieldObject() {
    // An engine that outlives this object must not keep the sheet whose
    // holder goes now; while the collector sweeps, the node may be gone
    // already (its engine with it).
    RichEdit* f = holder_ && !HXgc::GC::collectorOf(this)->collecting ? engine() : nullptr;
    if (f && f->styleSheet() == holder_.get()) f->attachStyleSheet(nullptr);
    styleSheet_.clear();
}

bool TextFieldObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = InteractiveObject::gcTrace(gc, cursor);
    if (cursor == 0) styleSheet_.trace(gc);
    return more;
}

uint64_t TextFieldObject::memorySize() {
    return InteractiveObject::memorySize() + sizeof(TextFieldObject) - sizeof(InteractiveObject);
}

RichEdit* TextFieldObject::engine() const {
    player::SObject* n = node();
    return n ? dynamic_cast<RichEdit*>(n->richEdit()) : nullptr;
}

bool TextFieldObject::isFocused() const {
    player::SObject* n = node();
    player::DisplayList* list = n ? n->displayList() : nullptr;
    return list && list->textFocus == n;
}

RichEdit* TextFieldObject::focusedField() const {
    player::CorePlayer* p = corePlayer();
    player::SObject* focus = p ? p->displayHost().focusedTextField() : nullptr;
    return focus ? dynamic_cast<RichEdit*>(focus->richEdit()) : nullptr;
}

// ---- Helpers

void TextFieldObject::changed() {
    if (player::SObject* n = node()) n->invalidate(player::kNodeChanged, nullptr);
}

bool TextFieldObject::flag(uint32_t bit) {
    RichEdit* f = field();
    return f && (f->flags & bit) != 0;
}

void TextFieldObject::setFlag(uint32_t bit, bool value) {
    RichEdit* f = field();
    if (!f || ((f->flags & bit) != 0) == value) return;
    f->flags = value ? f->flags | bit : f->flags & ~bit;
    if (bit == kWordWrapFlag) {
        // Laid out again at the next render, as a resize is.
        f->contentChanged = true;
        f->boundsChanged = true;
    }
    if (bit == kPasswordFlag) {
        // Masked and clear text differ in width: the lines are measured
        // and broken again, or they would keep the other form's widths.
        f->invalidateAllMetrics();
        f->relayout(0, 0);
    }
    changed();
}

String* TextFieldObject::string(const std::string& utf8) {
    return core()->stringFromUTF8(utf8.data(), int32_t(utf8.size()));
}

String* TextFieldObject::string(const std::u16string& text) {
    return core()->stringFromUTF16(text.data(), int32_t(text.size()));
}

int32_t TextFieldObject::callerVersion() {
    player::ScriptPlayer* file = player::currentScriptPlayer(toplevel());
    if (file) return file->contentVersion();
    player::CorePlayer* p = corePlayer();
    return p ? p->rootContentVersion() : 0;
}

double TextFieldObject::toPixels(int32_t value) {
    RichEdit* f = field();
    if (!f) return 0;
    double x = value, y = 0;
    if (!(f->flags & RichEdit::kUseOutlines) && f->matrixInvertible)
        applyToX(f->inverseDeviceMatrix, double(value), x, y);
    return double(truncatedLength(x, y)) / 20.0;
}

int32_t TextFieldObject::toTwips(int32_t pixels) {
    RichEdit* f = field();
    double x = double(pixels) * 20.0, y = 0;
    if (f && !(f->flags & RichEdit::kUseOutlines)) applyToX(f->deviceMatrix, double(pixels) * 20.0, x, y);
    return truncatedLength(x, y);
}

void TextFieldObject::checkLine(int32_t lineIndex) {
    RichEdit* f = field();
    if (!f || lineIndex < 0 || lineIndex >= f->lineCount())
        toplevel()->raiseOfClassIndex(Toplevel::kClassRangeError, kIndexOutOfBoundsError);
}

void TextFieldObject::checkNoStyleSheet() {
    RichEdit* f = field();
    if (f && f->styleSheet()) toplevel()->raiseIllegalOperationError(kStyleSheetError);
}

ScriptObject* TextFieldObject::newTextFormat() {
    player::PlayerQvmCore* c = qlCoreOf(this);
    ClassClosure* cls = c ? c->playerClass(toplevel(), "vantel.text:TextFormat") : nullptr;
    if (!cls) return nullptr;
    Atom argv[1] = {nullObjectAtom};
    return QvmCore::atomToScriptObject(cls->construct(0, argv));
}

// ---- Properties

bool TextFieldObject::get_alwaysShowSelection() {
    RichEdit* f = field();
    return f && f->alwaysShowSelection;
}

void TextFieldObject::set_alwaysShowSelection(bool value) {
    RichEdit* f = field();
    if (!f || f->alwaysShowSelection == value) return;
    if (!isFocused()) {
        if (value) {
            f->restoreSelection();
        } else {
            f->rememberSelection();
            const int32_t keepBegin = f->lastBegin, keepEnd = f->lastEnd;
            f->setSelection(0, 0, true, false, false);
            f->lastBegin = keepBegin;
            f->lastEnd = keepEnd;
        }
        changed();
    }
    f->alwaysShowSelection = value;
}

String* TextFieldObject::get_antiAliasType() {
    RichEdit* f = field();
    player::TextRenderSettings* settings = node() ? player::TextRenderSettings::of(node()) : nullptr;
    int32_t type = 0;
    const char* forced =
        corePlayer() ? player::TextRendererSettings::antiAliasType(*corePlayer()) : "default";
    if (std::string(forced) == "on") {
        type = 1;
    } else if (std::string(forced) == "off") {
        type = 0;
    } else if (settings && settings->antiAliasType != player::TextRenderSettings::kAntiAliasUnset) {
        type = settings->antiAliasType;
    } else {
        type = f && f->contentVersion() >= player::contentversion::kAdvancedTextAntiAlias ? 1 : 0;
    }
    return core()->internStaticLatin1(type == 1 ? "advanced" : "normal");
}

void TextFieldObject::set_antiAliasType(String* value) {
    if (!value) toplevel()->raiseNullArgumentError("antiAliasType");
    player::TextRenderSettings* settings = node() ? player::TextRenderSettings::of(node()) : nullptr;
    if (!settings) return;
    settings->antiAliasType = equalsText(value, "advanced") ? 1 : 0;
    changed();
    if (RichEdit* f = field()) f->invalidateAllMetrics();
}

String* TextFieldObject::get_autoSize() {
    RichEdit* f = field();
    const int32_t kind = f ? f->autoSize : 0;
    return core()->internStaticLatin1(kind >= 1 && kind <= 3 ? kAutoSizeNames[kind] : "none");
}

void TextFieldObject::set_autoSize(String* value) {
    if (!value) toplevel()->raiseNullArgumentError("autoSize");
    int32_t kind = -1;
    for (int32_t i = 0; i < 4; ++i)
        if (equalsText(value, kAutoSizeNames[i])) kind = i;
    if (kind < 0) toplevel()->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "autoSize");
    RichEdit* f = field();
    if (!f || f->autoSize == kind) return;
    f->setAutoSize(kind);
    changed();
}

uint32_t TextFieldObject::get_backgroundColor() {
    RichEdit* f = field();
    return f ? f->backgroundColor.argb & 0xFFFFFF : 0;
}

void TextFieldObject::set_backgroundColor(uint32_t value) {
    if (RichEdit* f = field()) {
        f->backgroundColor.argb = value | 0xFF000000u;
        changed();
    }
}

uint32_t TextFieldObject::get_borderColor() {
    RichEdit* f = field();
    return f ? f->borderColor.argb & 0xFFFFFF : 0;
}

void TextFieldObject::set_borderColor(uint32_t value) {
    if (RichEdit* f = field()) {
        f->borderColor.argb = value | 0xFF000000u;
        changed();
    }
}

int32_t TextFieldObject::get_bottomScrollV() {
    RichEdit* f = field();
    return f ? f->scrollV + f->visibleLineCount() : 1;
}

int32_t TextFieldObject::get_caretIndex() {
    RichEdit* f = field();
    if (!f) return 0;
    return isFocused() ? f->selectionEnd : f->lastEnd;
}

bool TextFieldObject::get_condenseWhite() {
    RichEdit* f = field();
    return f && f->condenseWhite;
}

void TextFieldObject::set_condenseWhite(bool value) {
    if (RichEdit* f = field()) f->condenseWhite = value;
}

ScriptObject* TextFieldObject::get_defaultTextFormat() {
    ScriptObject* made = newTextFormat();
    auto* format = dynamic_cast<TextFormatObject*>(made);
    if (RichEdit* f = field(); f && format) format->record.readDefault(*f);
    return made;
}

void TextFieldObject::set_defaultTextFormat(TextFormatObject* value) {
    if (!value) toplevel()->raiseNullArgumentError("format");
    checkNoStyleSheet();
    RichEdit* f = field();
    if (!f) return;
    value->record.applyAsDefault(*f, f->contentVersion() < player::contentversion::kTextFormatRules);
    changed();
}

void TextFieldObject::setEmbedFonts(uint32_t bit, bool value) {
    RichEdit* f = field();
    if (!f) return;
    setFlag(bit, value);
    if (value) {
        if (corePlayer() && corePlayer()->rootContentVersion() >= kFirstEmbedRelayoutVersion)
            f->contentChanged = true;
    } else if (player::SObject* n = node(); n && n->displayList()) {
        n->invalidate(player::kNodeChanged, nullptr);
        f->updateDeviceMatrix();
        f->contentChanged = true;
    }
}

String* TextFieldObject::get_gridFitType() {
    player::TextRenderSettings* settings = node() ? player::TextRenderSettings::of(node()) : nullptr;
    const int32_t type = settings
                             ? settings->effectiveGridFitType(player::TextRenderSettings::kDefaultFitPixel)
                             : player::TextRenderSettings::kFitPixel;
    return core()->internStaticLatin1(type == 1 ? "pixel" : type == 2 ? "subpixel" : "none");
}

void TextFieldObject::set_gridFitType(String* value) {
    if (!value) toplevel()->raiseNullArgumentError("gridFitType");
    player::TextRenderSettings* settings = node() ? player::TextRenderSettings::of(node()) : nullptr;
    if (!settings) return;
    settings->gridFitType = equalsText(value, "pixel") ? 1 : equalsText(value, "subpixel") ? 2 : 0;
    changed();
    if (RichEdit* f = field()) f->invalidateAllMetrics();
}

String* TextFieldObject::get_htmlText() {
    RichEdit* f = field();
    return f ? string(f->getHtmlText()) : core()->emptyString();
}

int32_t TextFieldObject::get_length() {
    RichEdit* f = field();
    return f ? f->textLength : 0;
}

String* TextFieldObject::get_textInteractionMode() {
    RichEdit* f = field();
    if (!f) return nullptr;
    if (f->textInteractionMode == 0) return core()->internStaticLatin1("normal");
    if (f->textInteractionMode == 1) return core()->internStaticLatin1("selection");
    return nullptr;
}

int32_t TextFieldObject::get_maxChars() {
    RichEdit* f = field();
    return f ? f->maxChars : 0;
}

void TextFieldObject::set_maxChars(int32_t value) {
    if (RichEdit* f = field()) f->maxChars = value;
}

int32_t TextFieldObject::get_maxScrollH() {
    RichEdit* f = field();
    if (!f) return 0;
    f->updateDeviceMatrix();
    return int32_t(toPixels(f->maxScrollH()));
}

int32_t TextFieldObject::get_maxScrollV() {
    RichEdit* f = field();
    return f ? f->maxScrollV() + 1 : 1;
}

int32_t TextFieldObject::get_numLines() {
    RichEdit* f = field();
    return f ? f->lineCount() : 0;
}

String* TextFieldObject::get_restrict() {
    RichEdit* f = field();
    const std::string* pattern = f ? f->getRestrict() : nullptr;
    // An empty pattern restricts nothing before the strict version.
    if (!pattern || (pattern->empty() && f->contentVersion() < kFirstStrictRestrictVersion)) return nullptr;
    return string(*pattern);
}

void TextFieldObject::set_restrict(String* value) {
    RichEdit* f = field();
    if (!f) return;
    if (!value) {
        f->setRestrict(nullptr);
        return;
    }
    const std::string pattern = player::utf8Of(unitsOf(value));
    f->setRestrict(&pattern);
}

int32_t TextFieldObject::get_scrollH() {
    RichEdit* f = field();
    if (!f) return 0;
    f->updateDeviceMatrix();
    return int32_t(toPixels(f->scrollH));
}

void TextFieldObject::set_scrollH(int32_t value) {
    RichEdit* f = field();
    if (!f) return;
    f->flags |= RichEdit::kScrollHSet;
    f->updateDeviceMatrix();
    f->setScrollH(toTwips(value));
    changed();
}

int32_t TextFieldObject::get_scrollV() {
    RichEdit* f = field();
    return f ? f->scrollV + 1 : 1;
}

void TextFieldObject::set_scrollV(int32_t value) {
    RichEdit* f = field();
    if (!f) return;
    f->setScrollV(value <= 1 ? 0 : value - 1);
    changed();
}

int32_t TextFieldObject::get_selectionBeginIndex() {
    RichEdit* f = field();
    if (!f) return 0;
    return isFocused() ? std::min(f->selectionBegin, f->selectionEnd) : std::min(f->lastBegin, f->lastEnd);
}

int32_t TextFieldObject::get_selectionEndIndex() {
    RichEdit* f = field();
    if (!f) return 0;
    return isFocused() ? std::max(f->selectionBegin, f->selectionEnd) : std::max(f->lastBegin, f->lastEnd);
}

double TextFieldObject::get_sharpness() {
    player::TextRenderSettings* settings = node() ? player::TextRenderSettings::of(node()) : nullptr;
    return settings ? double(settings->sharpness) : 0;
}

void TextFieldObject::set_sharpness(double value) {
    if (player::TextRenderSettings* settings = node() ? player::TextRenderSettings::of(node()) : nullptr) {
        settings->setSharpness(float(value));
        changed();
    }
}

double TextFieldObject::get_thickness() {
    player::TextRenderSettings* settings = node() ? player::TextRenderSettings::of(node()) : nullptr;
    return settings ? double(settings->thickness) : 0;
}

void TextFieldObject::set_thickness(double value) {
    if (player::TextRenderSettings* settings = node() ? player::TextRenderSettings::of(node()) : nullptr) {
        settings->setThickness(float(value));
        changed();
    }
}

ScriptObject* TextFieldObject::get_styleSheet() {
    return styleSheet_.get();
}

void TextFieldObject::set_styleSheet(StyleSheetObject* value) {
    RichEdit* f = field();
    if (!value) {
        styleSheet_.clear();
        if (f) f->setStyleSheet(nullptr);
        holder_.reset();
        changed();
        return;
    }
    // The holder keeps the sheet for the engine; the object keeps it alive.
    const int32_t version = f ? f->contentVersion() : 0;
    holder_ = std::make_unique<ScriptStyleSheet>(value, version,
                                                 version < player::contentversion::kTextFormatRules);
    styleSheet_ = value;
    if (f) f->setStyleSheet(holder_.get());
    changed();
}

String* TextFieldObject::get_text() {
    RichEdit* f = field();
    return f ? string(f->getWideText(0, f->textLength, u'\r')) : core()->emptyString();
}

void TextFieldObject::setText(String* value, bool html) {
    if (!value) toplevel()->raiseNullArgumentError("text");
    RichEdit* f = field();
    if (!f) return;
    if (f->setHtmlText(player::utf8Of(unitsOf(value)), html)) changed();
    f->storeVariable();
}

uint32_t TextFieldObject::get_textColor() {
    RichEdit* f = field();
    return f ? f->defaultCharFormat.color.argb & 0xFFFFFF : 0;
}

void TextFieldObject::set_textColor(uint32_t value) {
    if (RichEdit* f = field()) {
        f->setTextColor(player::SRGB{value | 0xFF000000u});
        changed();
    }
}

double TextFieldObject::get_textHeight() {
    RichEdit* f = field();
    if (!f) return 0;
    f->updateDeviceMatrix();
    return toPixels(f->textHeight());
}

double TextFieldObject::get_textWidth() {
    RichEdit* f = field();
    if (!f) return 0;
    f->updateDeviceMatrix();
    return toPixels(f->textWidth());
}

String* TextFieldObject::get_type() {
    RichEdit* f = field();
    return core()->internStaticLatin1(f && !(f->flags & RichEdit::kReadOnly) ? "input" : "dynamic");
}

void TextFieldObject::set_type(String* value) {
    if (!value) toplevel()->raiseNullArgumentError("type");
    const bool input = equalsText(value, "input");
    if (!input && !equalsText(value, "dynamic"))
        toplevel()->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "type");
    input_ = input;
    RichEdit* f = field();
    if (!f) return;
    // The platform's native editor of the focused field follows (a password
    // field's is left as it is).
    if (f->isNotPassword())
        if (player::CorePlayer* player = corePlayer())
            player->textFields().fieldEditableChanged(node(), input);
    f->flags = input ? f->flags & ~RichEdit::kReadOnly : f->flags | RichEdit::kReadOnly;
    changed();
}

void TextFieldObject::set_useRichTextClipboard(bool value) {
    if (RichEdit* f = field())
        f->flags = value ? f->flags | RichEdit::kRichClipboard : f->flags & ~RichEdit::kRichClipboard;
}

bool TextFieldObject::defaultTabEnabled() {
    player::SObject* n = node();
    player::DisplayHost* host = n ? n->host() : nullptr;
    return host ? host->legacyFlag(n, "tabEnabled", isInput()) : isInput();
}

// ---- Methods

ScriptObject* TextFieldObject::getCharBoundaries(int32_t charIndex) {
    RichEdit* f = field();
    if (!f) return nullptr;
    f->updateDeviceMatrix();
    player::SRECT box;
    if (!f->getCharBoundaries(charIndex, false, box)) return nullptr;
    const double xywh[4] = {box.xmin / 20.0, box.ymin / 20.0, (double(box.xmax) - box.xmin) / 20.0,
                            (double(box.ymax) - box.ymin) / 20.0};
    return player::newRectangleOf(toplevel(), xywh);
}

int32_t TextFieldObject::getCharIndexAtPoint(double x, double y) {
    RichEdit* f = field();
    if (!f) return -1;
    f->updateDeviceMatrix();
    return f->getCharIndexAtPoint(x, y);
}

int32_t TextFieldObject::getCharIndexNearestPoint(double x, double y) {
    RichEdit* f = field();
    if (!f) return 0;
    f->updateDeviceMatrix();
    return f->getCharIndexNearestPoint(x, y);
}

int32_t TextFieldObject::getLineIndexAtPoint(double x, double y) {
    RichEdit* f = field();
    if (!f) return -1;
    f->updateDeviceMatrix();
    return f->getLineIndexAtPoint(x, y);
}

int32_t TextFieldObject::getFirstCharInParagraph(int32_t charIndex) {
    RichEdit* f = field();
    if (!f || charIndex < 0 || charIndex > f->textLength) return -1;
    return f->getFirstCharInParagraph(charIndex);
}

int32_t TextFieldObject::getParagraphLength(int32_t charIndex) {
    RichEdit* f = field();
    if (!f || charIndex < 0 || charIndex > f->textLength) return -1;
    return f->getParagraphLength(charIndex);
}

ScriptObject* TextFieldObject::getImageReference(String* id) {
    if (!id) toplevel()->raiseNullArgumentError("name");
    player::SObject* n = node();
    if (!n) return nullptr;
    const std::u16string wanted = unitsOf(id);
    for (player::SObject* child = n->firstChild; child; child = child->nextSibling) {
        player::StringRep16* name = player::ScriptAtom::fromWord(child->name).asString();
        if (!name || std::u16string(name->chars(), size_t(name->length())) != wanted) continue;
        return displayObjectOfNode(child);
    }
    return nullptr;
}

player::SObject* TextFieldObject::makeImageFromClass(const std::string& className, const std::string& id,
                                                     int32_t width, int32_t height) {
    player::SObject* n = node();
    auto* t = dynamic_cast<player::PlayerToplevel*>(toplevel());
    player::ScriptPlayer* file = n && n->character ? n->character->owner : nullptr;
    auto* domain = file ? static_cast<qvmplus::DomainEnv*>(file->contentDomainEnv()) : nullptr;
    if (!t || !domain) return nullptr;
    QvmCore* c = core();
    auto* players = dynamic_cast<player::PlayerQvmCore*>(c);
    String* name = c->stringFromUTF8(className.data(), int32_t(className.size()));
    player::SObject* made = nullptr;
    TryFrame frame(c);
    try {
        // Only a display-object class of the field's own domain is made:
        // the HTML text may come from anywhere.
        ClassClosure* displayObjects =
            players ? players->playerClass(t, "vantel.display:DisplayObject") : nullptr;
        ClassClosure* cls = t->hasDefinitionInDomain(domain, name)
                                ? dynamic_cast<ClassClosure*>(QvmCore::atomToScriptObject(
                                      t->getDefinitionByNameInDomain(domain, name)))
                                : nullptr;
        if (!cls || !displayObjects || !cls->itraits() ||
            !cls->itraits()->isSubtypeOf(displayObjects->itraits()))
            t->raiseOfClassIndex(Toplevel::kClassTypeError, kNotDisplayObjectClassError, name);
        // A video takes the tag's size (its own default without one).
        ClassClosure* videos = players ? players->playerClass(t, "vantel.media:Video") : nullptr;
        const bool video = videos && videos->itraits() && cls->itraits()->isSubtypeOf(videos->itraits()) &&
                           width > 0 && height > 0;
        Atom argv[3] = {cls->atom(), c->intToAtom(width), c->intToAtom(height)};
        auto* child =
            dynamic_cast<DisplayObject*>(QvmCore::atomToScriptObject(cls->construct(video ? 2 : 0, argv)));
        if (!child || !child->node())
            t->raiseOfClassIndex(Toplevel::kClassTypeError, kNotDisplayObjectClassError, name);
        if (!id.empty()) child->set_name(c->stringFromUTF8(id.data(), int32_t(id.size())));
        player::DisplayList::addChild(child->node(), n, -1, true);
        made = child->node();
        frame.leave();
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        if (players) players->reportUncaughtErrorFor(thrown.exception, this);
        return nullptr;
    }
    return made;
}

player::SObject* TextFieldObject::makeImageFromURL(const std::string& url, const std::string& id,
                                                   bool checkPolicyFile) {
    player::SObject* n = node();
    auto* t = dynamic_cast<player::PlayerToplevel*>(toplevel());
    auto* players = dynamic_cast<player::PlayerQvmCore*>(core());
    if (!n || !t || !players || !creationCodeContext()) return nullptr;
    QvmCore* c = core();
    // The load is the field's content's own: its URL resolves beside that
    // content and passes that content's checks, and what it loads gets the
    // security domain of its own origin.
    CodeContextFrame code(c, creationCodeContext());
    LoaderObject* loader = nullptr;
    player::SObject* made = nullptr;
    TryFrame frame(c);
    try {
        ClassClosure* requests = players->playerClass(t, "vantel.net:URLRequest");
        ClassClosure* loaders = players->playerClass(t, "vantel.display:Loader");
        auto* domains =
            dynamic_cast<ApplicationDomainClass*>(players->playerClass(t, "vantel.system:ApplicationDomain"));
        if (requests && loaders && domains) {
            Atom requestArgs[2] = {requests->atom(),
                                   c->stringFromUTF8(url.data(), int32_t(url.size()))->atom()};
            ScriptObject* request = QvmCore::atomToScriptObject(requests->construct(1, requestArgs));
            Atom domainArgs[2] = {domains->atom(), domains->get_currentDomain()->atom()};
            auto* domain = dynamic_cast<ApplicationDomainObject*>(
                QvmCore::atomToScriptObject(domains->construct(1, domainArgs)));
            Atom loaderArgs[1] = {loaders->atom()};
            loader =
                dynamic_cast<LoaderObject*>(QvmCore::atomToScriptObject(loaders->construct(0, loaderArgs)));
            if (loader && loader->node() && request && domain) {
                if (!id.empty()) loader->set_name(c->stringFromUTF8(id.data(), int32_t(id.size())));
                player::DisplayList::addChild(loader->node(), n, -1, true);
                loader->_load(request, checkPolicyFile, domain, nullptr, nullptr, undefinedAtom, 0, true,
                              c->internStaticLatin1("onDemand"));
                made = loader->node();
            }
        }
        frame.leave();
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        // A refused load leaves no loader behind.
        if (loader && loader->node() && loader->node()->parent == n)
            player::DisplayList::removeChild(loader->node(), true);
        players->reportUncaughtErrorFor(thrown.exception, this);
        return nullptr;
    }
    return made;
}

player::SObject* TextFieldObject::makePlaceholderImage(int32_t width, int32_t height) {
    player::SObject* n = node();
    auto* t = dynamic_cast<player::PlayerToplevel*>(toplevel());
    auto* players = dynamic_cast<player::PlayerQvmCore*>(core());
    if (!n || !t || !players || !creationCodeContext()) return nullptr;
    QvmCore* c = core();
    // Made as the field's content makes it, also from a frame's layout.
    CodeContextFrame code(c, creationCodeContext());
    player::SObject* made = nullptr;
    TryFrame frame(c);
    try {
        ClassClosure* sprites = players->playerClass(t, "vantel.display:Sprite");
        Atom argv[1] = {sprites ? sprites->atom() : undefinedAtom};
        auto* sprite =
            sprites ? dynamic_cast<SpriteObject*>(QvmCore::atomToScriptObject(sprites->construct(0, argv)))
                    : nullptr;
        if (sprite && sprite->node()) {
            GraphicsObject* g = sprite->get_graphics();
            g->lineStyle(0, 0xFFFFFF, 1, false, nullptr, nullptr, nullptr, 3);
            g->beginFill(0xFFFFFF, 1);
            g->drawRect(0, 0, width / 20.0, height / 20.0);
            g->endFill();
            player::DisplayList::addChild(sprite->node(), n, -1, true);
            made = sprite->node();
        }
        frame.leave();
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        players->reportUncaughtErrorFor(thrown.exception, this);
        return nullptr;
    }
    return made;
}

bool TextFieldObject::removeImageChild(player::SObject* child) {
    player::SObject* n = node();
    auto* players = dynamic_cast<player::PlayerQvmCore*>(core());
    if (!n || !players) return false;
    CodeContextFrame code(core(), creationCodeContext());
    TryFrame frame(core());
    try {
        if (!child) toplevel()->raiseNullArgumentError("child");
        if (child->parent != n)
            toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, ContainerObject::kNotAChildError);
        player::DisplayList::removeChild(child, true);
        frame.leave();
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        players->reportUncaughtErrorFor(thrown.exception, this);
        return false;
    }
    return true;
}

int32_t TextFieldObject::getLineIndexOfChar(int32_t charIndex) {
    RichEdit* f = field();
    if (!f || charIndex < 0 || charIndex >= f->textLength) return -1;
    return f->getLineIndexOfChar(charIndex);
}

int32_t TextFieldObject::getLineLength(int32_t lineIndex) {
    checkLine(lineIndex);
    return field()->getLineLength(lineIndex);
}

int32_t TextFieldObject::getLineOffset(int32_t lineIndex) {
    checkLine(lineIndex);
    return field()->getLineOffset(lineIndex);
}

String* TextFieldObject::getLineText(int32_t lineIndex) {
    checkLine(lineIndex);
    std::u16string text;
    field()->getLineText(lineIndex, text);
    // A trailing run of line ends reads as one "\r".
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == u'\r' || text[end - 1] == u'\n')) --end;
    if (end < text.size()) text = text.substr(0, end) + u'\r';
    return string(text);
}

ScriptObject* TextFieldObject::getLineMetrics(int32_t lineIndex) {
    checkLine(lineIndex);
    RichEdit* f = field();
    RichEdit::LineMetricsAnswer m;
    f->getLineMetrics(lineIndex, m);
    double leading = m.leading;
    if (leading < 0 && callerVersion() < kFirstSignedLeadingVersion) leading = -leading;
    player::PlayerQvmCore* c = qlCoreOf(this);
    ClassClosure* cls = c ? c->playerClass(toplevel(), "vantel.text:TextLineMetrics") : nullptr;
    if (!cls) return nullptr;
    Atom argv[7] = {nullObjectAtom,
                    core()->doubleToAtom(m.x),
                    core()->doubleToAtom(m.width),
                    core()->doubleToAtom(m.height),
                    core()->doubleToAtom(m.ascent),
                    core()->doubleToAtom(m.descent),
                    core()->doubleToAtom(leading)};
    return QvmCore::atomToScriptObject(cls->construct(6, argv));
}

void TextFieldObject::formatRange(int32_t beginIndex, int32_t endIndex, int32_t& begin, int32_t& end) {
    RichEdit* f = field();
    const int32_t length = f ? f->textLength : 0;
    const bool valid = beginIndex >= -1 && beginIndex <= length - 1 &&
                       (endIndex == -1 || (endIndex > 0 && endIndex <= length));
    if (!valid) toplevel()->raiseOfClassIndex(Toplevel::kClassRangeError, kIndexOutOfBoundsError);
    if (beginIndex == -1 && endIndex == -1) {
        begin = 0;
        end = length;
    } else if (endIndex == -1) {
        begin = beginIndex;
        end = beginIndex + 1;
    } else {
        begin = beginIndex;
        end = endIndex;
    }
}

ScriptObject* TextFieldObject::getTextFormat(int32_t beginIndex, int32_t endIndex) {
    int32_t begin = 0, end = 0;
    formatRange(beginIndex, endIndex, begin, end);
    ScriptObject* made = newTextFormat();
    auto* format = dynamic_cast<TextFormatObject*>(made);
    RichEdit* f = field();
    if (f && format && begin < end) format->record.readRange(*f, begin, end);
    return made;
}

void TextFieldObject::setTextFormat(TextFormatObject* format, int32_t beginIndex, int32_t endIndex) {
    if (!format) toplevel()->raiseNullArgumentError("format");
    checkNoStyleSheet();
    int32_t begin = 0, end = 0;
    formatRange(beginIndex, endIndex, begin, end);
    RichEdit* f = field();
    if (!f) return;
    format->record.applyToRange(*f, begin, end,
                                f->contentVersion() < player::contentversion::kTextFormatRules);
    changed();
    if (f->scrollV > 0) f->scrollV = std::min(f->scrollV, f->maxScrollV());
}

ArrayObject* TextFieldObject::getTextRuns(int32_t beginIndex, int32_t endIndex) {
    RichEdit* f = field();
    const int32_t length = f ? f->textLength : 0;
    const int32_t end = std::min(length, endIndex);
    const int32_t begin = std::max(0, beginIndex);
    if (end < begin)
        toplevel()->raiseArgumentError2(kWrongTypeError, core()->internStaticLatin1("0"),
                                        core()->internStaticLatin1("TextField"));
    auto* out = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
    player::PlayerQvmCore* c = qlCoreOf(this);
    ClassClosure* runClass = c ? c->playerClass(toplevel(), "vantel.text:TextRun") : nullptr;
    if (!f || !runClass) return out;
    for (const player::richtext::FormatRun& run : f->formatRuns(begin, end)) {
        ScriptObject* made = newTextFormat();
        if (auto* format = dynamic_cast<TextFormatObject*>(made))
            format->record.readRange(*f, run.begin, run.end);
        Atom argv[4] = {nullObjectAtom, core()->intToAtom(run.begin), core()->intToAtom(run.end),
                        made ? made->atom() : nullObjectAtom};
        Atom value = runClass->construct(3, argv);
        out->push(&value, 1);
    }
    return out;
}

String* TextFieldObject::getRawText() {
    RichEdit* f = field();
    return f ? string(f->getWideText(0, f->textLength, u'\n')) : core()->emptyString();
}

void TextFieldObject::replaceText(int32_t beginIndex, int32_t endIndex, String* newText) {
    if (!newText) toplevel()->raiseNullArgumentError("text");
    checkNoStyleSheet();
    RichEdit* f = field();
    if (!f || endIndex < beginIndex || beginIndex < 0 || endIndex < 0) return;
    // The replacement's own selection is not the field's: both the shown
    // and the remembered selection come back, clamped to the new text.
    const int32_t keepBegin = f->selectionBegin, keepEnd = f->selectionEnd;
    const int32_t keptBegin = f->lastBegin, keptEnd = f->lastEnd;
    f->setSelection(beginIndex, endIndex, true, false, true);
    f->replaceSelection(insertedText(newText), false);
    const int32_t low = std::clamp(std::min(keepBegin, keepEnd), 0, f->textLength);
    const int32_t high = std::clamp(std::max(keepBegin, keepEnd), 0, f->textLength);
    f->setSelection(low, high, true, false, false);
    f->lastBegin = keptBegin < 0 ? keptBegin : std::min(keptBegin, f->textLength);
    f->lastEnd = keptEnd < 0 ? keptEnd : std::min(keptEnd, f->textLength);
    changed();
}

void TextFieldObject::replaceSelectedText(String* value) {
    if (!value) toplevel()->raiseNullArgumentError("text");
    checkNoStyleSheet();
    RichEdit* f = field();
    if (!f) return;
    if (callerVersion() >= kRememberedReplaceVersion && !isFocused()) {
        const int32_t shownBegin = f->selectionBegin, shownEnd = f->selectionEnd;
        f->setSelection(f->lastBegin, f->lastEnd, true, false, true);
        f->replaceSelection(insertedText(value), false);
        f->setSelection(f->selectionBegin, f->selectionEnd, true, true, false, true);
        f->rememberSelection();
        // The shown selection comes back without touching the remembered one.
        f->selectionBegin = std::clamp(shownBegin, 0, f->textLength);
        f->selectionEnd = std::clamp(shownEnd, 0, f->textLength);
    } else {
        f->replaceSelection(insertedText(value), false);
    }
    changed();
}

void TextFieldObject::setSelection(int32_t beginIndex, int32_t endIndex) {
    RichEdit* f = field();
    if (!f) return;
    player::SObject* n = node();
    player::DisplayList* list = n ? n->displayList() : nullptr;
    const bool hasWindow = list && player::PlayerViews::viewOf(list);
    const bool visible = !hasWindow || isFocused() || f->alwaysShowSelection;
    if (callerVersion() >= kRememberEmptySelectionVersion) {
        f->setSelection(beginIndex, endIndex, false, !visible);
    } else if (visible) {
        f->setSelection(beginIndex, endIndex, false);
    } else {
        const int32_t shownBegin = std::min(f->selectionBegin, f->selectionEnd);
        const int32_t shownEnd = std::max(f->selectionBegin, f->selectionEnd);
        f->setSelection(beginIndex, endIndex, false);
        f->rememberSelection();
        f->setSelection(shownBegin, shownEnd, false);
    }
    changed();
}

// ---- The soft-keyboard editor's operations

bool TextFieldObject::imeInsertText(const std::u16string& text) {
    RichEdit* f = focusedField();
    if (!f || f->isStyleLocked()) return false;
    f->replaceSelection(text, true);
    f->storeVariable();
    if (player::CorePlayer* p = corePlayer()) p->textFields().fieldChanged(node());
    if (f->owner()) f->owner()->invalidate(player::kNodeChanged, nullptr);
    return true;
}

void TextFieldObject::imeUpdateComposition(const std::u16string& text, int32_t start, int32_t end) {
    RichEdit* f = focusedField();
    if (!f || f->isStyleLocked()) return;
    f->setComposition(text.data(), int32_t(text.size()), start, end);
    if (f->owner()) f->owner()->invalidate(player::kNodeChanged, nullptr);
}

void TextFieldObject::imeConfirmComposition(const std::u16string& text, bool preserveSelection) {
    (void)preserveSelection;
    RichEdit* f = focusedField();
    if (!f || f->isStyleLocked()) return;
    f->commitComposition(text.data(), int32_t(text.size()));
    if (f->owner()) f->owner()->invalidate(player::kNodeChanged, nullptr);
}

bool TextFieldObject::imeTextBounds(int32_t start, int32_t end, player::SRECT* out) {
    (void)end;
    RichEdit* f = focusedField();
    player::SRECT box;
    if (!f || !out) return false;
    f->updateDeviceMatrix();
    if (!f->getCharBoundaries(start, false, box)) return false;
    out->xmin = box.xmin / 20;
    out->xmax = box.xmax / 20;
    out->ymin = box.ymin / 20;
    out->ymax = box.ymax / 20;
    const int32_t scroll = int32_t(toPixels(f->scrollH));
    out->xmin -= scroll;
    out->xmax -= scroll;
    player::CorePlayer* p = corePlayer();
    if (p && p->rootContentVersion() <= kLastUnscrolledBoxVersion && box.xmin != RichEdit::kEmptyCoordinate) {
        const int32_t above = int32_t(toPixels(f->heightAbove()));
        out->ymin -= above;
        out->ymax -= above;
    }
    return true;
}

bool TextFieldObject::imeCompositionRange(int32_t* start, int32_t* end) {
    RichEdit* f = focusedField();
    if (!f) return false;
    if (start) *start = f->compositionBegin;
    if (end) *end = f->compositionEnd;
    return f->compositionBegin < f->compositionEnd;
}

bool TextFieldObject::imeSelectionRange(int32_t* low, int32_t* high, bool* editable) {
    RichEdit* f = focusedField();
    if (!f) return false;
    if (low) *low = std::min(f->selectionBegin, f->selectionEnd);
    if (high) *high = std::max(f->selectionBegin, f->selectionEnd);
    if (editable) *editable = !f->isStyleLocked();
    return true;
}

void TextFieldObject::imeSelectRange(int32_t anchor, int32_t active) {
    setSelection(anchor, active);
}

bool TextFieldObject::imeTextInRange(int32_t start, int32_t end, std::u16string* out) {
    RichEdit* f = focusedField();
    if (!f || end < start) return false;
    if (out) *out = f->getWideText(start, end, u'\n');
    return true;
}

// ---- The class

bool TextFieldClass::isFontCompatible(String* fontName, String* fontStyle) {
    if (!fontName || fontName->length() == 0) return false;
    int32_t style = 0;
    if (equalsText(fontStyle, "bold"))
        style = 1;
    else if (equalsText(fontStyle, "italic"))
        style = 2;
    else if (equalsText(fontStyle, "boldItalic"))
        style = 3;
    player::ScriptPlayer* file = player::currentScriptPlayer(toplevel());
    if (!file) return false;
    player::CharacterRecord* font = file->findFont(player::utf8Of(unitsOf(fontName)), style, false, 0);
    return font && font->tagCode != player::CharacterRecord::kCompactFontTag;
}

} // namespace qvmplus
