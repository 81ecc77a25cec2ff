#include "api/text/TextFormatObject.h"

#include <cmath>
#include <string>

#include "api/system/shared/ApiRoutines.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/UTF16StringCopy.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

using player::richtext::TextFormatRecord;

int32_t roundedTextInt(double value) {
    if (!std::isfinite(value)) return 0;
    const double r = std::nearbyint(value);
    if (r <= -2147483648.0) return INT32_MIN;
    if (r >= 2147483647.0) return INT32_MAX;
    return int32_t(r);
}

ScriptObject* TextFormatObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(TextFormatObject)))
        TextFormatObject(cls->ivtable(), cls->prototype());
}

// ---- Helpers

String* TextFormatObject::textOf(uint32_t bit, const std::string& text) {
    if (!record.has(bit)) return nullptr;
    return core()->internFromUTF8(text.data(), int32_t(text.size()));
}

Atom TextFormatObject::intOf(uint32_t bit, int32_t value) {
    return record.has(bit) ? core()->intToAtom(value) : nullObjectAtom;
}

Atom TextFormatObject::boolOf(uint32_t bit, uint8_t value) {
    return record.has(bit) ? booleanAtom(value != 0) : nullObjectAtom;
}

void TextFormatObject::setText(uint32_t bit, std::string& field, String* value) {
    if (!value) {
        record.unmark(bit);
        return;
    }
    UTF8StringCopy text(value);
    field = text.c_str();
    record.mark(bit);
}

void TextFormatObject::setRounded(uint32_t bit, int32_t& field, Atom value) {
    if (atomIsNull(value)) {
        record.unmark(bit);
        return;
    }
    field = roundedTextInt(core()->atomToNumber(value));
    record.mark(bit);
}

void TextFormatObject::setFlag(uint32_t bit, uint8_t& field, Atom value) {
    if (atomIsNull(value)) {
        record.unmark(bit);
        return;
    }
    field = QvmCore::atomToBool(value) ? 1 : 0;
    record.mark(bit);
}

// ---- Natives

String* TextFormatObject::get_font() {
    return textOf(TextFormatRecord::kFont, record.font);
}

void TextFormatObject::set_font(String* value) {
    if (!value) {
        record.unmark(TextFormatRecord::kFont);
        return;
    }
    UTF16StringCopy units(value);
    const std::u16string cut =
        TextFormatRecord::cutFontName(std::u16string(units.units, size_t(units.length)));
    setText(TextFormatRecord::kFont, record.font, core()->internFromUTF16(cut.data(), int32_t(cut.size())));
}

Atom TextFormatObject::get_size() {
    return intOf(TextFormatRecord::kSize, record.size);
}
void TextFormatObject::set_size(Atom value) {
    setRounded(TextFormatRecord::kSize, record.size, value);
}

Atom TextFormatObject::get_color() {
    return intOf(TextFormatRecord::kColor, record.color);
}

void TextFormatObject::set_color(Atom value) {
    if (atomIsNull(value)) {
        record.unmark(TextFormatRecord::kColor);
        return;
    }
    record.color = core()->atomToInt32(value);
    record.mark(TextFormatRecord::kColor);
}

Atom TextFormatObject::get_bold() {
    return boolOf(TextFormatRecord::kBold, record.bold);
}
void TextFormatObject::set_bold(Atom value) {
    setFlag(TextFormatRecord::kBold, record.bold, value);
}
Atom TextFormatObject::get_italic() {
    return boolOf(TextFormatRecord::kItalic, record.italic);
}
void TextFormatObject::set_italic(Atom value) {
    setFlag(TextFormatRecord::kItalic, record.italic, value);
}
Atom TextFormatObject::get_underline() {
    return boolOf(TextFormatRecord::kUnderline, record.underline);
}
void TextFormatObject::set_underline(Atom value) {
    setFlag(TextFormatRecord::kUnderline, record.underline, value);
}
Atom TextFormatObject::get_bullet() {
    return boolOf(TextFormatRecord::kBullet, record.bullet);
}
void TextFormatObject::set_bullet(Atom value) {
    setFlag(TextFormatRecord::kBullet, record.bullet, value);
}
Atom TextFormatObject::get_kerning() {
    return boolOf(TextFormatRecord::kKerning, record.kerning);
}
void TextFormatObject::set_kerning(Atom value) {
    setFlag(TextFormatRecord::kKerning, record.kerning, value);
}

String* TextFormatObject::get_url() {
    return textOf(TextFormatRecord::kUrl, record.url);
}
void TextFormatObject::set_url(String* value) {
    setText(TextFormatRecord::kUrl, record.url, value);
}
String* TextFormatObject::get_target() {
    return textOf(TextFormatRecord::kTarget, record.target);
}
void TextFormatObject::set_target(String* value) {
    setText(TextFormatRecord::kTarget, record.target, value);
}

String* TextFormatObject::get_align() {
    const char* name =
        record.has(TextFormatRecord::kAlign) ? TextFormatRecord::nameOfAlign(record.align) : nullptr;
    return name ? core()->internStaticLatin1(name) : nullptr;
}

void TextFormatObject::set_align(String* value) {
    if (!value) {
        record.unmark(TextFormatRecord::kAlign);
        return;
    }
    UTF16StringCopy units(value);
    const int32_t align = TextFormatRecord::alignOfName(std::u16string(units.units, size_t(units.length)));
    if (align < 0)
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kParameterNotAcceptedValueError,
                                      core()->internStaticLatin1("align"));
    record.align = align;
    record.mark(TextFormatRecord::kAlign);
}

Atom TextFormatObject::get_leftMargin() {
    return intOf(TextFormatRecord::kLeftMargin, record.leftMargin);
}
void TextFormatObject::set_leftMargin(Atom value) {
    setRounded(TextFormatRecord::kLeftMargin, record.leftMargin, value);
}
Atom TextFormatObject::get_rightMargin() {
    return intOf(TextFormatRecord::kRightMargin, record.rightMargin);
}
void TextFormatObject::set_rightMargin(Atom value) {
    setRounded(TextFormatRecord::kRightMargin, record.rightMargin, value);
}
Atom TextFormatObject::get_indent() {
    return intOf(TextFormatRecord::kIndent, record.indent);
}
void TextFormatObject::set_indent(Atom value) {
    setRounded(TextFormatRecord::kIndent, record.indent, value);
}
Atom TextFormatObject::get_blockIndent() {
    return intOf(TextFormatRecord::kBlockIndent, record.blockIndent);
}
void TextFormatObject::set_blockIndent(Atom value) {
    setRounded(TextFormatRecord::kBlockIndent, record.blockIndent, value);
}
Atom TextFormatObject::get_leading() {
    return intOf(TextFormatRecord::kLeading, record.leading);
}
void TextFormatObject::set_leading(Atom value) {
    setRounded(TextFormatRecord::kLeading, record.leading, value);
}

Atom TextFormatObject::get_letterSpacing() {
    return record.has(TextFormatRecord::kLetterSpacing) ? core()->doubleToAtom(record.letterSpacing)
                                                        : nullObjectAtom;
}

void TextFormatObject::set_letterSpacing(Atom value) {
    if (atomIsNull(value)) {
        record.unmark(TextFormatRecord::kLetterSpacing);
        return;
    }
    record.letterSpacing = core()->atomToNumber(value);
    record.mark(TextFormatRecord::kLetterSpacing);
}

ArrayObject* TextFormatObject::get_tabStops() {
    if (!record.has(TextFormatRecord::kTabStops)) return nullptr;
    auto* out = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
    for (int32_t stop : record.tabStops) {
        Atom value = core()->intToAtom(stop);
        out->push(&value, 1);
    }
    return out;
}

void TextFormatObject::set_tabStops(ArrayObject* value) {
    if (!value) {
        record.unmark(TextFormatRecord::kTabStops);
        return;
    }
    const uint32_t length = value->getLength();
    if (length < 1) {
        record.tabStops.clear();
        return;
    }
    if (length > kMaxTabStops) toplevel()->raiseRangeError(kInvalidRangeError);
    std::vector<int32_t> stops;
    stops.reserve(length);
    for (uint32_t i = 0; i < length; ++i)
        stops.push_back(roundedTextInt(core()->atomToNumber(value->getPropertyByIndex(i))));
    record.tabStops = std::move(stops);
    record.mark(TextFormatRecord::kTabStops);
}

String* TextFormatObject::get_display() {
    static constexpr const char* kNames[] = {"block", "inline", "none"};
    const int32_t d = record.display;
    return d >= 0 && d <= 2 ? core()->internStaticLatin1(kNames[d]) : nullptr;
}

void TextFormatObject::set_display(String* value) {
    player::checkNullArgumentForObject(this, value, "display");
    UTF16StringCopy units(value);
    const std::u16string text(units.units, size_t(units.length));
    record.display = text == u"inline"  ? TextFormatRecord::kInline
                     : text == u"block" ? TextFormatRecord::kBlock
                     : text == u"none"  ? TextFormatRecord::kNone
                                        : TextFormatRecord::kDisplayUnset;
}

} // namespace qvmplus
