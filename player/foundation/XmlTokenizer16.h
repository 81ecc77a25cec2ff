// The UTF-16 form of the player's XML tokenizer, used by the legacy XML
// object: the same tokens and codes as XmlTokenizer, but text tokens, tag
// names and the other markup are returned as positions in the caller's
// input; attribute names and values are copied. Entity names match
// case-sensitively.
#pragma once

#include <cstdint>

#include "player/foundation/XmlTokenizer.h"

namespace player {

struct XmlAttribute16 {
    XmlAttribute16* next;
    char16_t* name;
    char16_t* value;
};

class XmlToken16 {
public:
    XmlToken16() = default;
    ~XmlToken16() { clear(); }
    XmlToken16(const XmlToken16&) = delete;
    XmlToken16& operator=(const XmlToken16&) = delete;

    void clear();
    // Exact match of the name (a NUL-terminated UTF-16 text); null if none.
    const char16_t* getAttribute(const char16_t* name) const;

    uint32_t type = 0;
    bool emptyElement = false;
    bool hasEntity = false;
    bool isEndTag = false;
    XmlAttribute16* attributes = nullptr;
    // The token's text: offset from the tokenizer's begin and length in units.
    int32_t offset = 0;
    int32_t length = 0;
};

class XmlTokenizer16 {
public:
    XmlTokenizer16(const char16_t* input, int contentVersion, int entitiesFromCodePage, int ignoreWhite);

    int nextToken(XmlToken16* token);
    // Decodes in place; the text never grows.
    void decodeEntities(char16_t* text) const;

    const char16_t* begin;
    const char16_t* cur;
    bool ignoreWhite;
    int contentVersion;
    bool entitiesFromCodePage;
};

} // namespace player
