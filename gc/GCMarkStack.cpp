#include "gc/GCMarkStack.h"

#include "gc/GCHeap.h"

namespace HXgc {

namespace {
constexpr uint32_t kWordsPerPage = GCMarkStack::kSegmentBytes / sizeof(GCMarkStack::Word);
}

GCMarkStack::Word* GCMarkStack::takePage(bool mustSucceed) {
    if (!mustSucceed && refusePages) return nullptr;
    uint32_t flags = GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile;
    if (!mustSucceed) flags |= GCHeap::kCanFail | GCHeap::kNoOOMHandling;
    auto* page = static_cast<Word*>(heap_->allocPages(1, flags));
    if (!page) return nullptr;
    page[0] = page[1] = 0;
    ++pagesHeld_;
    return page;
}

void GCMarkStack::givePage(Word* page) {
    --pagesHeld_;
    heap_->freePages(page);
}

void GCMarkStack::init(GCHeap* heap) {
    base = top = limit = segment = spare = nullptr;
    wordsBelow = segmentsBelow = 0;
    filler = 0;
    pagesHeld_ = 0;
    heap_ = heap;
    spare = takePage(true);
    pushSegment(true);
}

void GCMarkStack::restAt(Word* page) {
    segment = page;
    base = top = page + kHeaderWords;
    limit = page + kWordsPerPage;
}

bool GCMarkStack::pushSegment(bool mustSucceed) {
    Word* page = spare;
    if (!page && !(page = takePage(mustSucceed))) return false;
    if (segment) {
        segmentsBelow += 1;
        wordsBelow += int32_t(top - base);
        segment[0] = Word(top);
    }
    spare = nullptr;
    page[1] = Word(segment);
    restAt(page);
    return true;
}

void GCMarkStack::popSegment() {
    if (!segment || !segment[1] || top != base) return;
    Word* emptied = segment;
    auto* below = reinterpret_cast<Word*>(emptied[1]);
    segment = below;
    base = below + kHeaderWords;
    limit = below + kWordsPerPage;
    top = reinterpret_cast<Word*>(below[0]);
    below[0] = 0;
    wordsBelow -= int32_t(top - base);
    segmentsBelow -= 1;
    emptied[1] = 0;
    if (!spare)
        spare = emptied;
    else
        givePage(emptied);
}

void GCMarkStack::clear() {
    while (segment && segment[1]) {
        top = base;
        popSegment();
    }
    top = base;
    if (spare) {
        givePage(spare);
        spare = nullptr;
    }
}

void GCMarkStack::destroy() {
    clear();
    if (segment) {
        Word* last = segment;
        base = top = limit = segment = nullptr;
        givePage(last);
    }
    wordsBelow = segmentsBelow = 0;
}

bool GCMarkStack::ensureSpare(bool mustSucceed) {
    if (spare) return true;
    spare = takePage(mustSucceed);
    return spare != nullptr;
}

bool GCMarkStack::pushWords(const Word* words, uint32_t n) {
    if (top + n > limit && !pushSegment(false)) return false;
    for (uint32_t i = 0; i < n; ++i) top[i] = words[i];
    top += n;
    return true;
}

bool GCMarkStack::pushTraceContinuation(const void* object, size_t cursor) {
    const Word words[] = {Word(cursor) * 4 + 1, Word(object) | 3, header(kItemTraceContinuation)};
    return pushWords(words, 3);
}

bool GCMarkStack::pushStackPiece(const void* start, size_t size, const void* stackBase) {
    const Word words[] = {Word(stackBase) | 1, Word(size) | 3, Word(start) | 3, header(kItemStackPiece)};
    return pushWords(words, 4);
}

bool GCMarkStack::pushObjectPiece(const void* start, size_t size, const void* object) {
    const Word words[] = {Word(object) | 1, Word(size) | 3, Word(start) | 3, header(kItemObjectPiece)};
    return pushWords(words, 4);
}

bool GCMarkStack::pushRootPiece(const void* start, size_t size, const void* root) {
    const Word words[] = {Word(root) | 1, Word(size) | 3, Word(start) | 3, header(kItemRootPiece)};
    return pushWords(words, 4);
}

bool GCMarkStack::pushRootSentinel(const void* root) {
    const Word words[] = {Word(root) | 1, header(kItemRootSentinel)};
    return pushWords(words, 2);
}

bool GCMarkStack::pushProtectMarker(const void* object) {
    const Word words[] = {Word(object) | 1, header(kItemProtectMarker)};
    return pushWords(words, 2);
}

void GCMarkStack::popTraceContinuation(void*& object, size_t& cursor) {
    if (top == base) popSegment();
    cursor = size_t(top[-3] >> 2);
    object = reinterpret_cast<void*>(top[-2] & ~Word(3));
    top -= 3;
    if (top == base) popSegment();
}

void GCMarkStack::popPiece(void*& start, size_t& size, void*& third) {
    if (top == base) popSegment();
    third = reinterpret_cast<void*>(top[-4] & ~Word(3));
    size = size_t(top[-3] & ~Word(3));
    start = reinterpret_cast<void*>(top[-2] & ~Word(3));
    top -= 4;
    if (top == base) popSegment();
}

void* GCMarkStack::popPair() {
    if (top == base) popSegment();
    void* payload = reinterpret_cast<void*>(top[-2] & ~Word(3));
    top -= 2;
    if (top == base) popSegment();
    return payload;
}

GCMarkStack::Word* GCMarkStack::bottomSegment() const {
    Word* s = segment;
    while (s[1]) s = reinterpret_cast<Word*>(s[1]);
    return s;
}

bool GCMarkStack::transferAll(GCMarkStack& other) {
    if (other.isEmpty()) return true;
    if (!other.ensureSpare(false)) return false;
    other.segment[0] = Word(other.top);
    int32_t n = other.wordsBelow + int32_t(other.top - other.base);
    int32_t s = other.segmentsBelow;
    uint32_t pages = uint32_t(s) + 1;
    Word* moved = other.segment;
    Word* fresh = other.spare;
    other.spare = nullptr;
    other.wordsBelow = other.segmentsBelow = 0;
    fresh[1] = 0;
    other.restAt(fresh);
    other.pagesHeld_ -= pages;

    bottomSegment()[1] = Word(moved);
    wordsBelow += n;
    segmentsBelow += s + 1;
    pagesHeld_ += pages;
    if (top == base) popSegment();
    return true;
}

void GCMarkStack::transferSegment(GCMarkStack& other) {
    auto* seg = reinterpret_cast<Word*>(other.segment[1]);
    if (!seg) return;
    other.segment[1] = seg[1];
    int32_t words = int32_t(reinterpret_cast<Word*>(seg[0]) - (seg + kHeaderWords));
    other.wordsBelow -= words;
    other.segmentsBelow -= 1;
    other.pagesHeld_ -= 1;
    bottomSegment()[1] = Word(seg);
    seg[1] = 0;
    wordsBelow += words;
    segmentsBelow += 1;
    pagesHeld_ += 1;
    if (top == base) popSegment();
}

bool GCMarkStack::transferOne(GCMarkStack& other) {
    if (other.isEmpty()) return true;
    Word w = other.peek();
    if (top == limit && !pushSegment(false)) return false;
    *top++ = (w & 3) == 0 ? w : 0;
    if ((w & 3) == 0) other.pop();
    return true;
}

void GCMarkStack::invalidateItem(Word* itemTop) {
    Word w = *itemTop;
    *itemTop = filler;
    if (!isHeader(w)) return;
    uint32_t n = payloadWords(kindOf(w));
    for (uint32_t i = 1; i <= n; ++i) itemTop[-int32_t(i)] = filler;
}

GCMarkStack::Word* GCMarkStack::nextItemAbove(Word* p) {
    if (!segment) return nullptr;
    segment[0] = Word(top);
    Word* above = nullptr;
    Word* seg = segment;
    while (seg && !(seg + kHeaderWords <= p && p < reinterpret_cast<Word*>(seg[0]))) {
        above = seg;
        seg = reinterpret_cast<Word*>(seg[1]);
    }
    if (!seg) return nullptr;
    Word* next = p + 1;
    if (next == reinterpret_cast<Word*>(seg[0])) {
        if (!above) return nullptr;
        next = above + kHeaderWords;
        if (next == reinterpret_cast<Word*>(above[0])) return nullptr;
    }
    while (*next & 1) ++next;
    return next;
}

void GCMarkStack::clearRootSentinel(Word* sentinelTop, const void* root) {
    invalidateItem(sentinelTop);
    Word* p = sentinelTop;
    while ((p = nextItemAbove(p))) {
        if (*p == header(kItemRootPiece) && (p[-3] & ~Word(3)) == Word(root)) {
            invalidateItem(p);
            return;
        }
    }
}

} // namespace HXgc
