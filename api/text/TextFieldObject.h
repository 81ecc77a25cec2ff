// The native half of vantel.text:TextField: a thin layer over the text
// field engine of its edit-text node. Each native finds the node's engine,
// checks and converts its arguments (the engine works in twips, script in
// pixels), reads or changes the engine and marks the node changed so that
// the next render lays the field out again. The field also answers the
// soft-keyboard editor's text-input operations, over the engine of the
// player's focused field.
#pragma once

#include "player/text/richedit/RichEditImageHooks.h"
#include <cstdint>
#include <memory>
#include <string>

#include "api/display/DisplayObject.h"
#include "gc/GCMember.h"

namespace player::richtext {
class RichEdit;
}

namespace qvmplus {

class ArrayObject;
class StyleSheetObject;
class ScriptStyleSheet;
class String;
class TextFormatObject;

class TextFieldObject : public InteractiveObject, public player::richtext::RichEditImageHooks {
public:
    static constexpr uint16_t kScriptFieldCharacter = 0xFFF9;
    static constexpr int32_t kWrongTypeError = 2005;
    static constexpr int32_t kStyleSheetError = 2009;
    static constexpr int32_t kNotDisplayObjectClassError = 2022;
    // The calling code's content version from which replaceSelectedText
    // works on the remembered selection of an unfocused field, and from
    // which setSelection remembers even an empty selection.
    static constexpr int32_t kRememberedReplaceVersion = 15;
    static constexpr int32_t kRememberEmptySelectionVersion = 11;
    // Up to this root content version the editor's character box counts
    // from the first line, not from the first visible one.
    static constexpr int32_t kLastUnscrolledBoxVersion = 12;
    // From this version a negative leading reads back negative.
    static constexpr int32_t kFirstSignedLeadingVersion = 10;
    static constexpr int32_t kFirstEmbedRelayoutVersion = 18;
    // From this version an empty restriction refuses every typed character.
    static constexpr int32_t kFirstStrictRestrictVersion = 9;

    using InteractiveObject::InteractiveObject;
    ~TextFieldObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;
    uint64_t memorySize() override;

    // The engine of the node; null without one.
    player::richtext::RichEdit* engine() const;
    // Whether the field is of type "input" (the negation of read-only).
    bool isInput() const { return input_; }

    // ---- Properties (the edit-flag Booleans and the text setters come
    // from the thin accessor table at the end of the class)
    bool get_alwaysShowSelection();
    void set_alwaysShowSelection(bool value);
    String* get_antiAliasType();
    void set_antiAliasType(String* value);
    String* get_autoSize();
    void set_autoSize(String* value);
    uint32_t get_backgroundColor();
    void set_backgroundColor(uint32_t value);
    uint32_t get_borderColor();
    void set_borderColor(uint32_t value);
    int32_t get_bottomScrollV();
    int32_t get_caretIndex();
    bool get_condenseWhite();
    void set_condenseWhite(bool value);
    ScriptObject* get_defaultTextFormat();
    void set_defaultTextFormat(TextFormatObject* value);
    String* get_gridFitType();
    void set_gridFitType(String* value);
    String* get_htmlText();
    int32_t get_length();
    String* get_textInteractionMode();
    int32_t get_maxChars();
    void set_maxChars(int32_t value);
    int32_t get_maxScrollH();
    int32_t get_maxScrollV();
    bool get_mouseWheelEnabled() { return false; }
    void set_mouseWheelEnabled(bool value) { (void)value; }
    int32_t get_numLines();
    String* get_restrict();
    void set_restrict(String* value);
    int32_t get_scrollH();
    void set_scrollH(int32_t value);
    int32_t get_scrollV();
    void set_scrollV(int32_t value);
    int32_t get_selectionBeginIndex();
    int32_t get_selectionEndIndex();
    double get_sharpness();
    void set_sharpness(double value);
    ScriptObject* get_styleSheet();
    void set_styleSheet(StyleSheetObject* value);
    String* get_text();
    uint32_t get_textColor();
    void set_textColor(uint32_t value);
    double get_textHeight();
    double get_textWidth();
    double get_thickness();
    void set_thickness(double value);
    String* get_type();
    void set_type(String* value);
    bool get_useRichTextClipboard() { return flag(kRichClipboardFlag); }
    void set_useRichTextClipboard(bool value);

    // ---- Methods
    ScriptObject* getCharBoundaries(int32_t charIndex);
    int32_t getCharIndexAtPoint(double x, double y);
    int32_t getCharIndexNearestPoint(double x, double y);
    int32_t getLineIndexAtPoint(double x, double y);
    int32_t getFirstCharInParagraph(int32_t charIndex);
    int32_t getParagraphLength(int32_t charIndex);
    ScriptObject* getImageReference(String* id);
    // An embedded image of a linked class: an instance of the named
    // display-object class of the field's own application domain (2022
    // for another), added as the field's child and named id; a Video class
    // gives a video of the tag's size.
    player::SObject* makeImageFromClass(const std::string& className, const std::string& id, int32_t width,
                                        int32_t height) override;
    player::SObject* makeImageFromURL(const std::string& url, const std::string& id,
                                      bool checkPolicyFile) override;
    // A Sprite filled white over width by height twips, the field's child:
    // what clips an image to the field.
    player::SObject* makePlaceholderImage(int32_t width, int32_t height) override;
    // Takes an image (or its mask) out of the field: null is 2007, a node
    // that is not the field's child 2025, reported as the field's uncaught
    // errors.
    bool removeImageChild(player::SObject* child) override;
    int32_t getLineIndexOfChar(int32_t charIndex);
    int32_t getLineLength(int32_t lineIndex);
    ScriptObject* getLineMetrics(int32_t lineIndex);
    int32_t getLineOffset(int32_t lineIndex);
    String* getLineText(int32_t lineIndex);
    ScriptObject* getTextFormat(int32_t beginIndex, int32_t endIndex);
    void setTextFormat(TextFormatObject* format, int32_t beginIndex, int32_t endIndex);
    ArrayObject* getTextRuns(int32_t beginIndex, int32_t endIndex);
    String* getRawText();
    void replaceText(int32_t beginIndex, int32_t endIndex, String* newText);
    void replaceSelectedText(String* value);
    void setSelection(int32_t beginIndex, int32_t endIndex);

    // ---- The soft-keyboard editor's text-input operations
    bool imeInsertText(const std::u16string& text) override;
    void imeUpdateComposition(const std::u16string& text, int32_t start, int32_t end) override;
    void imeConfirmComposition(const std::u16string& text, bool preserveSelection) override;
    bool imeTextBounds(int32_t start, int32_t end, player::SRECT* out) override;
    bool imeCompositionRange(int32_t* start, int32_t* end) override;
    bool imeIsVerticalLayout() override { return false; }
    bool imeSelectionRange(int32_t* low, int32_t* high, bool* editable) override;
    void imeSelectRange(int32_t anchor, int32_t active) override;
    bool imeTextInRange(int32_t start, int32_t end, std::u16string* out) override;

    // An input field is in the tab order unless its node says otherwise.
    bool defaultTabEnabled() override;

    // The edit flags the Boolean properties read and write.
    static constexpr uint32_t kPasswordFlag = 0x10;
    static constexpr uint32_t kMultilineFlag = 0x20;
    static constexpr uint32_t kWordWrapFlag = 0x40;
    static constexpr uint32_t kEmbedFontsFlag = 0x100;
    static constexpr uint32_t kBorderFlag = 0x800;
    static constexpr uint32_t kNoSelectFlag = 0x1000;
    static constexpr uint32_t kRichClipboardFlag = 0x100000;
    static constexpr uint32_t kBackgroundFlag = 0x200000;

private:
    // The engine, raising nothing: the natives answer empty values without.
    player::richtext::RichEdit* field() const { return engine(); }
    // The engine of the player's focused field (the editor's operations act
    // on it); null when no field has the focus.
    player::richtext::RichEdit* focusedField() const;
    bool isFocused() const;
    bool flag(uint32_t bit);
    void setFlag(uint32_t bit, bool value);
    void changed();
    // embedFonts: the flag, then the relayout either way.
    void setEmbedFonts(uint32_t bit, bool value);
    void setText(String* value, bool html);
    // Twips (layout units) to script pixels and back.
    double toPixels(int32_t value);
    int32_t toTwips(int32_t pixels);
    void checkLine(int32_t lineIndex);
    void checkNoStyleSheet();
    // The range rules of getTextFormat and setTextFormat.
    void formatRange(int32_t beginIndex, int32_t endIndex, int32_t& begin, int32_t& end);
    ScriptObject* newTextFormat();
    int32_t callerVersion();
    String* string(const std::string& utf8);
    String* string(const std::u16string& text);

    bool input_ = false;
    HXgc::GCRCMember<ScriptObject> styleSheet_;
    std::unique_ptr<ScriptStyleSheet> holder_;

public:
#define THIN_EDIT_FLAG(member, bit, operation)                                                               \
    bool get_##member() {                                                                                    \
        return flag(bit);                                                                                    \
    }                                                                                                        \
    void set_##member(bool v) {                                                                              \
        operation(bit, v);                                                                                   \
    }
#define THIN_INVERTED_EDIT_FLAG(member, bit, operation)                                                      \
    bool get_##member() {                                                                                    \
        return !flag(bit);                                                                                   \
    }                                                                                                        \
    void set_##member(bool v) {                                                                              \
        operation(bit, !v);                                                                                  \
    }
#define THIN_TEXT_SETTER(member, html, operation)                                                            \
    void set_##member(String* v) {                                                                           \
        operation(v, html != 0);                                                                             \
    }
#define THIN_ROW_TextField(member, kind, constant, operation) THIN_##kind(member, constant, operation)
#include "api/ThinAccessors.def"
#undef THIN_EDIT_FLAG
#undef THIN_INVERTED_EDIT_FLAG
#undef THIN_TEXT_SETTER
};

class TextFieldClass : public ClassClosure {
public:
    explicit TextFieldClass(VTable* cvtable) : ClassClosure(cvtable, TextFieldObject::createFor) {}
    // Whether the calling file has a font of that name and style drawn
    // from outlines without a font-engine face.
    bool isFontCompatible(String* fontName, String* fontStyle);
};

} // namespace qvmplus
