// The native half of vantel.text:TextRenderer: static natives over the
// root content file's text settings and the advanced anti-aliasing tables
// a content file keeps for its fonts.
#pragma once

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ArrayObject;
class String;

class TextRendererClass : public ClassClosure {
public:
    explicit TextRendererClass(VTable* cvtable);

    String* get_antiAliasType();
    void set_antiAliasType(String* value);
    int32_t get_maxLevel();
    void set_maxLevel(int32_t value);
    String* get_displayMode();
    void set_displayMode(String* value);
    void setAdvancedAntiAliasingTable(String* fontName, String* fontStyle, String* colorType,
                                      ArrayObject* advancedAntiAliasingTable);
};

} // namespace qvmplus
