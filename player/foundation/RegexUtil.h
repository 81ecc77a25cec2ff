// A thin layer over PCRE2 for player code: match, extract, split and
// replace with patterns written as VantelString formats, and the escape
// that lets outside text go into such a pattern literally ("%s" of an
// escaped text can never change what the pattern matches). Patterns are
// compiled for every call; nothing is cached. Every failure is -1.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace player {

class VantelString;

struct RegexMatch {
    static constexpr int kVectorInts = 30;
    static constexpr int kMaxPairs = 10;
    // Start and end offsets of each capture pair; -1 for a group that took
    // no part.
    int vector[kVectorInts] = {};
    int count = 0;
};

// A text of the utility, owned by the record's user and freed with
// HXgc::systemFree before it is replaced.
struct RegexText {
    char* data = nullptr;
    int len = 0;
    void release();
};

struct RegexPiece {
    char* data = nullptr; // null for an empty piece
    int len = 0;
};

class RegexPieceList {
public:
    RegexPieceList() = default;
    ~RegexPieceList();
    RegexPieceList(const RegexPieceList&) = delete;
    RegexPieceList& operator=(const RegexPieceList&) = delete;

    // False when memory runs out.
    bool append(const char* data, int len);
    int count() const { return count_; }
    int capacity() const { return capacity_; }
    const RegexPiece& at(int i) const { return *items_[i]; }

private:
    int count_ = 0;
    int capacity_ = 0;
    RegexPiece** items_ = nullptr;
};

// Flags: any of "i" (caseless), "m" (multiline), "s" (dot matches newline),
// "x" (extended); null means none.
int regexMatch(const char* subject, int len, const char* patternFormat, const char* flags, RegexMatch* m,
               ...);
int regexMatchV(const char* subject, int len, const char* patternFormat, const char* flags, RegexMatch* m,
                va_list args);
int regexGetSubstring(const char* subject, const RegexMatch* m, int index, RegexText* out);
int regexSplit(const char* subject, int len, const char* patternFormat, const char* flags,
               RegexPieceList* list, ...);
int regexSplitV(const char* subject, int len, const char* patternFormat, const char* flags,
                RegexPieceList* list, va_list args);
int regexReplaceAll(const char* subject, int len, const char* patternFormat, const char* flags,
                    const char* replacement, int replacementLen, RegexText* out, ...);
int regexReplaceAllV(const char* subject, int len, const char* patternFormat, const char* flags,
                     const char* replacement, int replacementLen, RegexText* out, va_list args);
// Bytes below 0x20, 0x7F and above as "\xHH", letters, digits and '_' as
// they are, every other byte behind a backslash. 1, or -1 for null input.
int escapeRegexLiteral(const char* text, int len, VantelString* out);

} // namespace player
