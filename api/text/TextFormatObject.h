// The native half of vantel.text:TextFormat: the character and paragraph
// properties of one text format record, each readable as null while it is
// absent. Integer properties round Numbers to the nearest integer (NaN and
// the infinities store 0); colour keeps all 32 bits it is given.
#pragma once

#include <cstdint>

#include "player/text/richedit/TextFormatRecord.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class ArrayObject;
class String;

class TextFormatObject : public ScriptObject {
public:
    // Longer stop lists than this are refused rather than read.
    static constexpr uint32_t kMaxTabStops = 0x3FFFFFFF;

    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls);

    String* get_font();
    void set_font(String* value);
    Atom get_size();
    void set_size(Atom value);
    Atom get_color();
    void set_color(Atom value);
    Atom get_bold();
    void set_bold(Atom value);
    Atom get_italic();
    void set_italic(Atom value);
    Atom get_underline();
    void set_underline(Atom value);
    String* get_url();
    void set_url(String* value);
    String* get_target();
    void set_target(String* value);
    String* get_align();
    void set_align(String* value);
    Atom get_leftMargin();
    void set_leftMargin(Atom value);
    Atom get_rightMargin();
    void set_rightMargin(Atom value);
    Atom get_indent();
    void set_indent(Atom value);
    Atom get_blockIndent();
    void set_blockIndent(Atom value);
    Atom get_leading();
    void set_leading(Atom value);
    Atom get_bullet();
    void set_bullet(Atom value);
    Atom get_kerning();
    void set_kerning(Atom value);
    Atom get_letterSpacing();
    void set_letterSpacing(Atom value);
    ArrayObject* get_tabStops();
    void set_tabStops(ArrayObject* value);
    String* get_display();
    void set_display(String* value);

    player::richtext::TextFormatRecord record;

private:
    String* textOf(uint32_t bit, const std::string& text);
    Atom intOf(uint32_t bit, int32_t value);
    Atom boolOf(uint32_t bit, uint8_t value);
    void setText(uint32_t bit, std::string& field, String* value);
    void setRounded(uint32_t bit, int32_t& field, Atom value);
    void setFlag(uint32_t bit, uint8_t& field, Atom value);
};

class TextFormatClass : public ClassClosure {
public:
    explicit TextFormatClass(VTable* cvtable) : ClassClosure(cvtable, TextFormatObject::createFor) {}
};

// The Number rounded to the nearest integer (ties to even); NaN and the
// infinities give 0, values past the 32-bit range saturate.
int32_t roundedTextInt(double value);

} // namespace qvmplus
