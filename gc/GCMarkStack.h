// The work list of marking: a chain of 4 KB pages from the page heap holding
// items of one to four machine words. Each collector has two of these, the
// mark stack (grey work of the marker) and the barrier stack (containers
// that write barriers put back). The low two bits of every item word say
// what it is, so an item can be invalidated in place and the stack can be
// walked upwards from any word:
//
//   object              obj (bits 00)
//   trace continuation  cursor*4+1, obj|3, header(1)
//   stack piece         base|1, size|3, start|3, header(2)
//   object piece        obj|1,  size|3, start|3, header(3)
//   root piece          root|1, size|3, start|3, header(4)
//   root sentinel       root|1, header(5)
//   protect marker      obj|1,  header(6)
//
// with header(k) = k*4+2. Words are listed from the lowest up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace HXgc {

class GCHeap;

class GCMarkStack {
public:
    using Word = uintptr_t;

    enum ItemKind : Word {
        kItemObject = 0,
        kItemTraceContinuation = 1,
        kItemStackPiece = 2,
        kItemObjectPiece = 3,
        kItemRootPiece = 4,
        kItemRootSentinel = 5,
        kItemProtectMarker = 6,
    };

    static constexpr uint32_t kSegmentBytes = 4096;
    // Word 0 holds the saved top while a segment is not current, word 1 the
    // link to the segment below.
    static constexpr uint32_t kHeaderWords = 2;
    static constexpr uint32_t kItemWords = kSegmentBytes / sizeof(Word) - kHeaderWords;

    static constexpr Word header(ItemKind kind) { return Word(kind) * 4 + 2; }
    static bool isHeader(Word w) { return (w & 3) == 2; }
    static ItemKind kindOf(Word w) { return isHeader(w) ? ItemKind(w >> 2) : kItemObject; }
    // Payload words below the header of an item of this kind.
    static uint32_t payloadWords(ItemKind kind) {
        switch (kind) {
        case kItemTraceContinuation:
            return 2;
        case kItemStackPiece:
        case kItemObjectPiece:
        case kItemRootPiece:
            return 3;
        case kItemRootSentinel:
        case kItemProtectMarker:
            return 1;
        default:
            return 0;
        }
    }

    GCMarkStack() = default;
    GCMarkStack(const GCMarkStack&) = delete;
    GCMarkStack& operator=(const GCMarkStack&) = delete;

    // ---- Management
    void init(GCHeap* heap);
    void setInvalidMarker(Word word) { filler = word; }
    bool pushSegment(bool mustSucceed);
    void popSegment();
    void clear();
    void destroy();
    bool ensureSpare(bool mustSucceed);

    // ---- State
    bool isEmpty() const { return top == base && segmentsBelow == 0; }
    // Words on the stack, all segments.
    size_t count() const { return size_t(wordsBelow) + size_t(top - base); }
    int32_t segmentCount() const { return segmentsBelow + 1; }
    // The topmost word; the stack must not be empty.
    Word peek() {
        if (top == base) popSegment();
        return top[-1];
    }
    Word* topPointer() const { return top; }
    bool hasSpare() const { return spare != nullptr; }

    // ---- Plain object words
    bool push(Word object) {
        if (top == limit && !pushSegment(false)) return false;
        *top++ = object;
        return true;
    }
    Word pop() {
        if (top == base) popSegment();
        Word w = *--top;
        if (top == base) popSegment();
        return w;
    }

    // ---- Items (each false, nothing changed, when no segment can be had)
    bool pushTraceContinuation(const void* object, size_t cursor);
    bool pushStackPiece(const void* start, size_t size, const void* stackBase);
    bool pushObjectPiece(const void* start, size_t size, const void* object);
    bool pushRootPiece(const void* start, size_t size, const void* root);
    bool pushRootSentinel(const void* root);
    bool pushProtectMarker(const void* object);

    void popTraceContinuation(void*& object, size_t& cursor);
    void popPiece(void*& start, size_t& size, void*& third);
    void* popPair();

    // ---- Between stacks (self is the mark stack, other the barrier stack)
    bool transferAll(GCMarkStack& other);
    void transferSegment(GCMarkStack& other);
    bool transferOne(GCMarkStack& other);

    // ---- Invalidation (mark stack only)
    void invalidateItem(Word* itemTop);
    void clearRootSentinel(Word* sentinelTop, const void* root);
    Word* nextItemAbove(Word* word);

    // Test knob: every page the stack asks for with may-fail is refused.
    bool refusePages = false;
    // Pages this stack currently holds (segments and spare).
    uint32_t pagesHeld() const { return pagesHeld_; }

private:
    bool pushWords(const Word* words, uint32_t n);
    Word* takePage(bool mustSucceed);
    void givePage(Word* page);
    void restAt(Word* page);
    Word* bottomSegment() const;

    Word* base = nullptr;
    Word* top = nullptr;
    Word* limit = nullptr;
    Word* segment = nullptr;
    int32_t wordsBelow = 0;
    int32_t segmentsBelow = 0;
    Word* spare = nullptr;
    Word filler = 0;
    GCHeap* heap_ = nullptr;
    uint32_t pagesHeld_ = 0;
};

} // namespace HXgc
