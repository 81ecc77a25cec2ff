// The string services of a VM core: its collector and the shared strings
// that the creators, substrings and concatenations hand out in place of
// tiny new ones (the empty string and one string for each code 0 to 127).
// The VM core derives from it; it is its collector's core (GC::core), which
// is how an operation on a string finds the shared strings.
//
// The VM core (QvmCore) derives from it: it makes the shared strings as its
// own interned constants and hands them over with adoptSharedStrings.
// initSharedStrings makes uninterned ones for a string core on its own.
#pragma once

#include <array>

#include "gc/GC.h"
#include "gc/GCCoreHooks.h"
#include "gc/GCRoot.h"

namespace qvmplus {

class String;

class StringCore : public HXgc::GCCoreHooks {
public:
    // Becomes gc's core. The shared strings exist once initSharedStrings has
    // run (until then the creators make new strings for tiny results too).
    explicit StringCore(HXgc::GC* gc);
    ~StringCore() override;
    StringCore(const StringCore&) = delete;
    StringCore& operator=(const StringCore&) = delete;

    // One byte of each code 0 to 127: the text of the one-unit shared strings.
    static constexpr std::array<char, 128> kAsciiText = [] {
        std::array<char, 128> text{};
        for (int i = 0; i < 128; ++i) text[i] = char(i);
        return text;
    }();

    // Creates the shared strings; the thread must have entered gc.
    void initSharedStrings();

    HXgc::GC* gc() const { return gc_; }
    // Null while the shared strings do not exist yet.
    String* emptyString() const { return shared_.empty; }
    // code < 128.
    String* charString(uint32_t code) const { return shared_.chars[code]; }

protected:
    // Hands out these strings from now on; the caller keeps them alive
    // (and their counts) until dropSharedStrings.
    void adoptSharedStrings(String* empty, String* const* chars);
    // Hands out nothing any more (creators make new strings again).
    void dropSharedStrings();

private:
    struct Shared {
        String* empty = nullptr;
        String* chars[128] = {};
    };
    HXgc::GC* gc_;
    Shared shared_;
    // Whether the shared strings are this object's own (initSharedStrings).
    bool ownsShared_ = false;
    // Keeps the shared strings marked; their counts keep them out of reaps.
    HXgc::GCRoot root_;
};

} // namespace qvmplus
