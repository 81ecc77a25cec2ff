// The native half of vantel.text:StyleSheet: the table of styles as
// TextFormat objects keyed by lower-case selector, the CSS, font-family and
// colour readers, the refresh of the fields that use the sheet, and the
// style lookup the text field engine makes through ScriptStyleSheet.
#pragma once

#include <cstdint>
#include <string>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "player/text/richedit/RichEdit.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player::richtext {
struct TextFormatRecord;
}

namespace qvmplus {

class String;

class StyleSheetObject : public EventDispatcherObject {
public:
    static constexpr int32_t kWrongTypeError = 2005;

    using EventDispatcherObject::EventDispatcherObject;
    ~StyleSheetObject() override { styles_.clear(); }
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    Atom get__styles();
    void set__styles(Atom value);
    void _update();
    Atom _parseCSSInternal(String* cssText);
    String* _parseCSSFontFamily(String* fontFamily);
    uint32_t _parseColor(String* color);

    // The format of the TextFormat filed under name (lower-cased); null for
    // none. An error on the way is reported as uncaught and gives null.
    const player::richtext::TextFormatRecord* styleFor(const std::string& name);

private:
    HXgc::GCRCMember<ScriptObject> styles_;
};

class StyleSheetClass : public ClassClosure {
public:
    explicit StyleSheetClass(VTable* cvtable) : ClassClosure(cvtable, StyleSheetObject::createFor) {}
};

// A text field's view of a script style sheet, for a field of content
// version; capSizes keeps sizes to those of old content. The field's owner
// keeps the sheet object alive while it is attached.
class ScriptStyleSheet final : public player::richtext::StyleSheetImpl {
public:
    ScriptStyleSheet(StyleSheetObject* sheet, int32_t version, bool capSizes)
        : sheet_(sheet), version_(version), capSizes_(capSizes) {}
    bool applyStyle(const std::string& key, player::richtext::ECharFormat& charFormat,
                    player::richtext::EParaFormat& paraFormat, int32_t& display) const override;
    bool applyToRange(const std::string& key, player::richtext::RichEdit& field, int32_t begin,
                      int32_t end) const override;
    StyleSheetObject* sheet() const { return sheet_; }

private:
    StyleSheetObject* sheet_;
    int32_t version_;
    bool capSizes_;
};

} // namespace qvmplus
