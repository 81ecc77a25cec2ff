#include "player/fonts/engine/CffOperandStack.h"

namespace fonts {

namespace {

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

Frac popFrac(CffOperandStack* s) {
    if (s->top == s->entries) {
        setFontError(s->err, FontErrorCode::OperandStackPopFrac);
        return 0;
    }
    return operandAsFrac(*--s->top);
}

void dropOperands(CffOperandStack* s, uint32_t n) {
    if (n > operandCount(s)) {
        setFontError(s->err, FontErrorCode::OperandStackDrop);
        return;
    }
    s->top -= n;
}

} // namespace fonts
