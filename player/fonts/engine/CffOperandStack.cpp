#include "player/fonts/engine/CffOperandStack.h"

namespace fonts {

namespace {

Fixed operandAsFixed(const CffOperand& e) {
    switch (e.type) {
    case CffOperandInteger:
        return static_cast<Fixed>(static_cast<uint32_t>(e.value) << 16);
    case CffOperandFrac:
        return static_cast<Fixed>((static_cast<int64_t>(e.value) + 0x2000) >> 14);
    default:
        return e.value;
    }
}

Frac operandAsFrac(const CffOperand& e) {
    switch (e.type) {
    case CffOperandInteger:
        return static_cast<Frac>(static_cast<uint32_t>(e.value) << 30);
    case CffOperandFixed:
        return static_cast<Frac>(static_cast<uint32_t>(e.value) << 14);
    default:
        return e.value;
    }
}

void pushOperand(CffOperandStack* s, int32_t value, int32_t type, FontErrorCode full) {
    if (operandCount(s) >= kCffOperandStackSize) {
        setFontError(s->err, full);
        return;
    }
    s->top->value = value;
    s->top->type = type;
    ++s->top;
}

} // namespace

CffOperandStack* createOperandStack(FontAllocator* allocator, int32_t* err) {
    if (!allocator) return nullptr;
    auto* s = static_cast<CffOperandStack*>(allocator->alloc(allocator, sizeof(CffOperandStack)));
    if (!s) return nullptr;
    *s = CffOperandStack{};
    s->allocator = allocator;
    s->err = err;
    s->top = s->entries;
    return s;
}

void destroyOperandStack(CffOperandStack* s) {
    if (s) fontFree(s->allocator, s);
}

void pushInteger(CffOperandStack* s, int32_t value) {
    pushOperand(s, value, CffOperandInteger, FontErrorCode::OperandStackFullInteger);
}
void pushFixed(CffOperandStack* s, Fixed value) {
    pushOperand(s, value, CffOperandFixed, FontErrorCode::OperandStackFullFixed);
}
void pushFrac(CffOperandStack* s, Frac value) {
    pushOperand(s, value, CffOperandFrac, FontErrorCode::OperandStackFullFrac);
}

int32_t popInteger(CffOperandStack* s) {
    if (s->top == s->entries || s->top[-1].type != CffOperandInteger) {
        setFontError(s->err, FontErrorCode::OperandStackPopInteger);
        return 0;
    }
    return (--s->top)->value;
}

Fixed popFixed(CffOperandStack* s) {
    if (s->top == s->entries) {
        setFontError(s->err, FontErrorCode::OperandStackPopFixed);
        return 0;
    }
    return operandAsFixed(*--s->top);
}

Frac popFrac(CffOperandStack* s) {
    if (s->top == s->entries) {
        setFontError(s->err, FontErrorCode::OperandStackPopFrac);
        return 0;
    }
    return operandAsFrac(*--s->top);
}

Fixed fixedAt(CffOperandStack* s, uint32_t i) {
    if (i >= operandCount(s)) {
        setFontError(s->err, FontErrorCode::OperandStackIndex);
        return 0;
    }
    return operandAsFixed(s->entries[i]);
}

void dropOperands(CffOperandStack* s, uint32_t n) {
    if (n > operandCount(s)) {
        setFontError(s->err, FontErrorCode::OperandStackDrop);
        return;
    }
    s->top -= n;
}

} // namespace fonts
