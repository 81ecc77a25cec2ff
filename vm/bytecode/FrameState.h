// The abstract state of a method's frame at one code address: the static
// type of every register, scope entry and operand-stack entry, whether it is
// known not to be null and whether a scope entry came from pushwith, with the
// live depths. Slots are a plain array outside the managed heap, copied with
// one block copy.
#pragma once

#include <cstdint>

namespace qvmplus {

class MethodInfo;
class Traits;

struct FrameSlot {
    Traits* type;    // null: any
    uint8_t notNull; // 1: known not to be null
    uint8_t isWith;  // 1: a scope entry pushed by pushwith
};

class FrameState {
public:
    // frameSize = registers + scope entries + stack entries (rounded up to even).
    FrameState(MethodInfo* method, int frameSize, int scopeBase, int stackBase);
    ~FrameState();
    FrameState(const FrameState&) = delete;
    FrameState& operator=(const FrameState&) = delete;

    // Copies depths, withBase, target flags and every slot; keeps this
    // state's pc, link and pending flag.
    void assign(const FrameState* other);

    FrameSlot& value(int i) { return slots_[i]; }
    const FrameSlot& value(int i) const { return slots_[i]; }
    FrameSlot& scopeValue(int i) { return slots_[scopeBase + i]; }
    const FrameSlot& scopeValue(int i) const { return slots_[scopeBase + i]; }
    FrameSlot& stackValue(int i) { return slots_[stackBase + i]; }
    const FrameSlot& stackValue(int i) const { return slots_[stackBase + i]; }
    // Frame index of the top of the operand stack.
    int sp() const { return stackBase + stackDepth - 1; }
    FrameSlot& stackTop() { return slots_[sp()]; }
    // The entry d places below the top (1 = the top).
    FrameSlot& peek(int d) { return slots_[sp() - d + 1]; }

    // Sets a slot's type (clearing isWith) and its not-null flag.
    void setType(int i, Traits* t, bool notNull) {
        slots_[i].type = t;
        slots_[i].notNull = notNull;
        slots_[i].isWith = 0;
    }
    void push(Traits* t, bool notNull) {
        stackDepth++;
        setType(sp(), t, notNull);
    }
    void push(const FrameSlot& v) {
        stackDepth++;
        slots_[sp()] = FrameSlot{v.type, v.notNull, 0};
    }
    void pop(int n = 1) { stackDepth -= n; }

    FrameSlot* slots() { return slots_; }

    MethodInfo* method;
    FrameState* nextPending = nullptr;
    const uint8_t* pc = nullptr;
    int scopeDepth = 0;
    int stackDepth = 0;
    int withBase = -1;
    const int frameSize;
    const int scopeBase;
    const int stackBase;
    uint8_t backwardTarget = 0;
    uint8_t catchTarget = 0;
    uint8_t pending = 0;

private:
    FrameSlot* slots_;
};

} // namespace qvmplus
