// The player's forgiving pull tokenizer for small XML-like texts (policy
// files, the HTML of text fields, legacy XML): element tags with their
// attributes, text runs, the declaration, the document type and CDATA
// sections, one token per call; comments are skipped. Texts are copied
// into the token and entity-decoded there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "escapes/XmlEscapes.h"

namespace player {

// Token types.
enum XmlTokenType : uint32_t {
    kXmlElement = 1,
    kXmlText = 3,
    kXmlDeclaration = 4,
    kXmlDocType = 5,
    kXmlCData = 6,
};

// Results of nextToken.
enum XmlTokenResult : int {
    kXmlOk = 0,
    kXmlEnd = -1,
    kXmlBadCData = -2,
    kXmlBadDeclaration = -3,
    kXmlBadDocType = -4,
    kXmlBadComment = -5,
    kXmlBadTag = -6,
    kXmlOutOfMemory = -7,
    kXmlBadAttributeValue = -8,
};

// The named entities come from the tree's one table of XML escapes.
using escapes::kXmlStandardEntities;
using escapes::XmlEntity;

// The character of the table's entity whose name is exactly the given
// UTF-16 name (the rule of the UTF-16 readers; the 8-bit tokenizer ignores
// ASCII case), or -1 when none is.
int32_t xmlEntityExact(const XmlEntity* table, const char16_t* name, size_t length);

struct XmlAttribute {
    XmlAttribute* next;
    char* name;
    char* value;
};

class XmlToken {
public:
    static constexpr int kInlineBytes = 32;

    XmlToken() = default;
    ~XmlToken() { clear(); }
    XmlToken(const XmlToken&) = delete;
    XmlToken& operator=(const XmlToken&) = delete;

    // Frees a heap text and the attributes.
    void clear();
    // The first attribute of that name, ASCII case ignored; null if none.
    const char* getAttribute(const char* name) const;
    // The value as a legacy number (decimal, hexadecimal "0x", or NaN).
    bool getAttributeNumber(const char* name, double* out) const;
    // The value as a decimal integer.
    bool getAttributeInt(const char* name, int* out) const;
    bool isInline() const { return text == inlineText; }

    char inlineText[kInlineBytes] = {};
    char* text = nullptr;
    uint32_t type = 0;
    bool emptyElement = false;
    // Last attribute of the tag first.
    XmlAttribute* attributes = nullptr;
};

class XmlTokenizer {
public:
    XmlTokenizer() = default;
    ~XmlTokenizer();
    XmlTokenizer(const XmlTokenizer&) = delete;
    XmlTokenizer& operator=(const XmlTokenizer&) = delete;

    // Takes text (a copy when copy is 1, else the caller's system-allocator
    // block is adopted) and restarts at its beginning.
    void setInput(char* text, int contentVersion, int entitiesFromCodePage, int copy, int ignoreWhite);
    // 0 with the next token in token, or a negative XmlTokenResult.
    int nextToken(XmlToken* token, const XmlEntity* entityTable = kXmlStandardEntities);

    // Decodes the entities of text in place (never longer); public for the
    // text-field and legacy XML callers.
    void decodeEntities(char* text, const XmlEntity* entityTable) const;

    char* text = nullptr;
    const char* cur = nullptr;
    bool ignoreWhite = false;
    int contentVersion = 0;
    bool entitiesFromCodePage = false;
    bool condenseWhite = false;
};

// Where the tokenizers' token copies come from (the system allocator, null
// on failure); tests replace it to see out-of-memory handled. Null restores.
using XmlAllocFunction = void* (*)(size_t size);
void setXmlTokenAllocator(XmlAllocFunction allocate);
void* xmlTokenAlloc(size_t size);

// The value of one decimal ("#65", white space and sign allowed) or
// hexadecimal ("#x41") character reference body that follows '&'; false
// when it is not a number.
bool parseXmlCharReference(const char* body, const char* end, long* value);

// What parseXmlCharReference gives for a value past the last code point.
constexpr long kXmlReferenceBeyondRange = 0x110000;

// The character a reference's value names: the value itself when it is a
// code point other than zero, U+FFFD for zero, a negative value or one past
// U+10FFFF.
uint32_t xmlReferenceCodePoint(long value);

// The UTF-16 units of a code point (a surrogate pair past U+FFFF); returns
// their count.
int xmlReferenceUnits(uint32_t codePoint, char16_t out[2]);

// The bytes a reference's value stands for in byte text: one byte below 256,
// high then low from 256 on. Returns their count, or 0 when the value has no
// such bytes without a zero among them (zero, negative, past 16 bits, or a
// zero low byte), in which case the reference stays as written.
int xmlReferenceBytes(long value, char out[2]);

} // namespace player
