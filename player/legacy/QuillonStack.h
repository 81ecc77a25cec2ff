// A growable stack of legacy values that is also a root of the player's
// collector: its item block is a counted-root segment, scanned as stack
// memory by marking and pinning what it holds at a zero-count reap. Unused
// slots hold undefined. The player's operand stack is one:
// a legacy call's arguments are pushed last argument first, the callee
// pops them and leaves its one result on top.
#pragma once

#include <cstdint>

#include "player/legacy/ScriptAtom.h"

namespace HXgc {
class GC;
}

namespace player {

class QuillonStack {
public:
    static constexpr uint32_t kMinimumCapacity = 128;
    static constexpr uint32_t kMaximumCapacity = 0x3FFFFFFF;

    explicit QuillonStack(HXgc::GC* gc);
    ~QuillonStack();
    QuillonStack(const QuillonStack&) = delete;
    QuillonStack& operator=(const QuillonStack&) = delete;

    // Room for count more values: the capacity doubles, and is at least
    // 128 and what is needed. Beyond 0x3FFFFFFF values the process aborts
    // as for any too-large object.
    void reserve(uint32_t count);
    void push(ScriptAtom value) {
        if (top_ < capacity_)
            items_[top_++] = value;
        else
            pushGrowing(value);
    }
    // The top value, undefined when empty; the slot is left undefined.
    ScriptAtom pop() {
        if (top_ == 0) return ScriptAtom::undefined();
        const ScriptAtom value = items_[--top_];
        items_[top_] = ScriptAtom::undefined();
        return value;
    }
    // count new undefined slots; the index of the first.
    uint32_t pushUndefined(uint32_t count);
    // Drops count values (none when fewer are there).
    void drop(uint32_t count);

    ScriptAtom top() const { return top_ ? items_[top_ - 1] : ScriptAtom::undefined(); }
    ScriptAtom at(uint32_t index) const { return index < top_ ? items_[index] : ScriptAtom::undefined(); }
    // The writable slot at an index below the top, or null; valid until the
    // stack next grows.
    ScriptAtom* slot(uint32_t index) { return index < top_ ? items_ + index : nullptr; }
    uint32_t size() const { return top_; }
    uint32_t capacity() const { return capacity_; }

private:
    void pushGrowing(ScriptAtom value);

    // The item block: two header words {4, capacity}, then the items.
    static constexpr uint32_t kHeaderWords = 2;

    HXgc::GC* gc_;
    uint32_t top_ = 0;
    uint32_t capacity_ = 0;
    ScriptAtom* items_ = nullptr;
};

} // namespace player
