// The native halves of the text engine's format records: ElementFormat and
// FontDescription (every property in a plain field, checked on the way in,
// locked once the engine uses them), the justifiers and TabStop. Mode names
// map to small codes and back; an unknown name is refused with 2008.
#pragma once

#include <cstdint>
#include <string>

#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace fonts {
struct FontFace;
struct LocaleRecord;
} // namespace fonts

namespace qvmplus {

class String;
class FontDescriptionObject;

// One accepted name of an enumerated property and its stored code.
struct EngineEnumName {
    const char* name;
    int32_t code;
};

class FontDescriptionObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls);

    String* get_renderingMode();
    void set_renderingMode(String* value);
    String* get_fontLookup();
    void set_fontLookup(String* value);
    String* get_fontName();
    void set_fontName(String* value);
    String* get_fontPosture();
    void set_fontPosture(String* value);
    String* get_fontWeight();
    void set_fontWeight(String* value);
    String* get_cffHinting();
    void set_cffHinting(String* value);
    bool get_locked() { return locked != 0; }
    void set_locked(bool value);

    int32_t renderingMode = 0;
    int32_t fontLookup = 0;
    std::string fontName; // UTF-8
    uint8_t fontPosture = 0;
    uint8_t fontWeight = 0;
    int32_t cffHinting = 0;
    uint8_t locked = 0;

private:
    void checkUnlocked();
};

class FontDescriptionClass : public ClassClosure {
public:
    explicit FontDescriptionClass(VTable* cvtable)
        : ClassClosure(cvtable, FontDescriptionObject::createFor) {}

    bool isFontCompatible(String* fontName, String* fontWeight, String* fontPosture);
    bool isDeviceFontCompatible(String* fontName, String* fontWeight, String* fontPosture);
};

class ElementFormatObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    ~ElementFormatObject() override { fontDescription_.clear(); }
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    String* get_alignmentBaseline();
    void set_alignmentBaseline(String* value);
    double get_alpha() { return alpha; }
    void set_alpha(double value);
    double get_baselineShift() { return baselineShift; }
    void set_baselineShift(double value);
    String* get_breakOpportunity();
    void set_breakOpportunity(String* value);
    uint32_t get_color() { return color; }
    void set_color(uint32_t value);
    String* get_dominantBaseline();
    void set_dominantBaseline(String* value);
    FontDescriptionObject* get_fontDescription() { return fontDescription_; }
    void set_fontDescription(FontDescriptionObject* value);
    String* get_digitCase();
    void set_digitCase(String* value);
    String* get_digitWidth();
    void set_digitWidth(String* value);
    String* get_ligatureLevel();
    void set_ligatureLevel(String* value);
    double get_fontSize() { return fontSize; }
    void set_fontSize(double value);
    String* get_kerning();
    void set_kerning(String* value);
    String* get_locale();
    void set_locale(String* value);
    String* get_textRotation();
    void set_textRotation(String* value);
    double get_trackingRight() { return trackingRight; }
    void set_trackingRight(double value);
    double get_trackingLeft() { return trackingLeft; }
    void set_trackingLeft(double value);
    String* get_typographicCase();
    void set_typographicCase(String* value);
    bool get_locked() { return locked != 0; }
    void set_locked(bool value);
    ScriptObject* getFontMetrics();

    // The font engine's record of the format's locale, looked up on first
    // use ("en" when the name is empty or unknown) and kept.
    const fonts::LocaleRecord* engineLocale();

    int32_t alignmentBaseline = 6;
    double alpha = 1.0;
    double baselineShift = 0.0;
    uint32_t color = 0;
    int32_t dominantBaseline = 3;
    double fontSize = 12.0;
    std::string locale; // UTF-8
    double trackingRight = 0.0;
    double trackingLeft = 0.0;
    int32_t typographicCase = 0;
    int32_t breakOpportunity = 0;
    int32_t digitCase = 0;
    int32_t digitWidth = 0;
    int32_t ligatureLevel = 3;
    int32_t kerning = 1;
    int32_t textRotation = 4;
    uint8_t locked = 0;

private:
    void checkUnlocked();
    int32_t enumValue(String* value, const char* property, const EngineEnumName* table, int32_t count);
    String* enumName(int32_t code, const EngineEnumName* table, int32_t count);

    HXgc::GCRCMember<FontDescriptionObject> fontDescription_;
    const fonts::LocaleRecord* engineLocale_ = nullptr;
};

class ElementFormatClass : public ClassClosure {
public:
    explicit ElementFormatClass(VTable* cvtable) : ClassClosure(cvtable, ElementFormatObject::createFor) {}
};

class TextJustifierObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    ~TextJustifierObject() override { locale_.clear(); }
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    String* get_locale() { return locale_; }
    void setLocale(String* locale);
    String* get_lineJustification();
    void set_lineJustification(String* value);

    int32_t lineJustification = 0;

private:
    HXgc::GCRCMember<String> locale_;
};

class TextJustifierClass : public ClassClosure {
public:
    explicit TextJustifierClass(VTable* cvtable) : ClassClosure(cvtable, TextJustifierObject::createFor) {}
};

class SpaceJustifierObject : public TextJustifierObject {
public:
    using TextJustifierObject::TextJustifierObject;
    static ScriptObject* createFor(ClassClosure* cls);

    bool get_letterSpacing() { return letterSpacing != 0; }
    void set_letterSpacing(bool value) { letterSpacing = value ? 1 : 0; }
    double get_minimumSpacing() { return minimumSpacing; }
    void set_minimumSpacing(double value);
    double get_optimumSpacing() { return optimumSpacing; }
    void set_optimumSpacing(double value);
    double get_maximumSpacing() { return maximumSpacing; }
    void set_maximumSpacing(double value);
    void cloneSpacing(SpaceJustifierObject* source);

    uint8_t letterSpacing = 0;
    double minimumSpacing = 0.5;
    double optimumSpacing = 1.0;
    double maximumSpacing = 1.5;
};

class SpaceJustifierClass : public ClassClosure {
public:
    explicit SpaceJustifierClass(VTable* cvtable) : ClassClosure(cvtable, SpaceJustifierObject::createFor) {}
};

class EastAsianJustifierObject : public TextJustifierObject {
public:
    using TextJustifierObject::TextJustifierObject;
    static ScriptObject* createFor(ClassClosure* cls);

    String* get_justificationStyle();
    void set_justificationStyle(String* value);
    bool get_composeTrailingIdeographicSpaces() { return composeTrailingIdeographicSpaces != 0; }
    void set_composeTrailingIdeographicSpaces(bool value) {
        composeTrailingIdeographicSpaces = value ? 1 : 0;
    }

    int32_t justificationStyle = 0;
    uint8_t composeTrailingIdeographicSpaces = 0;
};

class EastAsianJustifierClass : public ClassClosure {
public:
    explicit EastAsianJustifierClass(VTable* cvtable)
        : ClassClosure(cvtable, EastAsianJustifierObject::createFor) {}
};

class TabStopObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    ~TabStopObject() override { decimalAlignmentToken_.clear(); }
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    String* get_alignment();
    void set_alignment(String* value);
    double get_position() { return position; }
    void set_position(double value);
    String* get_decimalAlignmentToken() { return decimalAlignmentToken_; }
    void set_decimalAlignmentToken(String* value);

    int32_t alignment = 0;
    double position = 0.0;

private:
    HXgc::GCRCMember<String> decimalAlignmentToken_;
};

class TabStopClass : public ClassClosure {
public:
    explicit TabStopClass(VTable* cvtable) : ClassClosure(cvtable, TabStopObject::createFor) {}
};

class Toplevel;

// The face a description names: each comma-separated name in turn, trimmed
// of spaces, among the calling file's embedded compact fonts or the device
// fonts; the engine's default face when none resolves.
::fonts::FontFace* resolveFontDescription(Toplevel* toplevel, FontDescriptionObject* description);

} // namespace qvmplus
