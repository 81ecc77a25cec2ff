// The operand stack of CFF DICTs and charstrings: 48 typed entries. Each
// entry keeps its number format (16.16, 2.30 or integer) and is converted
// when read; an integer is only ever read from an integer entry.
#pragma once

#include <cstdint>

#include "player/fonts/engine/FixedPoint.h"
#include "player/fonts/engine/FontAllocator.h"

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
void pushInteger(CffOperandStack* s, int32_t value);
void pushFixed(CffOperandStack* s, Fixed value);
void pushFrac(CffOperandStack* s, Frac value);
int32_t popInteger(CffOperandStack* s);
Fixed popFixed(CffOperandStack* s);
Frac popFrac(CffOperandStack* s);
// Entry i from the bottom as 16.16, left in place.
Fixed fixedAt(CffOperandStack* s, uint32_t i);
void dropOperands(CffOperandStack* s, uint32_t n);
inline void clearOperands(CffOperandStack* s) {
    s->top = s->entries;
}

} // namespace fonts
