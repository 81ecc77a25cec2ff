// What the player's XML tokenizers (8-bit and UTF-16) add to the tree's one
// scanner (xmlscan/XmlScan.h): their reading rules by content version, their
// result codes, and token parts copied through the token allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "player/foundation/ContentVersions.h"
#include "player/foundation/XmlTokenizer.h"
#include "xmlscan/XmlScan.h"

namespace player::xmltoken {

using xmlscan::isWhite;

// The rules of a document of this content version.
inline xmlscan::Rules rulesFor(bool ignoreWhite, int contentVersion) {
    xmlscan::Rules rules;
    rules.white = ignoreWhite ? xmlscan::White::kBeforeMarkup : xmlscan::White::kKeep;
    rules.endsAtTrailingSpace = contentVersion >= contentversion::kXmlEndsAtTrailingSpace;
    rules.lineBreaksInValues = contentVersion >= contentversion::kXmlAttributeLineBreaks;
    return rules;
}

// The tokenizers' code for a scan's result; a refused token ran out of memory.
inline int codeOf(xmlscan::Result result) {
    switch (result) {
    case xmlscan::Result::kOk:
        return kXmlOk;
    case xmlscan::Result::kEnd:
        return kXmlEnd;
    case xmlscan::Result::kBadTag:
        return kXmlBadTag;
    case xmlscan::Result::kBadAttributeValue:
        return kXmlBadAttributeValue;
    case xmlscan::Result::kBadDeclaration:
        return kXmlBadDeclaration;
    case xmlscan::Result::kBadDocType:
        return kXmlBadDocType;
    case xmlscan::Result::kBadCData:
        return kXmlBadCData;
    case xmlscan::Result::kBadComment:
        return kXmlBadComment;
    case xmlscan::Result::kBadInstruction: // not read under these rules
        return kXmlBadTag;
    case xmlscan::Result::kRefused:
        return kXmlOutOfMemory;
    }
    return kXmlBadTag;
}

// The token type of a markup token (comments and instructions are not read
// as tokens under these rules).
inline uint32_t typeOf(xmlscan::Markup kind) {
    switch (kind) {
    case xmlscan::Markup::kText:
        return kXmlText;
    case xmlscan::Markup::kDeclaration:
        return kXmlDeclaration;
    case xmlscan::Markup::kDocType:
        return kXmlDocType;
    case xmlscan::Markup::kCData:
    case xmlscan::Markup::kComment:
    case xmlscan::Markup::kInstruction:
        return kXmlCData;
    }
    return kXmlText;
}

// Decodes the references of the NUL-terminated s in place (a reference left
// as written is read again from behind its '&').
template <class Unit, class Numeric>
void decodeInPlace(Unit* s, const XmlEntity* table, xmlscan::EntityCase rule, Numeric numeric) {
    if (!s) return;
    Unit* end = s + std::char_traits<Unit>::length(s);
    *xmlscan::decodeReferences(s, end, table, rule, xmlscan::Kept::kFromItsAmpersand, numeric) = 0;
}

// A NUL-terminated copy of [from, to) from the token allocator, or null.
template <class Unit>
Unit* copyUnits(const Unit* from, const Unit* to) {
    const size_t n = size_t(to - from);
    auto* out = static_cast<Unit*>(xmlTokenAlloc((n + 1) * sizeof(Unit)));
    if (!out) return nullptr;
    std::memcpy(out, from, n * sizeof(Unit));
    out[n] = 0;
    return out;
}

// Puts an attribute with copies of its name and value at the head of list
// (so the last of a tag comes first). False when an allocation fails; a
// node already linked is freed with its token.
template <class Node, class Unit>
bool pushAttribute(Node*& list, const Unit* name, const Unit* nameEnd, const Unit* value,
                   const Unit* valueEnd) {
    auto* node = static_cast<Node*>(xmlTokenAlloc(sizeof(Node)));
    if (!node) return false;
    node->name = copyUnits(name, nameEnd);
    node->value = copyUnits(value, valueEnd);
    node->next = list;
    list = node;
    return node->name && node->value;
}

} // namespace player::xmltoken
