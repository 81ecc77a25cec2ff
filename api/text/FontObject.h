// The native half of vantel.text:Font. A font object stands for a font
// definition of loaded content (bound on first read, through the symbol
// its class is linked to, or given by the enumeration and registration),
// or for a device font family. Bound objects keep the definition's name,
// style, type and key ("name style"), under which a registered font is
// filed in its toplevel.
#pragma once

#include <cstdint>
#include <string>

#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player {
struct CharacterRecord;
}

namespace qvmplus {

class ArrayObject;
class String;

class FontObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls);
    ~FontObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    String* get_fontName();
    String* get_fontStyle();
    String* get_fontType();
    bool hasGlyphs(String* str);

    // Takes the name, style, type and key of a usable font definition;
    // false (the object left as it was) for any other character.
    bool bindDefinition(player::CharacterRecord* font);
    // A device font family: regular, of type "device".
    void bindDeviceFamily(const std::string& family);
    String* key() const { return key_.get(); }

private:
    // The first read of an unbound object binds it to its class's font.
    void ensureBound();
    // The definition of the class's symbol, else the one filed under the
    // key in the calling content file; null for none.
    player::CharacterRecord* definition();

    HXgc::GCRCMember<String> key_;
    HXgc::GCRCMember<String> fontName_;
    HXgc::GCRCMember<String> fontType_;
    HXgc::GCRCMember<String> fontStyle_;
};

class FontClass : public ClassClosure {
public:
    explicit FontClass(VTable* cvtable) : ClassClosure(cvtable, FontObject::createFor) {}

    ArrayObject* enumerateFonts(bool enumerateDeviceFonts);
    void registerFont(ClassClosure* font);
};

} // namespace qvmplus
