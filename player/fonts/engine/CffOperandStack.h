// The operand stack of CFF DICTs and charstrings: 48 typed entries. Each
// entry keeps its number format (16.16, 2.30 or integer) and is converted
// when read; an integer is only ever read from an integer entry.
#pragma once

#include <cstdint>

#include "player/fonts/engine/FixedPoint.h"
#include "player/fonts/engine/FontAllocator.h"
#include "player/fonts/engine/FontError.h"

namespace fonts {

enum CffOperandType : int32_t {
    CffOperandFixed = 0,
    CffOperandFrac = 1,
    CffOperandInteger = 2,
};

struct CffOperand {
    int32_t value;
    int32_t type;
};

constexpr uint32_t kCffOperandStackSize = 48;

struct CffOperandStack {
    FontAllocator* allocator;
    int32_t* err;
    CffOperand entries[kCffOperandStackSize];
    CffOperand* top; // the next free entry
};

CffOperandStack* createOperandStack(FontAllocator* allocator, int32_t* err);
void destroyOperandStack(CffOperandStack* stack);
inline uint32_t operandCount(const CffOperandStack* s) {
    return static_cast<uint32_t>(s->top - s->entries);
}
// The pushes, the 16.16 pop and read are inline: a charstring takes one
// or more for every number it holds.
inline void pushOperand(CffOperandStack* s, int32_t value, int32_t type, FontErrorCode full) {
    if (operandCount(s) >= kCffOperandStackSize) {
        setFontError(s->err, full);
        return;
    }
    s->top->value = value;
    s->top->type = type;
    ++s->top;
}
inline Fixed operandAsFixed(const CffOperand& e) {
    switch (e.type) {
    case CffOperandInteger:
        return static_cast<Fixed>(static_cast<uint32_t>(e.value) << 16);
    case CffOperandFrac:
        return static_cast<Fixed>((static_cast<int64_t>(e.value) + 0x2000) >> 14);
    default:
        return e.value;
    }
}
inline void pushInteger(CffOperandStack* s, int32_t value) {
    pushOperand(s, value, CffOperandInteger, FontErrorCode::OperandStackFullInteger);
}
inline void pushFixed(CffOperandStack* s, Fixed value) {
    pushOperand(s, value, CffOperandFixed, FontErrorCode::OperandStackFullFixed);
}
void pushFrac(CffOperandStack* s, Frac value);
int32_t popInteger(CffOperandStack* s);
inline Fixed popFixed(CffOperandStack* s) {
    if (s->top == s->entries) {
        setFontError(s->err, FontErrorCode::OperandStackPopFixed);
        return 0;
    }
    return operandAsFixed(*--s->top);
}
Frac popFrac(CffOperandStack* s);
// Entry i from the bottom as 16.16, left in place.
inline Fixed fixedAt(CffOperandStack* s, uint32_t i) {
    if (i >= operandCount(s)) {
        setFontError(s->err, FontErrorCode::OperandStackIndex);
        return 0;
    }
    return operandAsFixed(s->entries[i]);
}
void dropOperands(CffOperandStack* s, uint32_t n);
inline void clearOperands(CffOperandStack* s) {
    s->top = s->entries;
}

} // namespace fonts
