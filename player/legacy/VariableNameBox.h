// The box a variable's name moves into once the slot needs more flags than
// the name word's two low bits: the name, the extra flag byte of
// shared-object data and the 16-bit flag word.
#pragma once

#include <cstdint>

#include "gc/GCFinalizedObject.h"

namespace HXgc {
class GC;
}

namespace player {

class StringRep16;

class VariableNameBox : public HXgc::GCFinalizedObject {
public:
    static VariableNameBox* create(HXgc::GC* gc, StringRep16* name, uint16_t flags);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    StringRep16* name;
    uint8_t extraFlags = 0;
    uint16_t flags;

private:
    VariableNameBox(StringRep16* name, uint16_t flags) : name(name), flags(flags) {}
};

} // namespace player
